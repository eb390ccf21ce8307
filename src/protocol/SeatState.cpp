/*
 * Reads the player's seat leniently: fromJson turns away a value that isn't an object, and
 * fromObject fills the fields without a way to fail.
 */
#include "protocol/SeatState.h"

#include "protocol/TolerantJson.h"

std::expected<SeatState, QString> SeatState::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("seat"));
    return fromObject(value.toObject());
}

SeatState SeatState::fromObject(const QJsonObject &o)
{
    SeatState r;
    // A missing list comes out empty, which reads the same as holding no seat.
    r.sectorIds = TolerantJson::texts(o, QLatin1StringView("sectorIds"));
    r.error = TolerantJson::text(o, QLatin1StringView("error"));
    r.reliefUntilSec = TolerantJson::real(o, QLatin1StringView("reliefUntilSec"));
    r.vfrTraffic = TolerantJson::flag(o, QLatin1StringView("vfrTraffic"));
    return r;
}
