#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Turns the engine's world time into the labels the views show: the local (Pacific) sim
// clock, Zulu times, and the wall-clock seconds left of a relief briefing. Pure functions.
struct WorldClock
{
    static constexpr int fallbackOffsetSec = -8 * 3600;
    static constexpr double minSpeed = 0.0001;

    // "HH:MM" of the local day; "--:--" before the hello (no start minute). A world time
    // before the day's start wraps to the previous day, never a negative clock.
    static QString simClockText(std::optional<qint64> startMinuteOfDay, double worldTimeSec);

    // "HH:MM:SSZ" or "HH:MMZ"; "--:--Z" before the hello. `utcOffsetSec` is the Pacific
    // offset east of UTC in force on the day the program runs.
    static QString zuluText(std::optional<qint64> startMinuteOfDay, double worldTimeSec, bool withSeconds,
                            int utcOffsetSec);

    // Seconds east of UTC of "America/Los_Angeles" at `when`; UTC-8 when the zone is missing.
    static int pacificOffsetSec(const QDateTime &when);

    // Wall-clock seconds until the relief ends: world seconds over the sim speed (1 online).
    static double reliefSecondsLeft(double reliefUntilSec, double worldTimeSec, bool online, double simSpeed);
};
