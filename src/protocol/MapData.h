#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

// The radar map as the core's "mapData" answers it. Every key is required except a sector's
// `airportIcao` and `labelAt`; one missing key or wrong type rejects the whole map.
// Positions are [lat, lon] in degrees; short arrays are allowed (the projection falls back).
struct MapData
{
    struct Airport
    {
        QString icao;
        QString name;
        QList<double> pos;
        double elevFt = 0;
        double magvar = 0; // east positive: magnetic = true - magvar
    };
    struct Runway
    {
        QString icao;
        QString ident;
        QList<double> threshold;
        double hdgTrue = 0;
        double lengthFt = 0;
    };
    struct Ring
    {
        QString name;
        QString cls; // "B" is class B; anything else is class C or D
        double floorFt = 0;
        double ceilingFt = 0;
        QList<QList<double>> pts;
    };
    struct Fix
    {
        QString name;
        QList<double> pos;
    };
    struct Shape
    {
        double floorFt = 0;
        double ceilingFt = 0;
        QList<QList<double>> pts;
    };
    struct Sector
    {
        QString id;
        QString label;
        QString freq;
        QString kind;
        std::optional<QString> airportIcao;
        std::optional<QList<double>> labelAt;
        QList<Shape> shapes;
    };

    QList<Airport> airports;
    QList<Runway> runways;
    QList<Ring> rings;
    QList<Fix> fixes;
    QList<Sector> sectors;

    // Strict decode of the answer's JSON text. The error is a user-facing description
    // (the caller prefixes it, e.g. "Map didn't load: ").
    static std::expected<MapData, QString> fromJson(const QByteArray &json);
};
