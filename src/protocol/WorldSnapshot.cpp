#include "protocol/WorldSnapshot.h"

#include "protocol/TolerantJson.h"

std::expected<WorldSnapshot, QString> WorldSnapshot::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("snapshot"));
    return fromObject(value.toObject());
}

WorldSnapshot WorldSnapshot::fromObject(const QJsonObject &o)
{
    WorldSnapshot r;
    r.worldTimeSec = TolerantJson::real(o, QLatin1StringView("worldTimeSec"));
    r.aircraft = TolerantJson::records<AircraftState>(o, QLatin1StringView("aircraft"));
    r.airports = TolerantJson::records<AirportWeather>(o, QLatin1StringView("airports"));
    return r;
}
