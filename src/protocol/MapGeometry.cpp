/*
 * Projects a decoded map onto the nautical-mile plane once, in the constructor, and answers
 * lookups from the result. Sector shapes and airspace rings become closed outlines, runways become
 * line segments, and airports and fixes become labels. magvarNear and sectorBounds only read what
 * the constructor stored, and both work in plane units, not degrees.
 */
#include "protocol/MapGeometry.h"

#include "protocol/PlaneBounds.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kFeetPerNm = 6076.12;

// A closed outline through the projected points; nothing for an empty list.
void addOutline(QPainterPath &path, const QList<QList<double>> &pts, const NMProjection &proj)
{
    // first() needs a non-empty list, so an outline without points must leave before it.
    if (pts.isEmpty())
        return;
    path.moveTo(proj.point(pts.first()));
    for (qsizetype i = 1; i < pts.size(); ++i)
        path.lineTo(proj.point(pts[i]));
    path.closeSubpath();
}

// Drops the leading K of a four-letter code: "KLAX" reads "LAX", while "EGLL" stays whole.
QString airportText(const QString &icao)
{
    if (icao.size() == 4 && icao.startsWith(QLatin1Char('K')))
        return icao.mid(1);
    return icao;
}

} // namespace

MapGeometry::MapGeometry(const MapData &data)
{
    const NMProjection &proj = projection;

    sectors.reserve(data.sectors.size());
    for (const MapData::Sector &s : data.sectors) {
        // Leaves the sector out altogether, its label included, even when labelAt is given.
        if (s.shapes.isEmpty())
            continue;
        SectorPath sp;
        sp.id = s.id;
        // With winding fill, overlapping shapes drawn in the same direction stay filled; the
        // default odd-even rule would leave a hole where two overlap.
        sp.path.setFillRule(Qt::WindingFill);
        for (const MapData::Shape &shape : s.shapes)
            addOutline(sp.path, shape.pts, proj);
        if (s.labelAt)
            sp.label = Label{s.label, proj.point(*s.labelAt), QString()};
        sectors.append(std::move(sp));
    }

    classB.setFillRule(Qt::WindingFill);
    classCD.setFillRule(Qt::WindingFill);
    for (const MapData::Ring &ring : data.rings)
        addOutline(ring.cls == QLatin1String("B") ? classB : classCD, ring.pts, proj);

    for (const MapData::Runway &rw : data.runways) {
        const QPointF p = proj.point(rw.threshold);
        const double length = rw.lengthFt / kFeetPerNm;
        // The heading runs clockwise from north, with x east and y north, so sine gives the east
        // part and cosine the north part. Heading 90 with 6076.12 ft ends one unit east of the
        // threshold.
        const double h = rw.hdgTrue * std::numbers::pi / 180.0;
        runways.moveTo(p);
        runways.lineTo(p.x() + std::sin(h) * length, p.y() + std::cos(h) * length);
        // operator[] creates the list, so an airport whose runways all lack an ident still gets an
        // empty entry.
        QStringList &idents = runwayIdents[rw.icao];
        if (!rw.ident.isEmpty() && !idents.contains(rw.ident))
            idents.append(rw.ident);
    }

    airports.reserve(data.airports.size());
    magvars.reserve(data.airports.size());
    for (const MapData::Airport &a : data.airports) {
        const QPointF at = proj.point(a.pos);
        airports.append(Label{airportText(a.icao), at, a.name});
        magvars.append(MagVar{at, a.magvar});
        // For a repeated code the first airport's value is kept here, though magvars holds both.
        if (!magvarByField.contains(a.icao))
            magvarByField.insert(a.icao, a.magvar);
    }

    // Only names of exactly five characters become labels.
    for (const MapData::Fix &f : data.fixes)
        if (f.name.size() == 5)
            fixes.append(Label{f.name, proj.point(f.pos), QString()});
}

double MapGeometry::magvarNear(QPointF p) const
{
    if (magvars.isEmpty())
        return 12.0;
    const MagVar *best = &magvars.first();
    double bestDist = std::hypot(best->at.x() - p.x(), best->at.y() - p.y());
    for (qsizetype i = 1; i < magvars.size(); ++i) {
        const double d = std::hypot(magvars[i].at.x() - p.x(), magvars[i].at.y() - p.y());
        if (d < bestDist) {
            best = &magvars[i];
            bestDist = d;
        }
    }
    return best->east;
}

std::optional<QRectF> MapGeometry::sectorBounds(const QSet<QString> &ids) const
{
    PlaneBounds bounds;
    for (const SectorPath &s : sectors)
        if (ids.contains(s.id))
            bounds.add(s.path);
    return bounds.box();
}
