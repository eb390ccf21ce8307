#pragma once

#include "protocol/ChartItem.h"
#include "theme/PanelBackground.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class EngineSession;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The charts side panel: the arrivals, departures and approaches of the player's airfields,
// each a row the player ticks to show it on the radar, with a search over names and fields.
class ChartsPanel : public PanelBackground
{
    Q_OBJECT
public:
    // A kind the panel lists, under its heading, in display order.
    struct Group
    {
        QString kind;
        QString heading;
    };
    static const QList<Group> &groups();
    static inline const QString kDefaultColor = QStringLiteral("#9aa8bb");

    ChartsPanel(EngineSession &session, std::function<void()> onClose, QWidget *parent = nullptr);

    // The charts whose name or field contains `filter` (any case), in list order; all of them
    // for an empty filter.
    static QList<ChartItem> filtered(const QList<ChartItem> &list, const QString &filter);
    // The field as a row shows it: one leading "K" dropped (KLAX → LAX).
    static QString shownField(const QString &icao);
    // The colour text of a kind from the core's table, or the default grey.
    static QString colorText(const QMap<QString, QString> &colors, const QString &kind);

    QLineEdit *searchField() const { return m_search; }
    QPushButton *clearButton() const { return m_clear; }
    // The chart rows, top to bottom.
    QList<QWidget *> rows() const { return m_rows; }

private:
    void rebuild();
    void refreshTicks();

    EngineSession &m_session;
    QLineEdit *m_search = nullptr;
    QPushButton *m_clear = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<QWidget *> m_rows;
};
