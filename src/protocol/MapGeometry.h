#pragma once

#include "protocol/MapData.h"
#include "protocol/NMProjection.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The radar map on the NM plane, built once per map and never changed afterwards. The scope
// draws these paths through its camera transform every frame; nothing is re-projected.
struct MapGeometry
{
    struct Label
    {
        QString text;
        QPointF at;
        QString name; // the airport's full name; empty for sector and fix labels
    };
    struct SectorPath
    {
        QString id;
        QPainterPath path; // one closed subpath per shape, winding fill
        std::optional<Label> label;
    };
    struct MagVar
    {
        QPointF at;
        double east = 0;
    };

    NMProjection projection = NMProjection::radarMap();
    QList<SectorPath> sectors;
    QPainterPath classB;
    QPainterPath classCD;
    QPainterPath runways; // one open two-point subpath per runway
    QList<Label> airports;
    QList<Label> fixes;
    QList<MagVar> magvars;
    QHash<QString, double> magvarByField;
    // Each field's runway idents ("24R", "06L", "27"), in the map's order.
    QHash<QString, QStringList> runwayIdents;

    MapGeometry() = default;
    explicit MapGeometry(const MapData &data);

    // Degrees east of the airport nearest to `p`; the earlier airport wins a tie; 12 with none.
    double magvarNear(QPointF p) const;
    // The box around the outlines of those sectors; none when nothing with an outline matches.
    std::optional<QRectF> sectorBounds(const QSet<QString> &ids) const;
};
