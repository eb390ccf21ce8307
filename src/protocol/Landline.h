#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>

// One controller-to-controller landline line.
struct Landline
{
    qint64 seq = 0; // ties a "request" to its "answered" or "lapsed" line
    double worldTimeSec = 0.0;
    QString fromSectorId;
    QString toSectorId;
    QString callsign;
    QString text;
    QString outcome; // "call", "request", "answered", "lapsed"
    QString tag; // what a request asks for

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<Landline, QString> fromJson(const QJsonValue &value);
    static Landline fromObject(const QJsonObject &o);
};
