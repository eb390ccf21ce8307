#pragma once

#include "protocol/OpenPosition.h"
#include "protocol/PositionGroup.h"
#include "protocol/SeatKind.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The static airspace catalogue: every sector the engine can open and the lobby's hints.
// Decoded strictly: a missing or mis-typed key anywhere fails the whole catalogue.
struct Catalog
{
    struct Center { QString id; QString name; QString covers; };
    struct Area { QString id; QString name; };
    struct Facility { QString id; QString name; QList<Area> areas; };
    struct SectorFacts
    {
        QString cat;                     // a SeatKind raw value
        std::optional<QString> area;     // id of an area of its facility
        std::optional<QString> facility; // id of its facility
        QStringList fields;              // airfields the sector covers
        std::optional<QString> role;     // carried, never read here
    };
    struct Priority { QStringList ground; QStringList tower; }; // position ids

    Center center;
    QList<Facility> facilities;
    QMap<QString, SectorFacts> sectors;
    Priority priority;
    QString featured; // the position the lobby marks as the place to start

    static std::expected<Catalog, QString> decode(const QByteArray &json);
    static std::expected<Catalog, QString> fromJson(const QJsonValue &value);

    // Kind of the position's first sector; approach when unknown.
    SeatKind seatKind(const OpenPosition &position) const;
    // Airfields of all the position's sectors, first occurrence kept.
    QStringList fields(const OpenPosition &position) const;
    // The lobby's facility groups for one kind, from the positions in session order.
    QList<PositionGroup> positionGroups(SeatKind kind, const QList<OpenPosition> &positions) const;

    // The catalogue facts of the position's first sector, if the catalogue holds it.
    const SectorFacts *firstSector(const OpenPosition &position) const;
};
