/*
 * Turns one landline JSON object into a Landline, reading each key through TolerantJson so that a
 * bad field costs its default and not the whole line.
 */
#include "protocol/Landline.h"

#include "protocol/TolerantJson.h"

std::expected<Landline, QString> Landline::fromJson(const QJsonValue &value)
{
    // Refused before toObject(), which would turn null, an array or a string into an empty object
    // and so into an all-default line.
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("landline"));
    return fromObject(value.toObject());
}

Landline Landline::fromObject(const QJsonObject &o)
{
    Landline r;
    r.seq = TolerantJson::integer(o, QLatin1StringView("seq"));
    r.worldTimeSec = TolerantJson::real(o, QLatin1StringView("worldTimeSec"));
    r.fromSectorId = TolerantJson::text(o, QLatin1StringView("fromSectorId"));
    r.toSectorId = TolerantJson::text(o, QLatin1StringView("toSectorId"));
    r.callsign = TolerantJson::text(o, QLatin1StringView("callsign"));
    r.text = TolerantJson::text(o, QLatin1StringView("text"));
    r.outcome = TolerantJson::text(o, QLatin1StringView("outcome"));
    r.tag = TolerantJson::text(o, QLatin1StringView("tag"));
    return r;
}
