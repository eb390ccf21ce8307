#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <expected>

// One radio transmission. Its id is made fresh by every decode (never read from JSON), so
// the same text received twice gives two distinct list items.
struct Transmission
{
    QUuid id;
    double worldTimeSec = 0.0;
    QString freq;
    QString sectorId;
    QString callsign;
    QString speaker; // "pilot" or "controller"
    QString text;
    double durationSec = 0.0;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<Transmission, QString> fromJson(const QJsonValue &value);
    static Transmission fromObject(const QJsonObject &o);
};
