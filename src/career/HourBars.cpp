/*
 * Draws the flights of each hour as bars and lets the mouse change them. The setters store a value
 * and ask for a repaint; painting and editing then share scaleTop() and the label height, so a
 * press lands at the height where the bar will be drawn. An edit goes from the mouse event through
 * applyAt and valueAt into setHourly, and only that path emits hourlyEdited. Screen readers get
 * the same hours as text through an accessible interface that the first chart registers.
 */
#include "career/HourBars.h"

#include "lobby/LobbyStyle.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int hours = 24;
const QColor overCapacity{255, 138, 91};

// The check for an empty list comes first because max_element would return the end iterator, which
// must not be dereferenced.
qint64 largest(const QList<qint64> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Screen readers hear the hours with flights as the chart's value.
class HourBarsAccessible : public QAccessibleWidget
{
public:
    explicit HourBarsAccessible(HourBars *bars)
        : QAccessibleWidget(bars, QAccessible::Chart)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return HourBars::accessibleValue(static_cast<HourBars *>(widget())->hourly());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
};

// Qt asks each installed factory in turn, and null passes the object on to the others. The widget
// check comes before the cast, and Qt takes over the returned interface.
QAccessibleInterface *hourBarsFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("HourBars") && object && object->isWidgetType())
        return new HourBarsAccessible(static_cast<HourBars *>(object));
    return nullptr;
}

} // namespace

HourBars::HourBars(QWidget *parent)
    : QWidget(parent)
{
    // A static initialiser runs once per process, so further charts do not install the factory
    // again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(hourBarsFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAccessibleName(QStringLiteral("Flights each hour"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::CrossCursor);
}

// Setting an equal list neither repaints nor announces anything. No hourlyEdited is sent from
// here, so an owner can pass a list back from its slot without starting a loop.
void HourBars::setHourly(const QList<qint64> &hourly)
{
    if (m_hourly == hourly)
        return;
    m_hourly = hourly;
    update();
    // The text is built only while assistive technology is listening, as a drag can come through
    // here on many moves.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, accessibleValue(m_hourly));
        QAccessible::updateAccessibility(&event);
    }
}

void HourBars::setReal(const QList<qint64> &real)
{
    m_real = real;
    update();
}

void HourBars::setCapacity(qint64 capacity)
{
    m_capacity = capacity;
    update();
}

void HourBars::setMaxPerHour(qint64 maxPerHour)
{
    m_maxPerHour = maxPerHour;
    update();
}

void HourBars::setLabelHeight(qreal height)
{
    m_labelHeight = height;
    update();
}

// The floor of 10 keeps an empty day from giving a scale of 0. With capacity 40 and a busiest hour
// of 50, the larger of 54 and 55 rounds up to 60; a busiest hour of 90 gives 99, then 100, which a
// maxPerHour of 90 cuts to 90. A maxPerHour of 0 or less is returned as it is, and drawable() then
// says no.
qint64 HourBars::scaleTop(const QList<qint64> &hourly, const QList<qint64> &real, qint64 capacity, qint64 maxPerHour)
{
    const double m = std::max({10.0, double(capacity) * 1.35, double(largest(hourly)) * 1.1, double(largest(real)) * 1.1});
    const double top = std::ceil(m / 10.0) * 10.0;
    // A top beyond what any hour may hold is capped there anyway, so the cast stays in range.
    if (top >= double(maxPerHour))
        return maxPerHour;
    return qint64(top);
}

// In a chart of 600 by 190 with labels 16 high, the plot is 174 high and each hour 25 wide. With a
// top of 60, the point (180, 87) gives hour trunc(7.2) = 7 and value 60 * 87 / 174 = 30.
std::optional<std::pair<int, qint64>> HourBars::valueAt(QPointF point, QSizeF size, qreal labelHeight, qint64 top,
                                                        qint64 maxPerHour)
{
    const double plot = size.height() - labelHeight;
    const double barWidth = size.width() / hours;
    // Written as negated comparisons so that a NaN size is refused as well.
    if (!(plot > 0) || !(barWidth > 0) || top <= 0 || maxPerHour <= 0)
        return std::nullopt;
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return std::nullopt;
    const double hour = std::trunc(point.x() / barWidth);
    if (hour < 0 || hour >= hours)
        return std::nullopt;
    const double v = std::round(double(top) * (plot - point.y()) / plot);
    if (!std::isfinite(v))
        return std::nullopt;
    // A point down among the labels gives 0. One above the chart may exceed the top: at y = -29
    // the example above gives 70, and only maxPerHour limits it. The limits are compared as
    // doubles before the cast, since casting a double outside the range of qint64 is undefined.
    const qint64 value = v <= 0 ? 0 : v >= double(maxPerHour) ? maxPerHour : qint64(v);
    return std::pair{int(hour), value};
}

