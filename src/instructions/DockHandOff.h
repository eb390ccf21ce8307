#pragma once

#include "protocol/AircraftState.h"

#include <QColor>
#include <QString>

#include <optional>

class EngineSession;

// What the dock's hand-off, take-over and release controls show for one aircraft, as plain
// values the views draw and the tests read.
struct DockHandOff
{
    // The one action the ownership row offers.
    enum class Action { none, haveThePosition, takeThisOne, acceptOrReject };

    struct Ownership
    {
        QString text;
        Action action = Action::none;
        friend bool operator==(const Ownership &, const Ownership &) = default;
    };

    // The hand-off control: a status button, or while the offer is pending a text and Recall.
    struct Control
    {
        bool pending = false;
        QString text;
        QColor colour;
        friend bool operator==(const Control &, const Control &) = default;
    };

    // The release control: one status button; only some states can be pressed.
    struct Release
    {
        QString text;
        QColor colour;
        bool presses = false;
        friend bool operator==(const Release &, const Release &) = default;
    };

    static Ownership ownership(const EngineSession &session, const AircraftState &aircraft);
    // Nothing while no controller is named to take the aircraft: a bare "Hand off" would go nowhere.
    static std::optional<Control> control(const EngineSession &session, const AircraftState &aircraft);
    static Release release(const EngineSession &session, const AircraftState &aircraft);

    // A tower seat that still has to ask for the departure's release: the aircraft is on the
    // surface before its take-off roll, and it leaves the seat's field (or flies a pattern).
    static bool releaseNeeded(const EngineSession &session, const AircraftState &aircraft);

    // " · 42s" once the hand-off is overdue, counting the minute down to 0; else empty.
    static QString overdueSuffix(double overdueSec);
    // The distance to the player's airspace in whole miles, halves away from zero.
    static QString roundedMiles(double nm);

    // Accepts (or rejects) the hand-off of aircraft `aircraftId` while it is still offered to
    // the player; false when it no longer is.
    static bool answerOffer(EngineSession &session, const QString &aircraftId, bool accept);

    // Claims the held position again, which ends the relief at once; nothing without one.
    static void haveThePosition(EngineSession &session);

    static inline const QString relievedText = QStringLiteral(
        "On the position you're taking over — the controller you're relieving finishes it; you work what checks in after.");
    static inline const QString briefingRefusal = QStringLiteral("You're still taking the briefing.");
    static QString noAnswerText(const QString &callsign);
};
