#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <expected>

// A position (the sectors one controller works) that can be taken.
struct OpenPosition
{
    QString id;
    QString label;
    QString freq;
    QStringList sectorIds;
    qint64 aircraftCount = 0;
    QString workedBy = QStringLiteral("computer"); // "computer", "human", "kestrel", "stand-in"

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<OpenPosition, QString> fromJson(const QJsonValue &value);
    static OpenPosition fromObject(const QJsonObject &o);
};
