#pragma once

#include "protocol/AircraftState.h"
#include "scope/ScopeMenuHost.h"
#include "scope/SidePanel.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class EngineSession;
class ScopeSettings;

// The menu-bar state of one scope window: flags and titles read when the menus are shown,
// and the actions they call. Built anew from the session and the window's scope whenever the
// menus need it; the actions hold the aircraft they act on by id and look it up again when
// they run, so an aircraft gone since does nothing.
struct ScopeMenu
{
    std::optional<QString> selected;
    bool canAccept = false;
    bool canHandOff = false;
    QString handOffTitle = QStringLiteral("Hand Off");
    bool canTake = false;
    // The aircraft "Accept Handoff" and "Reject Handoff" answer for, and their titles. The
    // titles name its callsign whenever it is not the selected aircraft.
    std::optional<QString> acceptId;
    QString acceptTitle = QStringLiteral("Accept Handoff");
    QString rejectTitle = QStringLiteral("Reject Handoff");

    std::function<void()> accept;
    std::function<void()> reject;
    std::function<void()> handOff;
    std::function<void()> take;
    std::function<void(bool backward)> walk;
    std::function<void()> deselect;
    std::function<void(double factor)> zoom;
    std::function<void()> reset;
    std::function<void(bool wide)> setWide;
    bool wide = false;
    QPointer<ScopeSettings> settings;
    bool trafficOpen = false;
    std::function<void()> toggleTraffic;
    std::optional<SidePanel> side;
    std::function<void(SidePanel)> toggleSide;
    std::function<void()> giveBack;
    bool relieving = false;
    std::function<void()> haveIt;

    // The menu state of a scope window; `session` and the host's objects must outlive the
    // actions (they check for a session gone since).
    static ScopeMenu build(EngineSession &session, const ScopeMenuHost &host);

    // ---- Rules shared with the aircraft's right-click menu ----------------------------------
    // The aircraft "Accept Handoff" answers for: the selected aircraft when its hand-off is
    // offered to the player, else the first offer waiting for the player in the order of
    // `trafficOrder` (the traffic list's ids); offers the list doesn't show come after it, in
    // the order of the session's aircraft.
    static std::optional<AircraftState> acceptTarget(const EngineSession &session,
                                                     const std::optional<QString> &selectedId,
                                                     const QStringList &trafficOrder = {});
    // "Hand Off to <next>", "Handoff Offered to <next>", "Contact <next>" or "Hand Off".
    static QString handOffTitleFor(const EngineSession &session, const AircraftState &aircraft);
    // Hands the aircraft to its next controller: nothing while the offer is pending; the
    // typed "ho" as the core reads it when there is no next sector or the offer was accepted.
    static void handOffAircraft(EngineSession &session, const AircraftState &aircraft);
    // The id selected by walking the traffic list one step from `selected`; none when the
    // list is empty.
    static std::optional<QString> walkFrom(const QStringList &ids, const std::optional<QString> &selected,
                                           bool backward);
    static std::optional<AircraftState> aircraftWithId(const EngineSession &session, const QString &id);
    // The player's aircraft that the relieved controller still finishes ("Take This One").
    static bool takeable(const EngineSession &session, const AircraftState &aircraft);
    // Takes the aircraft over while that still applies; its answer.
    static bool takeOver(EngineSession &session, const QString &aircraftId);
    // Gives the held position back (the `release` message); nothing without one.
    static void releasePosition(EngineSession &session);
};
