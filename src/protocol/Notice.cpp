/*
 * Turns a JSON object into a Notice of three strings; text is passed on undecoded, even when it
 * holds JSON itself.
 */
#include "protocol/Notice.h"

#include "protocol/TolerantJson.h"

std::expected<Notice, QString> Notice::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("notice"));
    return fromObject(value.toObject());
}

Notice Notice::fromObject(const QJsonObject &o)
{
    // The order of the keys must match the names bound here, since all three are strings.
    auto [kind, callsign, text] = TolerantJson::threeTexts(o, QLatin1StringView("kind"),
                                                           QLatin1StringView("callsign"),
                                                           QLatin1StringView("text"));
    return {kind, callsign, text};
}
