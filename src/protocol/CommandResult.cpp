/*
 * Reads the outcome of a command: fromJson refuses a non-object, and fromObject takes the members
 * through TolerantJson.
 */
#include "protocol/CommandResult.h"

#include "protocol/TolerantJson.h"

std::expected<CommandResult, QString> CommandResult::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("command result"));
    return fromObject(value.toObject());
}

CommandResult CommandResult::fromObject(const QJsonObject &o)
{
    CommandResult r;
    r.seq = TolerantJson::integer(o, QLatin1StringView("seq"));
    // The default is false, so a result without this member counts as not ok.
    r.ok = TolerantJson::flag(o, QLatin1StringView("ok"));
    r.reason = TolerantJson::text(o, QLatin1StringView("reason"));
    return r;
}
