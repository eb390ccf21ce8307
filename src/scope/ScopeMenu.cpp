/*
 * Reads the session and the host once to fill a menu's flags and titles, and pairs them with
 * closures that carry the choices out later. The session actions capture a guarded pointer and an
 * aircraft id, then look the aircraft up again when they run, because the menu may outlast what it
 * was built from. The static functions decide which offer is answered, what a hand-off is called
 * and whether a take-over applies. `build` uses them for the flags, and several closures use them
 * again to act. The two panel toggles instead flip the state captured at build time, so they need
 * a fresh build after each use.
 */
#include "scope/ScopeMenu.h"

#include "engine/MissionController.h"

#include "engine/EngineSession.h"
#include "instructions/DockHandOff.h"
#include "instructions/InstructionRules.h"
#include "protocol/ClientMessage.h"
#include "radar/ScopeSettings.h"

#include <QJsonObject>

#include <algorithm>

namespace {

const QString kOffered = QStringLiteral("offered");
const QString kAccepted = QStringLiteral("accepted");

// R is deduced from both the function and the fallback, so the fallback has to be written in the
// exact return type. A bare `std::nullopt` would not compile here.
template<typename R, typename... Args>
R callOr(const std::function<R(Args...)> &f, R fallback, Args... args)
{
    return f ? f(args...) : fallback;
}

} // namespace

std::optional<AircraftState> ScopeMenu::aircraftWithId(const EngineSession &session, const QString &id)
{
    for (const AircraftState &a : session.aircraft())
        if (a.id == id)
            return a;
    // The result is a copy, so it stays valid when the session's list changes, but it also goes
    // stale. Actions that run later therefore keep the id and call this again.
    return std::nullopt;
}

std::optional<AircraftState> ScopeMenu::acceptTarget(const EngineSession &session,
                                                     const std::optional<QString> &selectedId,
                                                     const QStringList &trafficOrder)
{
    if (selectedId) {
        // A selection that isn't offered to the player does not end the search; it falls through
        // to the other offers.
        if (auto selected = aircraftWithId(session, *selectedId); selected && InstructionRules::offeredToMe(session, *selected))
            return selected;
    }
    const QList<AircraftState> &all = session.aircraft();
    // With session aircraft A, B, C all offered and a traffic order of C, A, the answer is C. If
    // only B is offered, this loop finds nothing and the last one returns it. Listed ids that
    // match no aircraft are skipped.
    for (const QString &id : trafficOrder) {
        const auto it = std::find_if(all.cbegin(), all.cend(), [&id](const AircraftState &a) { return a.id == id; });
        if (it != all.cend() && InstructionRules::offeredToMe(session, *it))
            return *it;
    }
    for (const AircraftState &a : all)
        if (InstructionRules::offeredToMe(session, a))
            return a;
    return std::nullopt;
}

QString ScopeMenu::handOffTitleFor(const EngineSession &session, const AircraftState &aircraft)
{
    const auto label = InstructionRules::sectorLabel(session, aircraft);
    // A label with an empty name counts as unnamed. An accepted hand-off then reads "Contact Next
    // Controller", while one not yet offered reads just "Hand Off".
    const bool named = label && !label->name.isEmpty();
    const QString name = named ? label->name : QStringLiteral("Next Controller");
    if (aircraft.handoffState == kAccepted)
        return QStringLiteral("Contact ") + name;
    if (aircraft.handoffState == kOffered)
        return QStringLiteral("Handoff Offered to ") + name;
    return named ? QStringLiteral("Hand Off to ") + name : QStringLiteral("Hand Off");
}

void ScopeMenu::handOffAircraft(EngineSession &session, const AircraftState &aircraft)
{
    // Nobody named to take it: "contact next frequency" would go to nobody.
    if (!InstructionRules::sectorLabel(session, aircraft))
        return;
    // This branch returns even when nothing is sent, so a pending offer never falls through to the
    // typed command below.
    if (InstructionRules::handsOffToNext(aircraft)) {
        if (aircraft.handoffState != kOffered)
            session.handOff(aircraft);
        return;
    }
    // The callback may run after the caller's aircraft reference is gone, so it keeps only the id
    // and a guarded session pointer.
    const QString id = aircraft.id;
    QPointer<EngineSession> guard(&session);
    session.previewCommand(QStringLiteral("ho"), aircraft, [guard, id](EngineSession::Preview preview) {
        if (!guard || !preview || preview->isEmpty())
            return;
        // Sent for the aircraft as it is now; dropped when it left or can't be instructed any more.
        const auto now = aircraftWithId(*guard, id);
        if (now && InstructionRules::canInstruct(*guard, *now))
            guard->sendInstruction(*preview, *now);
    });
}

std::optional<QString> ScopeMenu::walkFrom(const QStringList &ids, const std::optional<QString> &selected, bool backward)
{
    const qsizetype n = ids.size();
    if (n == 0)
        return std::nullopt;
    // An id that isn't in the list is treated like no selection: the walk starts at the first
    // entry going forward and at the last going backward.
    const qsizetype i = selected ? ids.indexOf(*selected) : -1;
    if (i < 0)
        return ids.at(backward ? n - 1 : 0);
    // Adding n - 1 steps back without a negative remainder. With three ids, backward from index 0
    // gives (0 + 2) % 3 = 2, and forward from index 2 gives 3 % 3 = 0.
    return ids.at(backward ? (i + n - 1) % n : (i + 1) % n);
}

