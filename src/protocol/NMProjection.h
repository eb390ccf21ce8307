#pragma once

#include <QList>
#include <QPointF>

// The flat nautical-mile plane every radar and ground-radar drawing works on: x east, y north,
// one unit one nautical mile, origin at the projection centre.
struct NMProjection
{
    double lat0 = 33.9425;
    double lon0 = -118.4081;
    double cosLat0 = 0.8295983410277329; // cos(33.9425°)

    // The fixed centre of the radar map; every map and ground layout is projected with it.
    static constexpr NMProjection radarMap() { return {}; }

    QPointF point(double lat, double lon) const
    {
        return {(lon - lon0) * 60.0 * cosLat0, (lat - lat0) * 60.0};
    }
    // [lat, lon]: a missing latitude counts as lat0, a missing longitude as lon0; extra
    // numbers are ignored.
    QPointF point(const QList<double> &latLon) const
    {
        return point(latLon.size() > 0 ? latLon[0] : lat0, latLon.size() > 1 ? latLon[1] : lon0);
    }

    friend bool operator==(const NMProjection &, const NMProjection &) = default;
};
