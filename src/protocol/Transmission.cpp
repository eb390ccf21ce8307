/*
 * Reads a radio transmission leniently. fromJson turns away a value that is not an object, then
 * fromObject fills the fields with TolerantJson's fallbacks and has no failure of its own.
 */
#include "protocol/Transmission.h"

#include "protocol/TolerantJson.h"

std::expected<Transmission, QString> Transmission::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("transmission"));
    return fromObject(value.toObject());
}

Transmission Transmission::fromObject(const QJsonObject &o)
{
    Transmission r;
    // Made here and not in fromJson, so a record built straight from an object gets an id too.
    r.id = QUuid::createUuid();
    r.worldTimeSec = TolerantJson::real(o, QLatin1StringView("worldTimeSec"));
    r.freq = TolerantJson::text(o, QLatin1StringView("freq"));
    r.sectorId = TolerantJson::text(o, QLatin1StringView("sectorId"));
    r.callsign = TolerantJson::text(o, QLatin1StringView("callsign"));
    r.speaker = TolerantJson::text(o, QLatin1StringView("speaker"));
    r.text = TolerantJson::text(o, QLatin1StringView("text"));
    r.durationSec = TolerantJson::real(o, QLatin1StringView("durationSec"));
    return r;
}
