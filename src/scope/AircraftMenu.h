#pragma once

#include "instructions/DockInfo.h"
#include "protocol/AircraftState.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class EngineSession;
struct MapGeometry;

// What the right-click menu of one aircraft offers, prepared while the pointer rests on it.
struct AircraftMenu
{
    QString id;
    QString title;             // "AAL1960 · B738 · KLAX → KLAS"
    bool offered = false;      // its hand-off waits for the player's answer
    bool finishing = false;    // the player's, still finished by the relieved controller
    bool mine = false;         // the player may instruct it now
    QList<DockInfo::Move> moves; // the engine's suggestions, hand-offs left out
    QString handOffTitle;
    bool handOffOffered = false; // offered to someone, whoever that is
    bool handOffNamed = false; // a controller is named to take it (else no hand-off item)
    QList<qint64> altitudes; // none until the engine's dock answer (its level band) is in
    // What an altitude or a vector adds to the line sent to an aircraft holding an approach
    // clearance (", approach clearance cancelled"); empty for any other.
    QString cancelsApproach;
    // On the ground nothing climbs, turns or slows: its menu offers the surface moves in place
    // of the altitudes, speeds and headings.
    bool onGround = false;
    struct GroundItem
    {
        QString title;
        QList<QJsonObject> instructions;
        friend bool operator==(const GroundItem &, const GroundItem &) = default;
    };
    // At a field seat, what the dock's surface line offers now (its moves read as the dock reads
    // them) and whether it has a hand-off; none at a radar seat or before the core has said.
    struct FieldLine
    {
        QList<GroundItem> items;
        bool handOff = false;
        friend bool operator==(const FieldLine &, const FieldLine &) = default;
    };
    std::optional<FieldLine> field;
    // The surface moves offered: the field line's, else holding and going on in place.
    QList<GroundItem> groundItems;
    bool handOffItem = false; // the menu has the hand-off item
    bool arriving = false;
    QList<DockInfo::Approach> approaches;
    bool canClimbVia = false;
    // The dock information it was built with, so the menu can be laid out again from the
    // aircraft as it is when the menu opens.
    std::optional<DockInfo> info;

    static constexpr int kSpeeds[] = {160, 180, 190, 210, 230, 250, 280};
    static constexpr int kTurn = 20;

    static AircraftMenu build(const EngineSession &session, const AircraftState &aircraft,
                              const std::optional<DockInfo> &info, const std::optional<FieldLine> &field = std::nullopt);

    // Nine altitudes a thousand feet apart around the aircraft's level: never below 2000 ft
    // and starting no higher than the seat's usual ceiling.
    static QList<qint64> altitudeChoices(const AircraftState &aircraft, bool enroute);
    // One of the player's sectors is an en-route sector.
    static bool worksEnroute(const EngineSession &session);

    // The magnetic heading, a multiple of 5 (360 for north), `turn` degrees from the aircraft's
    // present one; the variation is the map's nearest, none without a map. None when the
    // heading is not a number.
    static std::optional<qint64> turnedHeading(const AircraftState &aircraft, const MapGeometry *map, int turn);
};
