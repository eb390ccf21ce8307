/*
 * Builds an airport's weather from JSON: fromJson turns away anything but an object, then
 * fromObject fills the members through the TolerantJson readers.
 */
#include "protocol/AirportWeather.h"

#include "protocol/TolerantJson.h"

std::expected<AirportWeather, QString> AirportWeather::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("airport"));
    // fromObject has no error path, so the object check above is the sole way to fail.
    return fromObject(value.toObject());
}

AirportWeather AirportWeather::fromObject(const QJsonObject &o)
{
    AirportWeather r;
    r.icao = TolerantJson::text(o, QLatin1StringView("icao"));
    r.wind = WindState::optionalIn(o, QLatin1StringView("wind"));
    r.runwaysInUse = TolerantJson::text(o, QLatin1StringView("runwaysInUse"));
    r.gustKts = TolerantJson::real(o, QLatin1StringView("gustKts"));
    r.altimeterInhg = TolerantJson::real(o, QLatin1StringView("altimeterInhg"));
    return r;
}
