#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>

// One sector of the airspace and who works it.
struct SectorInfo
{
    QString id;
    QString label;
    QString freq;
    QString kind; // "ground", "tower", "arrival", "departure", "combined", "enroute"
    qint64 aircraftCount = 0;
    QString workedBy = QStringLiteral("computer"); // "computer", "human", "kestrel", "stand-in"
    QString positionId;

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<SectorInfo, QString> fromJson(const QJsonValue &value);
    static SectorInfo fromObject(const QJsonObject &o);
};
