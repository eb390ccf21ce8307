#pragma once

#include <QJsonObject>
#include <QString>

class StrictJson;

// One chart the core offers for the player's airfields; `id` is what the tick set holds.
struct ChartItem
{
    QString id;
    QString kind;
    QString icao;
    QString name;

    friend bool operator==(const ChartItem &, const ChartItem &) = default;

    // Every member is required.
    static ChartItem read(StrictJson &reader, const QJsonObject &o);
};

size_t qHash(const ChartItem &item, size_t seed = 0);
