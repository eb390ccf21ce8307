#pragma once

#include "protocol/WindState.h"
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>
#include <optional>

// One airport's wind and runways in use.
struct AirportWeather
{
    QString icao;
    std::optional<WindState> wind; // none when absent, null or not an object
    QString runwaysInUse;
    double gustKts = 0.0; // 0 when no gusts
    double altimeterInhg = 0.0;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<AirportWeather, QString> fromJson(const QJsonValue &value);
    static AirportWeather fromObject(const QJsonObject &o);
};
