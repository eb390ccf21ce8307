#pragma once

#include <QString>

#include <optional>

// The X-Plane 12 tower cabs a tower view can be handed to.
namespace XPlaneTower {

struct Cab
{
    QString name;
    double lat = 0;
    double lon = 0;
    double eyeHeightFt = 0;
    double headingDeg = 0;
    QString ramp; // the ramp start the flight is placed at
    double fieldLat = 0;
    double fieldLon = 0;
};

// The cab of an airfield, or none.
std::optional<Cab> cab(const QString &icao);

} // namespace XPlaneTower
