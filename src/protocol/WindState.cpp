/*
 * Reads a wind record leniently. fromJson and optionalIn share fromObject and differ in their
 * answer to a non-object: an error text or none.
 */
#include "protocol/WindState.h"

#include "protocol/TolerantJson.h"

std::expected<WindState, QString> WindState::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("wind"));
    return fromObject(value.toObject());
}

WindState WindState::fromObject(const QJsonObject &o)
{
    WindState r;
    r.fromDeg = TolerantJson::real(o, QLatin1StringView("fromDeg"));
    r.kts = TolerantJson::real(o, QLatin1StringView("kts"));
    return r;
}

std::optional<WindState> WindState::optionalIn(const QJsonObject &o, QLatin1StringView key)
{
    // A missing key reads as undefined, so one isObject test covers every refusal. An empty object
    // still gives a wind of 0 and 0.
    const QJsonValue v = o.value(key);
    if (!v.isObject())
        return std::nullopt;
    return fromObject(v.toObject());
}
