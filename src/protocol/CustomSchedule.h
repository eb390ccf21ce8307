#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>

// The player's own traffic day for one airport. Its JSON (fixed key order, compact) is both
// the stored form and the text the engine receives.
struct CustomSchedule
{
    QString id;     // a UUID text
    QString name;
    QString airport;
    QList<qint64> hourly;       // flights per hour, index 0 = 00:00
    double arrivalShare = 0.5;  // 0..1
    QMap<QString, double> mix;  // factor per fleet group; absent = 1
    double scale = 1.0;

    bool operator==(const CustomSchedule &) const = default;

    // {"id","name","airport","hourly","arrivalShare","mix","scale"} in that order; "{}" when
    // a number is not finite.
    QString json() const;
    // The stored list: a JSON array of the objects above, in list order; empty when one of
    // them can't be written (so a store keeps its previous list rather than one that won't read).
    static QByteArray listJson(const QList<CustomSchedule> &schedules);

    static std::expected<CustomSchedule, QString> decode(const QByteArray &json);
    // One bad element fails the whole list.
    static std::expected<QList<CustomSchedule>, QString> decodeList(const QByteArray &json);
};
