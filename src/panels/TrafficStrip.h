#pragma once

#include "panels/TrafficItem.h"

#include <QAbstractButton>

// One strip of the traffic panel, painted in one piece (no child widgets, so hundreds of them
// stay cheap): callsign, type, the "AUTO" badge and the altitude on the first line, the need
// or what the aircraft is doing on the second. A press selects (the board decides what else).
class TrafficStrip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TrafficStrip(QWidget *parent = nullptr);

    const TrafficItem &item() const { return m_item; }
    bool selected() const { return m_selected; }
    // Repaints only when something shown changed.
    void setItem(const TrafficItem &item);
    void setSelected(bool selected);

    // The one height every strip has.
    static int stripHeight();
    // The colour of the second line (red, amber, dim slate or slate) and of the stripe.
    static QColor lineColor(const TrafficItem &item);
    QString secondLine() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TrafficItem m_item;
    QString m_altitude;
    bool m_selected = false;
};
