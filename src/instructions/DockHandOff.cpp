/*
 * Turns the session and one aircraft's state into the texts, colours and actions of the ownership,
 * hand-off and release controls, and sends the answer to an offer or a claim of the position. The
 * describing functions change nothing and keep nothing between calls, so they can be run again at
 * each refresh. They test their cases in order and the first match wins, which makes the order of
 * the tests part of the rules.
 */
#include "instructions/DockHandOff.h"

#include "engine/EngineSession.h"
#include "instructions/InstructionRules.h"
#include "protocol/ClientMessage.h"
#include "theme/ScopeTheme.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Whole numbers of engine values beyond this are not drawn as numbers.
constexpr double kAbsurd = 1e12;

} // namespace

// The range test comes before the cast, since converting NaN, infinity or a value too large for a
// long long is undefined. 7.5 gives 8, -2.5 gives -3, and 1e12 or more gives a dash.
QString DockHandOff::roundedMiles(double nm)
{
    if (!std::isfinite(nm) || std::fabs(nm) >= kAbsurd)
        return u"—"_s;
    return QString::asprintf("%lld", static_cast<long long>(std::round(nm)));
}

QString DockHandOff::overdueSuffix(double overdueSec)
{
    // Written as a negation so that NaN also counts as not overdue.
    if (!(overdueSec > 0))
        return {};
    // An overdue time of 18.5 s leaves 41.5, shown as 41s; from 60 s on it stays at 0s.
    const double left = 60.0 - overdueSec;
    const qint64 n = left > 0 ? qint64(std::trunc(left)) : 0;
    return u" · "_s + QString::number(n) + u's';
}

QString DockHandOff::noAnswerText(const QString &callsign)
{
    return u"No answer from the server on "_s + callsign + u" — it may be busy or restarting. Click Accept again."_s;
}

// The relief comes first: while it runs, each aircraft of the player's gets the same text and
// action, whatever its own state. Own aircraft without a relief or an inheritor fall through to
// the closing sentence with no action.
DockHandOff::Ownership DockHandOff::ownership(const EngineSession &session, const AircraftState &a)
{
    const bool mine = session.isMine(a);
    // The comparison is strict, so the relief is over at the very second it runs until.
    if (mine && session.reliefUntilSec() > session.worldTimeSec())
        return {relievedText, Action::haveThePosition};
    if (mine && !a.inheritedBy.isEmpty()) {
        const QString who = a.inheritedBy == "kestrel"_L1 ? u"Kestrel"_s : u"The computer"_s;
        return {who + u" is finishing it — it hands "_s + a.callsign + u" on as it leaves your airspace."_s,
                Action::takeThisOne};
    }
    const QString owner = a.ownerSectorId.isEmpty() ? QString() : session.labelForSector(a.ownerSectorId);
    const QStringList &held = session.mySectorIds();
    // The offer must name one of the sectors the player holds; an offer to someone else falls
    // through to the plain sentence.
    if (!mine && a.handoffState == "offered"_L1 && held.contains(a.handoffTo)) {
        return {owner + u" is handing "_s + a.callsign + u" off to you — "_s + roundedMiles(a.nextInNm)
                    + u" nm from your airspace."_s,
                Action::acceptOrReject};
    }
    // A point-out outranks an approaching aircraft when both apply. With 7.6 nm to go the result
    // reads "Coming to you in about 8 nm — worked by", then the owner.
    QString prefix;
    if (!a.pointOutTo.isEmpty() && held.contains(a.pointOutTo))
        prefix = u"Pointed out to you: in your airspace, staying with its own controller — "_s;
    else if (!a.nextSectorId.isEmpty() && held.contains(a.nextSectorId))
        prefix = u"Coming to you in about "_s + roundedMiles(a.nextInNm) + u" nm — "_s;
    // A sentence of its own when nothing leads into it.
    return {prefix + (prefix.isEmpty() ? u"Worked by "_s : u"worked by "_s)
                + (a.ownerSectorId.isEmpty() ? u"another position"_s : owner) + u'.',
            Action::none};
}

std::optional<DockHandOff::Control> DockHandOff::control(const EngineSession &session, const AircraftState &a)
{
    const auto target = InstructionRules::sectorLabel(session, a);
    if (!target)
        return std::nullopt;
    // The accepted and offered states return before the suffix is made, so a countdown shows only
    // while the hand-off still has to be started or repeated.
    if (a.handoffState == "accepted"_L1)
        return Control{false, u"✓ Contact "_s + target->name + u' ' + target->freq, ScopeTheme::good};
    if (a.handoffState == "offered"_L1)
        return Control{true, u"Waiting for "_s + target->name + u'…', ScopeTheme::textMuted};
    const QString suffix = overdueSuffix(a.overdueSec);
    if (a.handoffState == "rejected"_L1)
        return Control{false, u"✗ Rejected — hand off again → "_s + target->name + suffix, ScopeTheme::danger};
    // Overdue outranks due, and a hand-off that is neither stays dim.
    QColor colour = ScopeTheme::textDim;
    if (a.overdueSec > 0)
        colour = ScopeTheme::danger;
    // A check-in is answered first in the air; on the ground the hand-off is the answer.
    else if (a.handoffDue && (!a.phase.isEmpty() || !InstructionRules::waitingFlow(session, a)))
        colour = ScopeTheme::warning;
    return Control{false, u"Hand off → "_s + target->name + suffix, colour};
}

// A state that matches none of the tests, the empty one included, is treated as not yet requested
// and can be pressed.
DockHandOff::Release DockHandOff::release(const EngineSession &session, const AircraftState &a)
{
    const QString to = a.releaseTo.isEmpty() ? u"Departure"_s : session.labelForSector(a.releaseTo);
    if (a.releaseState == "released"_L1)
        return {u"✓ Released · "_s + to, ScopeTheme::good, false};
    if (a.releaseState == "requested"_L1)
        return {u"Release requested — waiting on "_s + to + u'…', ScopeTheme::warning, false};
    if (a.releaseState == "unable"_L1)
        return {u"✗ Unable — request release again"_s, ScopeTheme::danger, true};
    return {u"Request release"_s, ScopeTheme::text, true};
}

bool DockHandOff::releaseNeeded(const EngineSession &session, const AircraftState &a)
{
    const auto seat = session.seatField();
    if (!seat || seat->second != SeatKind::tower)
        return false;
    if (a.phase.isEmpty() || a.phase == "takeoff"_L1)
        return false;
    // For a tower at A, a flight from A to B needs a release, one from B to A does not, and a
    // pattern from A to A does.
    return a.destination != seat->first || a.origin == a.destination;
}

// Looks the aircraft up again by id, because the offer may have ended since it was shown. True
// means the answer was passed on for sending, not that the server agreed to it.
bool DockHandOff::answerOffer(EngineSession &session, const QString &aircraftId, bool accept)
{
    for (const AircraftState &a : session.aircraft()) {
        if (a.id != aircraftId)
            continue;
        if (!InstructionRules::offeredToMe(session, a))
            return false;
        // The list is searched by id, but the message names the aircraft by its callsign.
        session.sendCoordinate(QJsonObject{{accept ? u"acceptHandoff"_s : u"rejectHandoff"_s, a.callsign}});
        return true;
    }
    return false;
}

void DockHandOff::haveThePosition(EngineSession &session)
{
    const auto position = session.myPosition();
    if (!position)
        return;
    // The claim is recorded in the session before the message goes out.
    session.setLastClaim(position->id);
    session.send(ClientMessage::claim(position->id));
}
