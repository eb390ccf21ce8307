/*
 * Assembles the sector and position lists; TolerantJson::records is told the element type for
 * each, and a missing list can't be told from an empty one afterwards.
 */
#include "protocol/SectorState.h"

#include "protocol/TolerantJson.h"

std::expected<SectorState, QString> SectorState::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("sector state"));
    return fromObject(value.toObject());
}

SectorState SectorState::fromObject(const QJsonObject &o)
{
    SectorState r;
    r.sectors = TolerantJson::records<SectorInfo>(o, QLatin1StringView("sectors"));
    r.positions = TolerantJson::records<OpenPosition>(o, QLatin1StringView("positions"));
    return r;
}
