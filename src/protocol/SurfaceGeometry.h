#pragma once

#include "protocol/NMProjection.h"
#include "protocol/SurfaceMapData.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

// An airport's surface layout on the radar map's NM plane, built once per load. Each of the
// six area and line kinds is one path, so the ground radar fills or strokes it in one call.
struct SurfaceGeometry
{
    struct Runway
    {
        QString ref;
        QStringList ends;
        QPointF a;
        QPointF b;
        double widthNm = 0;
    };
    struct HoldBar
    {
        QPointF at;
        QPointF toward;
    };
    struct Mark
    {
        QString text;
        QPointF at;
    };
    struct Label
    {
        QString name;
        bool spine = false;
        QPointF at;
        bool primary = false;
    };

    QString icao;
    QPointF center;
    QPainterPath aprons;
    QPainterPath hangars;
    QPainterPath terminals;
    QPainterPath taxiways;
    QPainterPath taxilanes;
    QPainterPath standLines;
    QList<Runway> runways;
    QList<HoldBar> holdBars;
    QList<Mark> spots;
    QList<Mark> stands;
    QList<Label> labels;
    // What the ground radar fits its camera to: taxiways, taxilanes and runway ends; the
    // 2 × 2 NM square around the centre when that box is missing or flat.
    QRectF bounds;

    SurfaceGeometry() = default;
    SurfaceGeometry(const SurfaceMapData &data, const NMProjection &projection);

    // Closed subpaths of the polygons with at least 3 points.
    static QPainterPath polygonsPath(const QList<SurfaceMapData::Polygon> &polygons,
                                     const NMProjection &projection);
    // Open two-point subpaths of the segments of exactly 4 numbers.
    static QPainterPath segmentsPath(const QList<QList<double>> &segments,
                                     const NMProjection &projection);
};
