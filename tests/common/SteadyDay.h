#pragma once

#include "protocol/CustomSchedule.h"

// Real traffic follows the Pacific hour, so a test run shortly after midnight sees an almost empty
// sky. Tests that need traffic run this schedule instead: the same rate at every hour of the day.
inline CustomSchedule steadyDay(const QString &airport = QStringLiteral("KLAX"), qint64 perHour = 60)
{
    CustomSchedule steady;
    steady.id = QStringLiteral("2f6d3c1e-0000-4000-8000-0000000000aa");
    steady.name = QStringLiteral("Steady");
    steady.airport = airport;
    steady.hourly = QList<qint64>(24, perHour);
    return steady;
}
