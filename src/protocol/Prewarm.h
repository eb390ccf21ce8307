#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>

// Progress of the engine's warm-up; it lasts while doneMin < totalMin.
struct Prewarm
{
    qint64 doneMin = 0;
    qint64 totalMin = 0;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<Prewarm, QString> fromJson(const QJsonValue &value);
    static Prewarm fromObject(const QJsonObject &o);
};
