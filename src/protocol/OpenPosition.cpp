/*
 * Turns one JSON object into an OpenPosition through TolerantJson, refusing only values that are
 * not objects.
 */
#include "protocol/OpenPosition.h"

#include "protocol/TolerantJson.h"

std::expected<OpenPosition, QString> OpenPosition::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("position"));
    return fromObject(value.toObject());
}

OpenPosition OpenPosition::fromObject(const QJsonObject &o)
{
    OpenPosition r;
    r.id = TolerantJson::text(o, QLatin1StringView("id"));
    r.label = TolerantJson::text(o, QLatin1StringView("label"));
    r.freq = TolerantJson::text(o, QLatin1StringView("freq"));
    r.sectorIds = TolerantJson::texts(o, QLatin1StringView("sectorIds"));
    r.aircraftCount = TolerantJson::integer(o, QLatin1StringView("aircraftCount"));
    // The fallback is passed explicitly because this assignment overwrites the member's own
    // initial value.
    r.workedBy = TolerantJson::text(o, QLatin1StringView("workedBy"), QStringLiteral("computer"));
    return r;
}
