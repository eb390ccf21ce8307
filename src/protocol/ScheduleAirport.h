#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

// One airport offered for custom schedules. Decoded strictly.
struct ScheduleAirport
{
    QString icao;
    QString name;
    QString airspaceClass;
    qint64 flightsPerDay = 0;

    bool operator==(const ScheduleAirport &) const = default;

    // The core's "scheduleAirports" answer: a JSON array; one bad element fails the list.
    static std::expected<QList<ScheduleAirport>, QString> decodeList(const QByteArray &json);
};