bool ScopeMenu::takeable(const EngineSession &session, const AircraftState &aircraft)
{
    return session.isMine(aircraft) && !aircraft.inheritedBy.isEmpty();
}

bool ScopeMenu::takeOver(EngineSession &session, const QString &aircraftId)
{
    // Checked again here because the menu's `canTake` dates from the last build. True means the
    // request was passed to the session, not that it was granted.
    const auto aircraft = aircraftWithId(session, aircraftId);
    if (!aircraft || !takeable(session, *aircraft))
        return false;
    session.sendCoordinate(QJsonObject{{QStringLiteral("takeAircraft"), aircraft->callsign}});
    return true;
}

void ScopeMenu::releasePosition(EngineSession &session)
{
    const auto position = session.myPosition();
    if (!position)
        return;
    // A mission flown at this position ends first, so the engine fills the sky again.
    session.missions().leaveWithSeat(true);
    session.send(ClientMessage::release(position->id));
}

ScopeMenu ScopeMenu::build(EngineSession &session, const ScopeMenuHost &host)
{
    ScopeMenu m;
    QPointer<EngineSession> guard(&session);
    m.selected = callOr(host.selectedId, std::optional<QString>());
    // `m.selected` keeps the id even when no such aircraft exists any more; the flags below depend
    // on this lookup instead.
    const std::optional<AircraftState> selected = m.selected ? aircraftWithId(session, *m.selected) : std::nullopt;

    if (const auto target = acceptTarget(session, m.selected, callOr(host.trafficIds, QStringList()))) {
        m.canAccept = true;
        m.acceptId = target->id;
        // With no selection this comparison is also unequal, so the titles name the callsign.
        // Otherwise the default titles stay.
        if (target->id != m.selected) {
            m.acceptTitle = QStringLiteral("Accept Handoff (%1)").arg(target->callsign);
            m.rejectTitle = QStringLiteral("Reject Handoff (%1)").arg(target->callsign);
        }
        const QString id = target->id;
        const auto select = host.setSelectedId;
        m.accept = [guard, id, select] {
            // The selection moves to the aircraft only once the offer was answered successfully.
            if (guard && DockHandOff::answerOffer(*guard, id, true) && select)
                select(id);
        };
        m.reject = [guard, id] {
            if (guard)
                DockHandOff::answerOffer(*guard, id, false);
        };
    } else {
        // Calling an empty `std::function` throws, so these do nothing instead.
        m.accept = [] {};
        m.reject = [] {};
    }

    if (selected) {
        // The label test matches the early return in `handOffAircraft`, which does nothing without
        // one.
        m.canHandOff = InstructionRules::canInstruct(session, *selected) && selected->handoffState != kOffered
            && InstructionRules::sectorLabel(session, *selected);
        m.handOffTitle = handOffTitleFor(session, *selected);
        m.canTake = takeable(session, *selected);
    }
    const std::optional<QString> selectedId = selected ? std::optional(selected->id) : std::nullopt;
    m.handOff = [guard, selectedId] {
        if (!guard || !selectedId)
            return;
        if (const auto now = aircraftWithId(*guard, *selectedId))
            handOffAircraft(*guard, *now);
    };
    m.take = [guard, selectedId] {
        if (guard && selectedId)
            takeOver(*guard, *selectedId);
    };

    // The whole host is copied so that each step reads the current list and selection. Repeated
    // steps from one menu state therefore keep moving.
    m.walk = [host](bool backward) {
        const auto next = walkFrom(callOr(host.trafficIds, QStringList()), callOr(host.selectedId, std::optional<QString>()),
                                   backward);
        if (next && host.setSelectedId)
            host.setSelectedId(next);
    };
    m.deselect = [select = host.setSelectedId] {
        if (select)
            select(std::nullopt);
    };
    m.zoom = [zoomBy = host.zoomBy](double factor) {
        if (zoomBy)
            zoomBy(factor);
    };

    m.settings = host.settings;
    QPointer<ScopeSettings> settings(host.settings);
    const auto frame = host.frameAirspace;
    m.setWide = [settings, frame](bool wide) {
        // The setting changes before the framing, so the camera is framed for the new view.
        if (settings)
            settings->setFocusView(!wide);
        if (frame)
            frame();
    };
    // Captures a copy of the function rather than `m`, which is a local that is returned from
    // here.
    m.reset = [setWide = m.setWide] { setWide(false); };
    m.wide = settings && !settings->focusView();

    const QSizeF size = callOr(host.viewSize, QSizeF());
    // A stored choice wins. Without one the shape of the view decides: 1200 by 800 opens the list,
    // 800 by 1200 closes it.
    m.trafficOpen = callOr(host.showTraffic, std::optional<bool>()).value_or(size.width() >= size.height());
    m.toggleTraffic = [store = host.setShowTraffic, open = m.trafficOpen] {
        if (store)
            store(!open);
    };
    m.side = callOr(host.side, std::optional<SidePanel>());
    m.toggleSide = [setSide = host.setSide, open = m.side](SidePanel panel) {
        // Choosing the panel that was open closes it; choosing another replaces it.
        if (setSide)
            setSide(open == panel ? std::nullopt : std::optional(panel));
    };

    m.giveBack = [guard] {
        if (guard)
            releasePosition(*guard);
    };
    m.relieving = session.reliefSecondsLeft() > 0;
    m.haveIt = [guard] {
        if (guard)
            DockHandOff::haveThePosition(*guard);
    };
    return m;
}