QColor HourBars::barColor(qint64 value, qint64 capacity)
{
    return value > capacity ? overCapacity : Theme::accent;
}

QString HourBars::accessibleValue(const QList<qint64> &hourly)
{
    QStringList parts;
    for (qsizetype h = 0; h < hourly.size(); ++h) {
        if (hourly.at(h) > 0)
            parts.append(QStringLiteral("%1:00 %2").arg(h).arg(hourly.at(h)));
    }
    return parts.join(QStringLiteral(", "));
}

bool HourBars::drawable() const
{
    return scaleTop() > 0 && height() - m_labelHeight > 0 && width() > 0;
}

// The order of drawing is the stacking order: hour labels, then for each hour the real day's mark
// with the bar over it, and the capacity line last, across everything.
void HourBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double barWidth = double(width()) / hours;
    const double plot = double(height()) - m_labelHeight;

    painter.setFont(Theme::systemMono(10));
    painter.setPen(Theme::textMuted);
    for (int h = 0; h < hours; h += 3) {
        const QPointF centre(h * barWidth + barWidth / 2, plot + 2 + m_labelHeight / 2);
        painter.drawText(QRectF(centre.x() - 20, centre.y() - 10, 40, 20), Qt::AlignCenter,
                         QString::asprintf("%02d", h));
    }
    // Nothing to scale the bars by: the hours stay unlabelled by height rather than divided by zero.
    if (!drawable())
        return;
    const double top = double(scaleTop());
    const auto scaled = [&](qint64 v) { return double(v) * plot / top; };

    painter.setPen(Qt::NoPen);
    for (int h = 0; h < hours; ++h) {
        const double x0 = h * barWidth;
        const qint64 real = h < m_real.size() ? m_real.at(h) : 0;
        if (real > 0) {
            // When maxPerHour has capped the scale, a real count can exceed the top; the mark then
            // stops at the plot's upper edge.
            const double height = std::min(scaled(real), plot);
            QPainterPath mark;
            mark.addRoundedRect(QRectF(x0 + 2, plot - height, barWidth - 4, height), 2, 2);
            painter.fillPath(mark, Theme::track);
        }
        const qint64 v = h < m_hourly.size() ? m_hourly.at(h) : 0;
        if (v > 0) {
            // One flight at a top of 90 on a plot of 174 would be 1.9 pixels high, so small bars
            // are raised to 2. The plot limit is applied last and wins when the plot itself is
            // lower than that.
            const double height = std::min(std::max(scaled(v), 2.0), plot);
            QPainterPath bar;
            // Margins of 0.22 on both sides leave 0.56 for the bar. In an hour 25 wide the bar
            // takes 14 and the mark behind it 21, so the mark shows on either side.
            bar.addRoundedRect(QRectF(x0 + 0.22 * barWidth, plot - height, 0.56 * barWidth, height), 2, 2);
            painter.fillPath(bar, barColor(v, m_capacity));
        }
    }

    const double lineWidth = 1.2;
    QPen pen(LobbyStyle::withAlpha(ScopeTheme::danger, 0.85), lineWidth);
    // Qt measures dashes in pen widths, so dividing by the width gives 5 pixels drawn and 4 left
    // open.
    pen.setDashPattern({5 / lineWidth, 4 / lineWidth});
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    const double y = plot - scaled(m_capacity);
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

void HourBars::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        applyAt(event->position());
}

void HourBars::mouseMoveEvent(QMouseEvent *event)
{
    // During a move button() names no button; the ones held down are in buttons().
    if (event->buttons() & Qt::LeftButton)
        applyAt(event->position());
}

// The scale is taken from the current bars on every call, so raising the highest bar can raise the
// top, and the same pointer position then stands for a larger value on the next move.
void HourBars::applyAt(QPointF point)
{
    if (m_hourly.size() != hours || !drawable())
        return;
    const auto hit = valueAt(point, QSizeF(size()), m_labelHeight, scaleTop(), m_maxPerHour);
    if (!hit || m_hourly.at(hit->first) == hit->second)
        return;
    // The change is made in a copy because setHourly compares against m_hourly. Edited in place,
    // the lists would already be equal and the repaint would be skipped.
    QList<qint64> next = m_hourly;
    next[hit->first] = hit->second;
    setHourly(next);
    emit hourlyEdited(m_hourly);
}
