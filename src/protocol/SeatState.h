#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <expected>

// The player's own seat.
struct SeatState
{
    QStringList sectorIds; // empty when no seat is held
    QString error; // refusal; "sign in required" asks for an account
    double reliefUntilSec = 0.0; // world time the relief briefing runs until
    bool vfrTraffic = false;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<SeatState, QString> fromJson(const QJsonValue &value);
    static SeatState fromObject(const QJsonObject &o);
};
