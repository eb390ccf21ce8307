#include "scope/ScopeFraming.h"

#include <QSet>

#include <algorithm>

QRectF ScopeFraming::radarArea(const MapGeometry &map, const Input &in)
{
    const QSet<QString> ids(in.mySectorIds.cbegin(), in.mySectorIds.cend());
    QRectF r = map.sectorBounds(ids).value_or(QRectF(-60, -60, 120, 120));
    if (in.focusView) {
        if (in.focus) {
            r = in.focus->area.boundingRect();
            if (in.focus->ring) {
                const QPointF p = in.focus->ring->center;
                const double rad = in.focus->ring->radius;
                const QRectF i = r.intersected(QRectF(p.x() - rad, p.y() - rad, 2 * rad, 2 * rad));
                if (!i.isNull())
                    r = i;
            }
        }
        r.adjust(-10, -10, 10, 10);
    } else {
        r.adjust(-0.6 * r.width(), -0.6 * r.height(), 0.6 * r.width(), 0.6 * r.height());
    }
    return r;
}

QRectF ScopeFraming::radarTarget(const Input &in)
{
    const QRectF &r = in.work;
    return {r.left(), r.top(), std::max(r.width(), minTarget), std::max(r.height(), minTarget)};
}

QRectF ScopeFraming::surfaceTarget(const Input &in)
{
    // The runway names stand past the layout's ends: a margin from the panels on both sides.
    const QRectF r = in.work.adjusted(surfaceMargin, 0, -surfaceMargin, 0);
    return {r.left(), r.top(), std::max(r.width(), minTarget), std::max(r.height(), minTarget)};
}

ScopeCamera ScopeFraming::fit(const ScopeCamera &camera, const QRectF &area, const QRectF &target, double factor,
                              QSizeF size)
{
    if (!(area.width() > 0 && area.height() > 0 && target.width() > 0 && target.height() > 0))
        return camera;
    ScopeCamera out = camera;
    const double s = std::min(target.width() / area.width(), target.height() / area.height()) * factor;
    out.scale = out.clampedScale(s);
    out.center = QPointF(area.center().x() - (target.center().x() - size.width() / 2) / out.scale,
                         area.center().y() + (target.center().y() - size.height() / 2) / out.scale);
    return out;
}

ScopeCamera ScopeFraming::frame(const MapGeometry &map, const ScopeCamera &camera, const Input &in)
{
    ScopeCamera out = camera;
    out.maxScale = in.seat ? 9000 : 80;
    if (in.seat) {
        if (!in.surfaceBounds || in.size.width() <= 0 || in.size.height() <= 0)
            return out;
        return fit(out, *in.surfaceBounds, surfaceTarget(in), surfaceFactor, in.size);
    }
    return fit(out, radarArea(map, in), radarTarget(in), radarFactor, in.size);
}
