/*
 * Takes each new snapshot's aircraft and weather into the session, samples trails, and words the
 * clock labels. applySnapshotMotion works from the previous snapshot's fields before it overwrites
 * them, so its order matters; the label methods only read.
 */
#include "engine/EngineSession.h"

#include "engine/WorldClock.h"

// Glide, trails and the clock labels.

void EngineSession::applySnapshotMotion(const QList<AircraftState> &aircraft, const QList<AirportWeather> &airports,
                                        double now)
{
    // Starts and interval use the previous snapshot's arrival and interval.
    setGlideFrom(Glide::startsFor(m_aircraft, aircraft, m_glideFrom, m_snapshotAt, m_snapshotGap, now));
    // Must run before setSnapshotAt(now), or the measured gap would be zero.
    setSnapshotGap(Glide::nextGap(m_snapshotGap, now - m_snapshotAt));
    setAircraft(aircraft);
    // An empty list keeps the earlier weather. Otherwise the whole map is replaced, and a repeated
    // icao keeps its last entry.
    if (!airports.isEmpty()) {
        QMap<QString, AirportWeather> wx;
        for (const AirportWeather &w : airports)
            wx.insert(w.icao, w);
        setAirportWx(wx);
    }
    setSnapshotAt(now);
    if (m_snapshotAt - m_trailAt >= Glide::trailEverySec) {
        setTrailAt(m_snapshotAt);
        sampleTrails();
    }
}

void EngineSession::sampleTrails()
{
    setTrails(Glide::sampleTrails(m_trails, m_aircraft));
}

QString EngineSession::simClockText() const
{
    return WorldClock::simClockText(m_hello ? std::optional(m_hello->startMinuteOfDay) : std::nullopt, m_worldTimeSec);
}

QString EngineSession::zuluText(bool withSeconds, double worldTimeSec) const
{
    // Without a hello there is no start minute, so no offset is worked out.
    if (!m_hello)
        return WorldClock::zuluText(std::nullopt, worldTimeSec, withSeconds, 0);
    return WorldClock::zuluText(m_hello->startMinuteOfDay, worldTimeSec, withSeconds,
                                WorldClock::pacificOffsetSec(m_calendarNow()));
}

double EngineSession::reliefSecondsLeft() const
{
    return WorldClock::reliefSecondsLeft(m_reliefUntilSec, m_worldTimeSec, m_endpoint == EngineEndpoint::online,
                                         m_simSpeed);
}
