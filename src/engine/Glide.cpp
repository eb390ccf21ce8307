/*
 * Works out where aircraft are drawn between snapshots. startsFor turns the positions shown into
 * new starting points, nextGap smooths the interval, and position blends from start to snapshot
 * position.
 */
#include "engine/Glide.h"

#include <cmath>

LatLon Glide::position(const Starts &starts, const AircraftState &a, double snapshotAt, double gapSec, double t)
{
    const auto it = starts.constFind(a.id);
    if (it == starts.constEnd())
        return {a.lat, a.lon};
    // With a gap of 1 s the glide lasts 1.15 s, so 0.46 s after the snapshot f is 0.4.
    double f = (t - snapshotAt) / (gapSec * stretch);
    if (!(f >= 0)) // also NaN
        f = 0;
    if (f > 1)
        f = 1;
    const LatLon from = *it;
    return {from.lat + f * (a.lat - from.lat), from.lon + f * (a.lon - from.lon)};
}

Glide::Starts Glide::startsFor(const QList<AircraftState> &previous, const QList<AircraftState> &next,
                               const Starts &starts, double snapshotAt, double gapSec, double now)
{
    Starts shown;
    shown.reserve(previous.size());
    // Needs the old snapshot's starts, time and gap, so call it before replacing them.
    for (const AircraftState &a : previous)
        shown.insert(a.id, position(starts, a, snapshotAt, gapSec, now));

    Starts out;
    out.reserve(next.size());
    for (const AircraftState &b : next) {
        const auto it = shown.constFind(b.id);
        if (it == shown.constEnd())
            continue;
        if (std::abs(it->lat - b.lat) < jumpDegrees && std::abs(it->lon - b.lon) < jumpDegrees)
            out.insert(b.id, *it);
    }
    return out;
}

double Glide::nextGap(double gapSec, double elapsedSec)
{
    double e = elapsedSec;
    if (!(e > minGapSec))
        e = minGapSec;
    else if (e > maxGapSec)
        e = maxGapSec;
    // From a gap of 1.0, an elapsed 5 s is capped at 2.0 and gives 1.2.
    return gapSec + (e - gapSec) * smoothing;
}

Glide::Trails Glide::sampleTrails(const Trails &trails, const QList<AircraftState> &aircraft)
{
    Trails out;
    out.reserve(aircraft.size());
    for (const AircraftState &a : aircraft) {
        if (!a.phase.isEmpty())
            continue;
        // Aircraft without a trail start from an empty list.
        QList<LatLon> points = trails.value(a.id);
        points.append({a.lat, a.lon});
        while (points.size() > trailPoints)
            points.removeFirst();
        out.insert(a.id, points);
    }
    return out;
}
