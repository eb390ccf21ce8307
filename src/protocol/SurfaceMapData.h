#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

// One airport's surface layout as the core's "surfaceMap" answers it. Every key of every
// record is required. Positions are [lat, lon]; a polygon is a list of positions; a segment
// is [lat1, lon1, lat2, lon2]. Wrongly sized polygons and segments decode (the geometry skips them).
struct SurfaceMapData
{
    using Position = QList<double>;
    using Polygon = QList<Position>;

    struct Runway
    {
        QString ref;
        QStringList ends; // designators at end a, then end b
        Position a;
        Position b;
        double widthFt = 0;
    };
    struct HoldBar
    {
        Position at;
        Position toward;
    };
    struct Named
    {
        QString ref;
        Position at;
    };
    struct Label
    {
        QString name;
        QString tier; // "spine" marks a main taxiway
        Position at;
        bool primary = false;
    };

    QString icao;
    Position center;
    QList<Polygon> aprons;
    QList<Polygon> hangars;
    QList<Polygon> terminals;
    QList<QList<double>> taxiways;
    QList<QList<double>> taxilanes;
    QList<QList<double>> standLines;
    QList<Runway> runways;
    QList<HoldBar> holdBars;
    QList<Named> spots;
    QList<Named> stands;
    QList<Label> labels;

    static std::expected<SurfaceMapData, QString> fromJson(const QByteArray &json);
};
