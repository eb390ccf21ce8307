#pragma once

#include "protocol/AircraftState.h"
#include "protocol/ScopeAlerts.h"

#include <QSet>
#include <QString>

#include <optional>

class EngineSession;

// One strip of the traffic panel: an aircraft, what the player has to do about it now (its
// need), or else what it is doing.
struct TrafficItem
{
    struct Need
    {
        bool bad = false; // red when set, amber otherwise
        QString text;
        friend bool operator==(const Need &, const Need &) = default;
    };

    // What the need is worked out from besides the aircraft itself.
    struct NeedInput
    {
        QString next; // short name of the next controller; may be empty
        std::optional<ScopeAlerts::Pair> conflict;
        bool msaw = false;
        bool checkedIn = false;
        // Approach and centre answer a check-in with "radar contact"; tower and ground answer
        // with the aircraft's next clearance.
        bool radarSeat = true;
    };

    AircraftState ac;
    std::optional<Need> need;
    bool finishing = false; // another controller finishes it by itself
    QString doing;          // the second line when there is no need
    bool coming = false;    // inbound, not yet the player's

    // The first that applies of: overdue hand-off, conflict now, conflict ahead, low altitude,
    // accepted hand-off, refused hand-off, hand-off due (on the ground: held short for the tower,
    // or offered to it), check-in, ready to push, ready to taxi.
    static std::optional<Need> needText(const AircraftState &ac, const NeedInput &input);
    // "Taxi to 25R", the SOP note, the procedure, or "To LAX"; empty when there is nothing.
    static QString doingText(const AircraftState &ac);
    // The strip's altitude: "080 ↑120" in hundreds of feet, the runway on the ground; "—" for a
    // height no aircraft could have.
    static QString altitudeText(const AircraftState &ac);
    // An aircraft about to reach the player's airspace: "Inbound in 13 nm · descending to
    // 8,000 · to KLAX", or "Pointed out by …" first when a neighbour pointed it out.
    static TrafficItem forInbound(const AircraftState &ac, const QSet<QString> &mine, const EngineSession &session);

    // A whole number of `value` rounded half away from zero; none when it isn't finite or
    // doesn't fit, so no absurd engine number reaches an integer cast.
    static std::optional<qint64> rounded(double value);
};
