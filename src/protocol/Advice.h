#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>

// A coaching hint about one aircraft; an empty json withdraws the hint for it.
struct Advice
{
    QString callsign;
    QString json;
    QString text;

    static std::expected<Advice, QString> fromJson(const QJsonValue &value);
    static Advice fromObject(const QJsonObject &o);
};
