#pragma once

#include "instructions/DockModel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class PointerHold;
class QPushButton;

// One of the dock's coordination blocks for its aircraft, kept up to date with the model: the
// ownership row (who works it and the one action that fits), the hand-off control, or the
// departure release control. Its buttons are rebuilt only when what they show changes, and
// a control never turns into another under the pointer.
class DockControl : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { ownership, handOff, release };

    DockControl(DockModel *model, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }

    // The coloured chip of the hand-off and release states.
    static QPushButton *statusChip(const QString &text, const QColor &colour, QWidget *parent);
    // The dock's pill button: prominent (cyan, dark text) or plain (outlined).
    static QPushButton *dockButton(const QString &title, bool prominent, const QString &objectName, QWidget *parent);

private:
    void refresh();
    void rebuild();
    void addOwnership();
    void addHandOff();
    void addRelease();

    QPointer<DockModel> m_model;
    Kind m_kind;
    QString m_shown = QStringLiteral("\u0001"); // nothing built yet
    // Which control it shows ("Hand off" or "Recall", "Request release" or a status): a new one
    // waits for the pointer to leave, so a second click never lands on it.
    QString m_face;
    PointerHold *m_hold = nullptr;
};
