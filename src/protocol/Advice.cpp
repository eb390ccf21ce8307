/*
 * Turns a JSON object into an Advice; any other kind of value gives an error text instead.
 */
#include "protocol/Advice.h"

#include "protocol/TolerantJson.h"

std::expected<Advice, QString> Advice::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("advice"));
    return fromObject(value.toObject());
}

Advice Advice::fromObject(const QJsonObject &o)
{
    // The values are unpacked in the order of the keys, and the return fills the fields by
    // position.
    auto [callsign, json, text] = TolerantJson::threeTexts(o, QLatin1StringView("callsign"),
                                                           QLatin1StringView("json"),
                                                           QLatin1StringView("text"));
    return {callsign, json, text};
}
