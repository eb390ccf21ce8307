/*
 * Adds the world time to the start minute of the day and wraps the sum into one day, in minutes
 * for the sim clock and in seconds for Zulu. A missing start or a non-finite time gives the
 * dashes.
 */
#include "engine/WorldClock.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinutesPerDay = 1440;
constexpr double kSecondsPerDay = 86400;
} // namespace

QString WorldClock::simClockText(std::optional<qint64> startMinuteOfDay, double worldTimeSec)
{
    if (!startMinuteOfDay || !std::isfinite(worldTimeSec))
        return QStringLiteral("--:--");
    // Start 1430 and 1200 world seconds make 1450, which wraps to 10: "00:10".
    double m = std::fmod(worldTimeSec / 60.0 + double(*startMinuteOfDay), kMinutesPerDay);
    // fmod keeps the dividend's sign: a world time before the start would read "-1:-30".
    if (m < 0)
        m += kMinutesPerDay;
    // A tiny negative remainder plus 1440 can round to exactly 1440; the second modulo turns that
    // into 0.
    qint64 minute = qint64(std::floor(m)) % 1440;
    return QString::asprintf("%02d:%02d", int(minute / 60), int(minute % 60));
}

QString WorldClock::zuluText(std::optional<qint64> startMinuteOfDay, double worldTimeSec, bool withSeconds,
                             int utcOffsetSec)
{
    if (!startMinuteOfDay || !std::isfinite(worldTimeSec))
        return QStringLiteral("--:--Z");
    const double local = worldTimeSec + double(*startMinuteOfDay) * 60.0;
    // The added day keeps the value positive, so the cast below rounds down. At 16:00 local with
    // offset -28800 the sum is 86400, which ends as "00:00Z".
    const double u = std::fmod(local - utcOffsetSec, kSecondsPerDay) + kSecondsPerDay;
    const qint64 n = qint64(u) % 86400;
    const int h = int(n / 3600);
    const int m = int((n / 60) % 60);
    const int s = int(n % 60);
    return withSeconds ? QString::asprintf("%02d:%02d:%02dZ", h, m, s) : QString::asprintf("%02d:%02dZ", h, m);
}

int WorldClock::pacificOffsetSec(const QDateTime &when)
{
    static const QTimeZone zone(QByteArrayLiteral("America/Los_Angeles"));
    if (!zone.isValid())
        return fallbackOffsetSec;
    return zone.offsetFromUtc(when);
}

double WorldClock::reliefSecondsLeft(double reliefUntilSec, double worldTimeSec, bool online, double simSpeed)
{
    // Written negated so that a NaN on either side also gives 0.
    if (!(reliefUntilSec > worldTimeSec))
        return 0;
    // The floor keeps a speed of 0 from dividing by zero; at speed 2, 60 world seconds last 30.
    const double rate = online ? 1.0 : std::max(minSpeed, simSpeed);
    return (reliefUntilSec - worldTimeSec) / rate;
}
