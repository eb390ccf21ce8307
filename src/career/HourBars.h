#pragma once

#include <QList>
#include <QWidget>

#include <optional>
#include <utility>

// The 24 hours of one airport's day as bars of flights per hour, over the real day's grey marks
// and under the dashed runway-capacity line. Pressing and dragging sets the hour under the
// pointer to the value under it, on the press and on every move.
class HourBars : public QWidget
{
    Q_OBJECT
public:
    explicit HourBars(QWidget *parent = nullptr);

    QList<qint64> hourly() const { return m_hourly; }
    // Shown as given; a list without 24 entries is drawn (missing hours as 0) but not edited.
    void setHourly(const QList<qint64> &hourly);
    void setReal(const QList<qint64> &real);
    void setCapacity(qint64 capacity);
    void setMaxPerHour(qint64 maxPerHour);
    void setLabelHeight(qreal height);

    qint64 capacity() const { return m_capacity; }
    qint64 maxPerHour() const { return m_maxPerHour; }
    qreal labelHeight() const { return m_labelHeight; }

    // Flights at the top of the plot: a multiple of 10 above the capacity, bars and real day
    // with room to spare, but no more than maxPerHour.
    static qint64 scaleTop(const QList<qint64> &hourly, const QList<qint64> &real, qint64 capacity, qint64 maxPerHour);
    qint64 scaleTop() const { return scaleTop(m_hourly, m_real, m_capacity, m_maxPerHour); }
    // The hour and its new value for a press at `point` in a chart of `size`; none when the
    // point is outside the 24 hours, not a number, or the chart has no plot to scale by.
    static std::optional<std::pair<int, qint64>> valueAt(QPointF point, QSizeF size, qreal labelHeight, qint64 top,
                                                         qint64 maxPerHour);
    // The bar colour: amber up to the capacity, orange above it.
    static QColor barColor(qint64 value, qint64 capacity);
    // The hours with flights, "7:00 12, 8:00 30"; empty when every hour is 0.
    static QString accessibleValue(const QList<qint64> &hourly);

    QSize sizeHint() const override { return {600, 190}; }

signals:
    // One hour changed by a press or a drag.
    void hourlyEdited(const QList<qint64> &hourly);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void applyAt(QPointF point);
    // False when there is nothing to scale by (a core's maxPerHour ≤ 0, or no room above the labels).
    bool drawable() const;

    QList<qint64> m_hourly;
    QList<qint64> m_real;
    qint64 m_capacity = 40;
    qint64 m_maxPerHour = 90;
    qreal m_labelHeight = 16;
};
