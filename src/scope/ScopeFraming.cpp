/*
 * Turns an airspace or airfield rectangle into a camera, holding no state between calls. `frame`
 * sets the scale limit, picks the area and the view rectangle for the seat, and has `fit` centre
 * one in the other. If the work rectangle is at least 40 by 40, `bringInside` then corrects that
 * result for the work points. Plane y grows upward and view y downward, so the y terms carry the
 * opposite sign to the x terms.
 */
#include "scope/ScopeFraming.h"

#include <QLineF>
#include <QSet>

#include <algorithm>

QRectF ScopeFraming::radarArea(const MapGeometry &map, const Input &in)
{
    const QSet<QString> ids(in.mySectorIds.cbegin(), in.mySectorIds.cend());
    // Without bounds for the held sectors, a 120 by 120 square around the origin stands in, so
    // there is still an area to fit.
    QRectF r = map.sectorBounds(ids).value_or(QRectF(-60, -60, 120, 120));
    if (in.focusView) {
        if (in.focus) {
            r = in.focus->area.boundingRect();
            if (in.focus->ring) {
                const QPointF p = in.focus->ring->center;
                const double rad = in.focus->ring->radius;
                // The ring's bounding square trims the focus area. Where the two don't overlap the
                // intersection is null, and the whole area stays.
                const QRectF i = r.intersected(QRectF(p.x() - rad, p.y() - rad, 2 * rad, 2 * rad));
                if (!i.isNull())
                    r = i;
            }
        }
        r.adjust(-10, -10, 10, 10);
    } else {
        // 60% is added on each side, so 100 wide becomes 220.
        r.adjust(-0.6 * r.width(), -0.6 * r.height(), 0.6 * r.width(), 0.6 * r.height());
    }
    return r;
}

QRectF ScopeFraming::radarTarget(const Input &in)
{
    const QRectF &r = in.rest;
    // Growing to the minimum keeps the top left corner, so the target may reach past the rest area
    // to the right and below.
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
    // Written as a negated test so that NaN sizes are turned away along with empty ones, before
    // the divisions below.
    if (!(area.width() > 0 && area.height() > 0 && target.width() > 0 && target.height() > 0))
        return camera;
    ScopeCamera out = camera;
    // The tighter axis decides: 100 by 50 into 800 by 600 at factor 0.85 gives min(8, 12) * 0.85 =
    // 6.8.
    const double s = std::min(target.width() / area.width(), target.height() / area.height()) * factor;
    out.scale = out.clampedScale(s);
    // Uses the clamped scale, so the area stays centred in the target even when the limit cut the
    // zoom.
    out.center = QPointF(area.center().x() - (target.center().x() - size.width() / 2) / out.scale,
                         area.center().y() + (target.center().y() - size.height() / 2) / out.scale);
    return out;
}

ScopeCamera ScopeFraming::frame(const MapGeometry &map, const ScopeCamera &camera, const Input &in)
{
    ScopeCamera out = camera;
    // Must be set before fitting, as `fit` clamps against the camera it is given.
    out.maxScale = in.seat ? 9000 : 80;
    ScopeCamera fitted;
    if (in.seat) {
        if (!in.surfaceBounds || in.size.width() <= 0 || in.size.height() <= 0)
            return out;
        fitted = fit(out, *in.surfaceBounds, surfaceTarget(in), surfaceFactor, in.size);
    } else {
        fitted = fit(out, radarArea(map, in), radarTarget(in), radarFactor, in.size);
    }
    // The work beyond the field (a tower's finals, an approach seat's airport and arrivals)
    // stays clear of the panels and of the dock at its fullest.
    if (in.work.width() < 40 || in.work.height() < 40)
        return fitted;
    // The field's own corners are fitted with their margin already.
    const QRectF within = in.seat ? in.work : in.work.adjusted(24, 24, -24, -24);
    return bringInside(fitted, in.workPoints, within, in.size);
}

QList<QPointF> ScopeFraming::finals(const SurfaceGeometry &surface, const QStringList &landing, double nm)
{
    // Lets differently written names match: "09l" and "9L" both become "9L". The last character is
    // kept, so "00" becomes "0".
    const auto key = [](QString ident) {
        while (ident.size() > 1 && ident.startsWith(QLatin1Char('0')))
            ident.remove(0, 1);
        return ident.toUpper();
    };
    QSet<QString> wanted;
    for (const QString &r : landing)
        if (!r.isEmpty())
            wanted.insert(key(r));
    QList<QPointF> points;
    for (const SurfaceGeometry::Runway &r : surface.runways) {
        // Only two ends are read, since index 0 pairs with `a` and index 1 with `b`.
        for (qsizetype i = 0; i < std::min<qsizetype>(r.ends.size(), 2); ++i) {
            if (!wanted.contains(key(r.ends[i])))
                continue;
            // Landing on this end: the arrival comes in over it from the side away from the other.
            const QPointF threshold = i == 0 ? r.a : r.b;
            const QPointF other = i == 0 ? r.b : r.a;
            const QLineF along(other, threshold);
            if (along.length() <= 0)
                continue;
            // A unit vector pointing out over the threshold: with the other end at (0, 0), the
            // threshold at (2, 0) and `nm` 5, the far point is (7, 0).
            const QPointF unit = (threshold - other) / along.length();
            points << threshold << threshold + unit * nm;
        }
    }
    return points;
}

ScopeCamera ScopeFraming::bringInside(const ScopeCamera &camera, const QList<QPointF> &points, const QRectF &rect,
                                      QSizeF size)
{
    // `bounds` below reads the first point, so an empty list must leave here.
    if (points.isEmpty())
        return camera;
    ScopeCamera target = camera;
    const auto inside = [&](const ScopeCamera &c) {
        return std::all_of(points.cbegin(), points.cend(), [&](QPointF p) { return rect.contains(c.toView(p, size)); });
    };
    if (inside(target))
        return target;
    const auto bounds = [](const QList<QPointF> &ps) {
        double x0 = ps.first().x(), x1 = x0, y0 = ps.first().y(), y1 = y0;
        for (const QPointF &p : ps) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));
    };
    const QRectF area = bounds(points);
    // The floor on the extents avoids dividing by zero for a single point or points in a straight
    // row.
    const double need = std::min(rect.width() / std::max(area.width(), 1e-3), rect.height() / std::max(area.height(), 1e-3));
    // Zooms out only, with a tenth to spare: at scale 10 and a need of 8 it asks for 7.2.
    // Otherwise the shift below does the work alone.
    if (need < target.scale)
        target.scale = target.clampedScale(need * 0.9);
    QList<QPointF> seen;
    for (const QPointF &p : points)
        seen.append(target.toView(p, size));
    const QRectF box = bounds(seen);
    double dx = 0, dy = 0;
    if (box.left() < rect.left())
        dx = box.left() - rect.left();
    else if (box.right() > rect.right())
        dx = box.right() - rect.right();
    if (box.top() < rect.top())
        dy = box.top() - rect.top();
    else if (box.bottom() > rect.bottom())
        dy = box.bottom() - rect.bottom();
    // With the box's left at -30 and the rectangle's at 20, dx is -50; at scale 10 the centre
    // moves 5 left and the points 50 right.
    target.center += QPointF(dx / target.scale, -dy / target.scale);
    return target;
}
