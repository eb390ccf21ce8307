#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <expected>
#include <optional>

// Surface wind: direction it blows from (degrees true) and speed.
struct WindState
{
    double fromDeg = 0.0;
    double kts = 0.0;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<WindState, QString> fromJson(const QJsonValue &value);
    static WindState fromObject(const QJsonObject &o);
    // None when the key is missing, null or not an object.
    static std::optional<WindState> optionalIn(const QJsonObject &o, QLatin1StringView key);
};
