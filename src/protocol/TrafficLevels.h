#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

// The traffic levels the core offers. Decoded strictly.
struct TrafficLevels
{
    struct Level
    {
        QString id;     // stored in the "trafficLevel" setting and sent to the engine
        QString label;  // short name for pickers
        QString detail; // one-sentence description
        bool operator==(const Level &) const = default;
    };

    QList<Level> levels;
    QString defaultLevel;

    bool operator==(const TrafficLevels &) const = default;

    // Light, Moderate and Real, default "real": held until the core's list arrives.
    static const TrafficLevels &builtIn();
    static std::expected<TrafficLevels, QString> decode(const QByteArray &json);
};
