#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>

// One airport's real traffic day. Decoded strictly.
struct ScheduleBaseline
{
    QString airport;
    QList<qint64> arrivals;   // per hour, index 0 = 00:00
    QList<qint64> departures; // per hour
    QMap<QString, qint64> mix; // flights per fleet group
    qint64 capacityPerHour = 0;
    qint64 maxPerHour = 0;

    // Arrivals over arrivals+departures for the hours both lists hold; 0.5 without traffic.
    double arrivalShare() const;

    static std::expected<ScheduleBaseline, QString> decode(const QByteArray &json);
};
