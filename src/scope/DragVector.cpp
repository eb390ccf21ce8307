/*
 * Turns a drag on the radar into an instruction: a direct to the nearest fix when zoomed in far
 * enough, else a magnetic heading. The length test is separate, so label() answers for short drags
 * too.
 */
#include "scope/DragVector.h"

#include <cmath>
#include <limits>

int DragVector::heading(double trueBearing, double variationEast)
{
    // fmod keeps the sign: true 10 with 12 east gives -2, then 358, which rounds to 360. A result
    // that rounds to 0 also becomes 360.
    double m = std::fmod(trueBearing - variationEast, 360.0);
    if (m <= 0)
        m += 360;
    const int h = int(std::round(m / headingStep) * headingStep);
    return h == 0 ? 360 : h;
}

bool DragVector::longEnough(QPointF from, QPointF to)
{
    return std::hypot(to.x() - from.x(), to.y() - from.y()) > sendLength;
}

DragVector::Label DragVector::label(const MapGeometry *map, const ScopeCamera &camera, QPointF from, QPointF to,
                                    QSizeF size)
{
    if (!map)
        return {};
    if (camera.scale >= snapScale && !map->fixes.isEmpty()) {
        const MapGeometry::Label *best = nullptr;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const MapGeometry::Label &fix : map->fixes) {
            const QPointF p = camera.toView(fix.at, size);
            const double d = std::hypot(p.x() - to.x(), p.y() - to.y());
            if (d < bestDistance) {
                best = &fix;
                bestDistance = d;
            }
        }
        if (best && bestDistance < snapRadius)
            return {QStringLiteral("DIRECT ") + best->text, QStringLiteral("d") + best->text};
    }
    const QPointF a = camera.toPlane(from, size);
    const QPointF b = camera.toPlane(to, size);
    // East comes first in atan2, so the angle runs clockwise from north: due east gives 90, due
    // west -90, which heading() wraps.
    const double t = std::atan2(b.x() - a.x(), b.y() - a.y()) * 180.0 / M_PI;
    const QString digits = QString::asprintf("%03d", heading(t, map->magvarNear(a)));
    return {QStringLiteral("HDG ") + digits, QStringLiteral("h") + digits};
}
