#pragma once

#include "engine/Profile.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>

// The whole career as profile.json holds it. Written indented with sorted keys, dates as
// "YYYY-MM-DDTHH:MM:SSZ", ids upper case, optional members left out; read strictly: a missing
// key, a wrong type, a fractional count or another date form fails the whole file.
struct CareerRecord
{
    qint64 version = 1;
    QString displayName;
    qint64 atcPoints = 0;
    qint64 shiftsWorked = 0;
    double secondsWorked = 0;
    Profile::Counts counts;
    QMap<QString, Profile::MissionRecord> missions;
    QList<Profile::Shift> recent; // newest first

    bool operator==(const CareerRecord &) const = default;

    // Empty when a number can't be written as JSON (so nothing half-written replaces the file).
    QByteArray toJson() const;
    static std::expected<CareerRecord, QString> decode(const QByteArray &json);

    // "2026-12-16T15:04:05Z".
    static QString dateText(const QDateTime &when);
    // Only that exact form, in UTC; anything else is none.
    static std::optional<QDateTime> dateFromText(const QString &text);
};
