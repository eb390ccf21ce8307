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

// Where the free area starts on the left: past the tools column, and past the traffic panel while
// it stands over the scope.
static double leftEdge(const ScopeFraming::Input &in)
{
    const double panel = in.narrow ? 330 : 360;
    return in.trafficOpen ? panel + 84 : 90;
}

QRectF ScopeFraming::radarTarget(const Input &in)
{
    const double g = leftEdge(in);
    const double w = in.size.width();
    const double h = in.size.height();
    return {g, 90, std::max(w - g - in.inset - 24, minTarget), std::max(h - 110, minTarget)};
}

QRectF ScopeFraming::surfaceTarget(const Input &in)
{
    const double e = in.selected ? 260 : 110;
    const double l = std::max(in.inset, in.seat == SeatKind::tower ? 372.0 : 0.0);
    // The field is framed clear of the traffic panel too: its far end sat under the strips. The
    // runway names stand past the layout's ends, so they get a margin from the tools as well.
    const double g = leftEdge(in) + 24;
    return {g, 90, std::max(in.size.width() - g - 24 - l, minTarget), std::max(in.size.height() - 90 - e, minTarget)};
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
