#pragma once

#include "protocol/AircraftState.h"
#include "protocol/AirportWeather.h"
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <expected>

// The world at one instant.
struct WorldSnapshot
{
    double worldTimeSec = 0.0;
    QList<AircraftState> aircraft;
    QList<AirportWeather> airports;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<WorldSnapshot, QString> fromJson(const QJsonValue &value);
    static WorldSnapshot fromObject(const QJsonObject &o);
};
