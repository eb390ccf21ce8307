#pragma once

#include "engine/Messages.h"
#include "protocol/AircraftState.h"
#include "protocol/Catalog.h"
#include "protocol/MapGeometry.h"
#include "protocol/OpenPosition.h"
#include "protocol/SeatKind.h"
#include "protocol/SectorInfo.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// Shortens a facility or position label for narrow places ("San Diego Departure" → "SAN Dep").
QString abbreviateFacilityName(const QString &name);

// Whether a sector lies within 10 NM of the player's area: the area's outline stroked 20 NM
// wide (the band), tested against each sector's outline with the non-zero winding rule.
// The band is worked out once, on the first question, and every answer is remembered.
class SectorAdjacency
{
public:
    static constexpr double bandWidthNm = 20.0;

    SectorAdjacency(const MapGeometry *map, const QStringList &mySectorIds);
    bool operator()(const QString &sectorId) const;
    // Built for this map and these sectors of the player's.
    bool isFor(const MapGeometry *map, const QStringList &mySectorIds) const
    {
        return map == m_map && mySectorIds == m_mine;
    }

private:
    void build() const;

    const MapGeometry *m_map;
    QStringList m_mine;
    mutable bool m_built = false;
    mutable QPainterPath m_area;
    mutable QPainterPath m_band;
    mutable QRectF m_reach; // box around the band and the area
    mutable QHash<QString, const QPainterPath *> m_outlines;
    mutable QHash<QString, bool> m_answers;
};

// Who the player's landline neighbours are, read from the session's state at one moment:
// the message targets, the positions a typed line may name, sector owner codes.
struct LandlineNeighbours
{
    using SeatField = std::optional<std::pair<QString, SeatKind>>;

    // "arrival", "departure", "combined", "enroute".
    static const QSet<QString> &radarSectorKinds();

    const QStringList &mySectorIds;
    const QList<SectorInfo> &sectors;
    const QList<OpenPosition> &positions;
    const MapGeometry *map = nullptr;
    const Catalog *catalog = nullptr;
    SeatField seatField;
    std::function<bool(const AircraftState &)> isMine;
    std::function<QString(const QString &)> labelForSector;
    // A test built earlier for the same map and sectors; made afresh when absent.
    const SectorAdjacency *adjacency = nullptr;

    // Owner code of a sector's position: "CTR", "TWR", "GND" or the label's initials.
    QString facilityShort(const QString &sectorId) const;
    // At a ground or tower seat: the other tower and ground sectors of the player's airfield.
    QSet<QString> sameFieldSectors() const;
    // Those of them that are towers.
    QSet<QString> sameFieldTowers() const;
    SectorAdjacency adjacencyTest() const
    {
        return adjacency ? *adjacency : SectorAdjacency(map, mySectorIds);
    }
    // The neighbouring positions, those concerning the selected aircraft first.
    QList<Messages::Target> messageTargets(const std::optional<AircraftState> &selected) const;
    // {"id", "label", "short"} for every position a typed landline line may name.
    QList<QJsonObject> landlinePositions() const;
};
