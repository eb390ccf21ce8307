#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class StrictJson;

// One training mission of the engine's catalogue. The engine runs it; the program shows it.
struct Mission
{
    struct Goal
    {
        QString kind;
        qint64 count = 0;
        QString label;
        bool operator==(const Goal &) const = default;
    };
    struct Step
    {
        struct Until
        {
            QString kind;                   // "ack" ends on the player's Continue; the rest the engine checks
            std::optional<QString> command;
            bool operator==(const Until &) const = default;
            bool isAck() const { return kind == QLatin1String("ack"); }
        };
        QString id;
        QString title;
        QString text;
        std::optional<QString> example;
        std::optional<QString> hint;
        Until until;
        bool operator==(const Step &) const = default;
    };

    QString id;
    qint64 number = 0;
    QString title;
    QString summary;
    QString tier;
    QString position;
    QString positionLabel;
    qint64 timeLimitMin = 0;
    QList<Goal> goals;
    QStringList rubric;
    QList<Step> steps;
    QStringList nextStar;

    bool operator==(const Mission &) const = default;

    // One catalogue entry, strictly (every key required but a step's example, hint and command).
    static Mission read(StrictJson &reader, const QJsonObject &o);
};
