#pragma once

#include "tower/XPlaneTower.h"

#include <QWidget>

class EngineSession;
class QLabel;
class QPushButton;
class XPlaneTowerLauncher;

// The inline briefing's "Watch in X-Plane" block: the button that hands the position's tower
// view to X-Plane, and under it the hand-off's failure (a click clears it) or a note. It shows
// the shared launcher's phase, so a hand-off started from the toolbar shows here too.
class XPlaneBriefingBlock : public QWidget
{
    Q_OBJECT
public:
    XPlaneBriefingBlock(EngineSession &session, const XPlaneTower::Target &target, XPlaneTowerLauncher &launcher,
                        QWidget *parent = nullptr);

    static inline const QString kNote =
        QStringLiteral("The computer keeps working the traffic while you watch from the cab; X-Plane doesn't show this "
                       "world's aircraft.");

    // The height the block keeps whatever its line says: the button and three lines of text,
    // so nothing around it moves as its line changes.
    static int reservedHeight();

    // The block for a briefed position, or none when it has no target.
    static XPlaneBriefingBlock *forPosition(EngineSession &session, const OpenPosition &position);

    QPushButton *button() const { return m_button; }
    QLabel *line() const { return m_line; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    EngineSession &m_session;
    XPlaneTower::Target m_target;
    XPlaneTowerLauncher &m_launcher;
    QPushButton *m_button = nullptr;
    QLabel *m_line = nullptr;
};
