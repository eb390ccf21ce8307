#include "missions/MissionStars.h"

#include "theme/ScopeTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// A five-pointed star filling a square of side `size` at `origin`.
QPainterPath starPath(QPointF origin, qreal size)
{
    QPainterPath path;
    const QPointF centre = origin + QPointF(size / 2, size * 0.53);
    const qreal outer = size * 0.5;
    const qreal inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const QPointF p = centre + QPointF(std::cos(a) * r, std::sin(a) * r);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

} // namespace

MissionStars::MissionStars(qint64 count, qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCount(count);
}

void MissionStars::setCount(qint64 count)
{
    m_count = count;
    setAccessibleName(QStringLiteral("%1 of 3 stars").arg(count));
    update();
}

void MissionStars::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

QSize MissionStars::sizeHint() const
{
    return QSize(int(std::ceil(m_size * 3 + m_size * 0.15 * 2)), int(std::ceil(m_size)));
}

void MissionStars::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const qint64 filled = std::clamp<qint64>(m_count, 0, 3);
    const qreal y = (height() - m_size) / 2;
    QColor dim = ScopeTheme::textMuted;
    dim.setAlphaF(0.6f);
    for (int i = 0; i < 3; ++i) {
        const QPainterPath star = starPath(QPointF(i * m_size * 1.15, y), m_size);
        if (i < filled) {
            p.fillPath(star, ScopeTheme::warning);
        } else {
            p.setPen(QPen(dim, std::max<qreal>(1.0, m_size / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(star);
        }
    }
}
