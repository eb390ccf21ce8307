/*
 * Turns a "prewarm" value into a record: fromJson only checks that the value is an object, and
 * fromObject, which can't fail, reads both counters.
 */
#include "protocol/Prewarm.h"

#include "protocol/TolerantJson.h"

std::expected<Prewarm, QString> Prewarm::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("prewarm"));
    return fromObject(value.toObject());
}

Prewarm Prewarm::fromObject(const QJsonObject &o)
{
    Prewarm r;
    r.doneMin = TolerantJson::integer(o, QLatin1StringView("doneMin"));
    r.totalMin = TolerantJson::integer(o, QLatin1StringView("totalMin"));
    return r;
}
