/*
 * Reads the airport list in one strict pass: the lambda fills one ScheduleAirport from an array
 * element, and decodeStrictList gives back the list or an error text.
 */
#include "protocol/ScheduleAirport.h"

#include "protocol/StrictJson.h"

std::expected<QList<ScheduleAirport>, QString> ScheduleAirport::decodeList(const QByteArray &json)
{
    return decodeStrictList(json, [](StrictJson &r, const QJsonObject &o) {
        ScheduleAirport a;
        a.icao = r.string(o, QLatin1StringView("icao"));
        a.name = r.string(o, QLatin1StringView("name"));
        a.airspaceClass = r.string(o, QLatin1StringView("airspaceClass"));
        a.flightsPerDay = r.integer(o, QLatin1StringView("flightsPerDay"));
        return a;
    });
}
