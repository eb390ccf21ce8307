#pragma once

#include "protocol/AircraftState.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

class EngineSession;

// The small rules the command line, the dock, the scope keys and the aircraft menus share:
// who may be instructed now, how an altitude reads, which aircraft a typed word names,
// where an aircraft goes next, and how instruction dictionaries are staged and read back.
struct InstructionRules
{
    // One staged move: the instruction's "kind" and the whole dictionary as sorted-key JSON.
    struct Staged
    {
        QString kind;
        QString json;
        friend bool operator==(const Staged &a, const Staged &b) { return a.json == b.json; }
    };

    // Where an aircraft is handed or goes next, as the dock labels it.
    struct SectorLabel
    {
        QString name;
        QString freq;
        friend bool operator==(const SectorLabel &, const SectorLabel &) = default;
    };

    // The player may instruct the aircraft now: it is the player's, no relieved controller is
    // still finishing it, and the relief briefing is over.
    static bool canInstruct(const EngineSession &session, const AircraftState &aircraft);

    // A hand-off of the aircraft waits for the player's answer.
    static bool offeredToMe(const EngineSession &session, const AircraftState &aircraft);

    // A hand-off can go to the next sector at once: there is one, and no hand-off was accepted.
    static bool handsOffToNext(const AircraftState &aircraft);

    // "11,000" below 18,000 ft (the user's locale), "FL180" from there up.
    static QString altitudeLabel(qint64 feet);

    // The aircraft of the current snapshot a typed word names, or none: exact callsign first,
    // then a unique partial match among the player's own and offered aircraft, then among all.
    // Aircraft on the ground are named only at ground and tower seats.
    static std::optional<AircraftState> resolveCallsign(const QString &word, const EngineSession &session);

    static std::optional<SectorLabel> sectorLabel(const EngineSession &session, const AircraftState &aircraft);
    // "arrival" or "departure" for a checked-in aircraft, else none.
    static std::optional<QString> flowOf(const EngineSession &session, const AircraftState &aircraft);
    // flowOf, while the aircraft can be instructed.
    static std::optional<QString> waitingFlow(const EngineSession &session, const AircraftState &aircraft);

    // The group in which only one staged move may stand: "nav", "alt", "spd", "app",
    // "handoff", or the kind itself.
    static QString moveGroup(const QString &kind);

    static Staged makeStaged(const QJsonObject &instruction);
    // The text as a JSON object; an empty object for anything else.
    static QJsonObject parseJSONObject(const QString &text);
    // The text's top-level array or object; none when it does not parse.
    static std::optional<QJsonValue> parseJSONValue(const QString &text);
};
