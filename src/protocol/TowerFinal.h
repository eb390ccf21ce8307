#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

// The final-approach picture of one airfield: its runways and the arrivals and departures
// near it. Points are [latitude, longitude] in degrees as the core gave them (any length;
// the inset draws only a two-number point).
struct TowerFinal
{
    struct Runway
    {
        QString ident;
        QList<double> threshold;
        double hdgTrue = 0;
        double lengthNm = 0;
        friend bool operator==(const Runway &, const Runway &) = default;
    };
    struct Traffic
    {
        QString callsign;
        bool arrival = false;
        bool clearedToLand = false;
        double nmOut = 0;
        friend bool operator==(const Traffic &, const Traffic &) = default;
    };

    QString icao;
    QList<double> airport;
    QList<Runway> runways;
    QList<Traffic> traffic;

    friend bool operator==(const TowerFinal &, const TowerFinal &) = default;

    // Every member is required; one missing or mis-typed member fails the whole picture.
    static std::expected<TowerFinal, QString> decode(const QByteArray &json);
};
