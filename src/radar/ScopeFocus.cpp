/*
 * Merges the outlines of the chosen sectors, strokes a band along their edges and places the ring,
 * all in NM on the map's plane.
 */
#include "radar/ScopeFocus.h"

#include <QPainterPathStroker>

std::optional<ScopeFocus> ScopeFocus::build(const MapGeometry &map, const QSet<QString> &ids,
                                            const std::optional<FocusRingInfo> &ring)
{
    ScopeFocus focus;
    // Under the default odd-even rule a patch covered by two sectors would count as outside.
    focus.area.setFillRule(Qt::WindingFill);
    for (const MapGeometry::SectorPath &s : map.sectors)
        if (ids.contains(s.id))
            focus.area.addPath(s.path);
    if (focus.area.isEmpty())
        return std::nullopt;

    QPainterPathStroker stroker;
    stroker.setWidth(kMarginWidthNm);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(4);
    focus.margin = stroker.createStroke(focus.area);
    focus.margin.setFillRule(Qt::WindingFill);

    if (ring) {
        const NMProjection &p = map.projection;
        // One degree is 60 NM, with longitude shrunk by cosLat0: half a degree north of lat0 gives
        // y = 30.
        focus.ring = Ring{QPointF(p.cosLat0 * (ring->lon - p.lon0) * 60.0, (ring->lat - p.lat0) * 60.0),
                          ring->radiusNm};
    }
    return focus;
}
