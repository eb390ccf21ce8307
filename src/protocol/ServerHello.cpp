/*
 * Reads the server's greeting leniently, with the object check in fromJson and the fields in
 * fromObject.
 */
#include "protocol/ServerHello.h"

#include "protocol/TolerantJson.h"

std::expected<ServerHello, QString> ServerHello::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("hello"));
    return fromObject(value.toObject());
}

ServerHello ServerHello::fromObject(const QJsonObject &o)
{
    ServerHello r;
    // A hello without a version reads as version 0, so absence doesn't show up as an error here.
    r.protocolVersion = TolerantJson::integer(o, QLatin1StringView("protocolVersion"));
    r.airspaceId = TolerantJson::text(o, QLatin1StringView("airspaceId"));
    r.worldTimeSec = TolerantJson::real(o, QLatin1StringView("worldTimeSec"));
    // The 5 must match the initializer in the struct: this read overwrites it, so a hello without
    // the key gets its rate from the argument.
    r.snapshotHz = TolerantJson::integer(o, QLatin1StringView("snapshotHz"), 5);
    r.startMinuteOfDay = TolerantJson::integer(o, QLatin1StringView("startMinuteOfDay"));
    r.serverMode = TolerantJson::text(o, QLatin1StringView("serverMode"));
    r.simSpeed = TolerantJson::real(o, QLatin1StringView("simSpeed"));
    r.trafficLevel = TolerantJson::text(o, QLatin1StringView("trafficLevel"));
    r.customScheduleId = TolerantJson::text(o, QLatin1StringView("customScheduleId"));
    return r;
}
