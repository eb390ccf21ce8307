#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>

// The server's greeting after the client hello.
struct ServerHello
{
    qint64 protocolVersion = 0;
    QString airspaceId;
    double worldTimeSec = 0.0;
    qint64 snapshotHz = 5;
    qint64 startMinuteOfDay = 0; // Pacific minutes after midnight at world time 0
    QString serverMode; // "local": follows the player's local controls
    double simSpeed = 0.0;
    QString trafficLevel;
    QString customScheduleId;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<ServerHello, QString> fromJson(const QJsonValue &value);
    static ServerHello fromObject(const QJsonObject &o);
};
