/*
 * Reads one sector leniently, with the object check in fromJson and the fields in fromObject.
 */
#include "protocol/SectorInfo.h"

#include "protocol/TolerantJson.h"

std::expected<SectorInfo, QString> SectorInfo::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("sector"));
    return fromObject(value.toObject());
}

SectorInfo SectorInfo::fromObject(const QJsonObject &o)
{
    SectorInfo r;
    r.id = TolerantJson::text(o, QLatin1StringView("id"));
    r.label = TolerantJson::text(o, QLatin1StringView("label"));
    r.freq = TolerantJson::text(o, QLatin1StringView("freq"));
    r.kind = TolerantJson::text(o, QLatin1StringView("kind"));
    r.aircraftCount = TolerantJson::integer(o, QLatin1StringView("aircraftCount"));
    // The fallback is repeated here because the assignment overwrites the member's initializer;
    // the two must stay equal, or a sector without this key would differ from a default-built one.
    r.workedBy = TolerantJson::text(o, QLatin1StringView("workedBy"), QStringLiteral("computer"));
    r.positionId = TolerantJson::text(o, QLatin1StringView("positionId"));
    return r;
}
