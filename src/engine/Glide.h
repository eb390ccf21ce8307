#pragma once

#include "protocol/AircraftState.h"

#include <QHash>
#include <QList>
#include <QString>

// A latitude/longitude pair in degrees.
struct LatLon
{
    double lat = 0;
    double lon = 0;
    bool operator==(const LatLon &) const = default;
};

// The motion between snapshots: where each aircraft starts its glide, the smoothed interval
// between snapshots, the position at a display time, and the short trails behind targets.
// Times are seconds on the session's monotonic wall clock. Pure functions; no state.
struct Glide
{
    using Starts = QHash<QString, LatLon>;
    using Trails = QHash<QString, QList<LatLon>>;

    // A snapshot position this far (degrees, in latitude or longitude) from where the aircraft
    // was drawn is jumped to, not glided to.
    static constexpr double jumpDegrees = 0.05;
    // The glide lasts this many smoothed snapshot intervals.
    static constexpr double stretch = 1.15;
    static constexpr double minGapSec = 0.05;
    static constexpr double maxGapSec = 2.0;
    static constexpr double smoothing = 0.2;
    static constexpr qsizetype trailPoints = 6;
    static constexpr double trailEverySec = 1.9;

    // Where to draw `a` at display time `t`. One lookup, no allocation.
    static LatLon position(const Starts &starts, const AircraftState &a, double snapshotAt, double gapSec, double t);

    // The glide starting points for `next`: each aircraft of `previous` as drawn at `now`,
    // kept for the aircraft of `next` whose new position is less than jumpDegrees away.
    static Starts startsFor(const QList<AircraftState> &previous, const QList<AircraftState> &next,
                            const Starts &starts, double snapshotAt, double gapSec, double now);

    // The smoothed interval after a snapshot `elapsedSec` after the previous one.
    static double nextGap(double gapSec, double elapsedSec);

    // One trail sample: airborne aircraft (empty phase) gain their position, keeping the
    // newest trailPoints; everything else loses its trail.
    static Trails sampleTrails(const Trails &trails, const QList<AircraftState> &aircraft);
};
