/*
 * Projects an airport's lat/lon layout onto a flat NM plane and keeps the result as ready-to-draw
 * paths, points and a bounding box. The constructor does it all in one pass: the two static
 * builders fill the path members, loops fill the point records, and the box comes last because it
 * reads the runways already projected.
 */
#include "protocol/SurfaceGeometry.h"

#include "protocol/PlaneBounds.h"

namespace {
constexpr double kFeetPerNm = 6076.0; // the ground layout's constant, not the map's 6076.12
}

QPainterPath SurfaceGeometry::polygonsPath(const QList<SurfaceMapData::Polygon> &polygons,
                                           const NMProjection &projection)
{
    QPainterPath path;
    // Qt's default odd-even rule would leave a hole where two polygons overlap. The winding rule
    // fills the overlap when both run the same way round.
    path.setFillRule(Qt::WindingFill);
    for (const SurfaceMapData::Polygon &poly : polygons) {
        // Fewer than 3 points enclose no area, and the check also keeps first() from being called
        // on an empty list.
        if (poly.size() < 3)
            continue;
        path.moveTo(projection.point(poly.first()));
        for (qsizetype i = 1; i < poly.size(); ++i)
            path.lineTo(projection.point(poly[i]));
        path.closeSubpath();
    }
    return path;
}

QPainterPath SurfaceGeometry::segmentsPath(const QList<QList<double>> &segments,
                                           const NMProjection &projection)
{
    QPainterPath path;
    for (const QList<double> &s : segments) {
        // The exact size makes the four index reads below valid.
        if (s.size() != 4)
            continue;
        path.moveTo(projection.point(s[0], s[1]));
        path.lineTo(projection.point(s[2], s[3]));
    }
    return path;
}

SurfaceGeometry::SurfaceGeometry(const SurfaceMapData &data, const NMProjection &proj)
    : icao(data.icao)
    , center(proj.point(data.center))
    , aprons(polygonsPath(data.aprons, proj))
    , hangars(polygonsPath(data.hangars, proj))
    , terminals(polygonsPath(data.terminals, proj))
    , taxiways(segmentsPath(data.taxiways, proj))
    , taxilanes(segmentsPath(data.taxilanes, proj))
    , standLines(segmentsPath(data.standLines, proj))
{
    // Widths change from feet to NM here: a 150 ft runway gets 150 / 6076, about 0.0247.
    runways.reserve(data.runways.size());
    for (const SurfaceMapData::Runway &r : data.runways)
        runways.append(Runway{r.ref, r.ends, proj.point(r.a), proj.point(r.b), r.widthFt / kFeetPerNm});
    holdBars.reserve(data.holdBars.size());
    for (const SurfaceMapData::HoldBar &h : data.holdBars)
        holdBars.append(HoldBar{proj.point(h.at), proj.point(h.toward)});
    for (const SurfaceMapData::Named &n : data.spots)
        spots.append(Mark{n.ref, proj.point(n.at)});
    for (const SurfaceMapData::Named &n : data.stands)
        stands.append(Mark{n.ref, proj.point(n.at)});
    labels.reserve(data.labels.size());
    for (const SurfaceMapData::Label &l : data.labels)
        labels.append(Label{l.name, l.tier == QLatin1String("spine"), proj.point(l.at), l.primary});

    // From the segments themselves: a zero-length segment still marks its point, which a
    // painter path would drop.
    PlaneBounds box;
    for (const auto *segments : {&data.taxiways, &data.taxilanes})
        for (const QList<double> &s : *segments)
            if (s.size() == 4) {
                box.add(proj.point(s[0], s[1]));
                box.add(proj.point(s[2], s[3]));
            }
    for (const Runway &r : runways) {
        box.add(r.a);
        box.add(r.b);
    }
    // A lone runway lying exactly along one plane axis gives a box of zero width or height, which
    // could not be scaled to a view. With the centre at (10, 5) the fallback runs from (9, 4) to
    // (11, 6).
    const auto &b = box.box();
    if (b && b->width() > 0 && b->height() > 0)
        bounds = *b;
    else
        bounds = QRectF(center.x() - 1, center.y() - 1, 2, 2);
}
