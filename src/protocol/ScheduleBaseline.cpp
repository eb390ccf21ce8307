/*
 * Decodes one airport's hourly counts strictly; arrivalShare works from the decoded lists on each
 * call and caches nothing.
 */
#include "protocol/ScheduleBaseline.h"

#include "protocol/StrictJson.h"

#include <algorithm>

double ScheduleBaseline::arrivalShare() const
{
    double arrived = 0;
    for (qint64 a : arrivals)
        arrived += double(a);
    // The shorter list bounds the loop, so at() can't run past the end of either one.
    const qsizetype hours = std::min(arrivals.size(), departures.size());
    double total = 0;
    for (qsizetype h = 0; h < hours; ++h)
        total += double(arrivals.at(h)) + double(departures.at(h));
    // Guards the division: with an empty list or only zero counts there is no ratio to take, so
    // the day counts as evenly split.
    if (hours == 0 || total <= 0)
        return 0.5;
    return arrived / total;
}

std::expected<ScheduleBaseline, QString> ScheduleBaseline::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        ScheduleBaseline b;
        b.airport = r.string(o, QLatin1StringView("airport"));
        b.arrivals = r.integers(o, QLatin1StringView("arrivals"));
        b.departures = r.integers(o, QLatin1StringView("departures"));
        b.mix = r.integerMap(o, QLatin1StringView("mix"));
        b.capacityPerHour = r.integer(o, QLatin1StringView("capacityPerHour"));
        b.maxPerHour = r.integer(o, QLatin1StringView("maxPerHour"));
        return b;
    });
}
