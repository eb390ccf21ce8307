/*
 * Turns an aircraft's state into the short texts of a traffic strip. needText() gives the most
 * pressing thing to do, doingText() the activity to show otherwise, and altitudeText() the height
 * or runway; forInbound() builds a whole item for an aircraft still on its way. Engine numbers
 * that end up in those texts are checked for size before being cast, and one that fails drops out
 * of the text or becomes a dash.
 */
#include "panels/TrafficItem.h"

#include "engine/EngineSession.h"
#include "engine/LandlineNeighbours.h"
#include "instructions/InstructionRules.h"

#include <cmath>

namespace {

// Far past any real time, distance or height, and well inside what an integer holds.
constexpr double kLimit = 1e12;

QString nextName(const QString &next)
{
    return next.isEmpty() ? QStringLiteral("the next controller") : next;
}

} // namespace

std::optional<qint64> TrafficItem::rounded(double value)
{
    // NaN has to be caught by isfinite(), since it would pass the comparison with kLimit. The
    // limit itself keeps llround() within its range.
    if (!std::isfinite(value) || std::fabs(value) > kLimit)
        return std::nullopt;
    return qint64(std::llround(value));
}

// The tests run from most to least urgent and the first match returns, so their order is the
// priority; moving one changes which need hides another.
std::optional<TrafficItem::Need> TrafficItem::needText(const AircraftState &ac, const NeedInput &input)
{
    const QString next = nextName(input.next);
    if (ac.overdueSec > 0) {
        // The whole part of what is left of the minute, never below zero.
        const double left = std::max(0.0, 60.0 - ac.overdueSec);
        const qint64 n = std::isfinite(left) ? qint64(std::floor(left)) : 0;
        return Need{true, QStringLiteral("Hand off to %1 now — %2s").arg(next).arg(n)};
    }
    if (input.conflict) {
        const ScopeAlerts::Pair &pair = *input.conflict;
        const QString other = pair.a == ac.callsign ? pair.b : pair.a;
        // A pair without a time is a conflict already happening, hence the red need.
        if (!pair.inSec)
            return Need{true, QStringLiteral("Traffic %1 — separate them").arg(other)};
        // The countdown never reads below ten: 42.6 becomes 43s, while 4.2 becomes 10s. A time
        // that can't be rounded falls through to the wording without a number.
        if (const std::optional<qint64> s = rounded(*pair.inSec))
            return Need{false, QStringLiteral("Traffic %1 — conflict in %2s").arg(other).arg(std::max<qint64>(*s, 10))};
        return Need{false, QStringLiteral("Traffic %1 — conflict ahead").arg(other)};
    }
    if (input.msaw)
        return Need{true, QStringLiteral("Low altitude — below the MVA")};
    if (ac.handoffState == u"accepted")
        return Need{false, QStringLiteral("%1 has it — switch it over").arg(next)};
    if (ac.handoffState == u"rejected")
        return Need{true, QStringLiteral("%1 refused the handoff — keep it").arg(next)};
    // A non-empty phase marks an aircraft handled by the ground wording; one without a phase gets
    // the plain hand-off text further down.
    if (ac.handoffDue && !ac.phase.isEmpty()) {
        // On the ground only a departure stopped for the tower is due; its call asks for the
        // hand-off, so the status says that rather than "answer the call".
        const QString where = ac.phaseLabel.isEmpty() ? QStringLiteral("Ready for the tower") : ac.phaseLabel;
        if (ac.handoffState == u"offered")
            return Need{false, QStringLiteral("%1 — waiting for %2").arg(where, next)};
        return Need{false, QStringLiteral("%1 — hand off to %2").arg(where, next)};
    }
    if (ac.handoffDue)
        return Need{false, QStringLiteral("Hand off to %1").arg(next)};
    if (input.checkedIn)
        return Need{false, input.radarSeat ? QStringLiteral("Checked in — radar contact") : QStringLiteral("Checked in — answer the call")};
    if (ac.stopReason == u"ready to push")
        return Need{false, QStringLiteral("Ready to push")};
    if (ac.stopReason == u"ready to taxi")
        return Need{false, QStringLiteral("Ready to taxi")};
    return std::nullopt;
}

// Texts are tried from the most specific to the destination, and an empty one passes to the next.
// A phase without a label therefore still reaches the SOP note, but never the approach text.
QString TrafficItem::doingText(const AircraftState &ac)
{
    if (!ac.phase.isEmpty() && !ac.phaseLabel.isEmpty())
        return ac.phaseLabel.left(1).toUpper() + ac.phaseLabel.mid(1);
    // An approach clearance outranks the arrival it came in on: on the final the engine's label
    // ("ILS 24R", "…, cleared to land"), before it the runway it is cleared for.
    if (ac.phase.isEmpty() && !ac.approachRunway.isEmpty()) {
        if (ac.phaseLabel.contains(ac.approachRunway))
            return ac.phaseLabel;
        return QStringLiteral("Cleared approach ") + ac.approachRunway;
    }
    if (!ac.sopNote.isEmpty())
        return ac.sopNote;
    if (!ac.procedureLabel.isEmpty())
        return ac.procedureLabel;
    // Only a leading K is cut: KLAX reads "To LAX", while CYVR stays whole.
    const QString to = ac.destination.startsWith(u'K') ? ac.destination.mid(1) : ac.destination;
    return to.isEmpty() ? QString() : QStringLiteral("To ") + to;
}

QString TrafficItem::altitudeText(const AircraftState &ac)
{
    if (!ac.phase.isEmpty())
        return ac.runway;
    // Past the highest flight level, or a number that isn't one, is no altitude at all.
    const auto hundreds = [](double feet) -> std::optional<qint64> {
        const std::optional<qint64> h = rounded(feet / 100);
        // The bound applies after rounding: 99,949 ft gives 999 and is shown, 99,950 ft gives 1000
        // and is refused.
        return h && std::llabs(*h) < 1000 ? h : std::nullopt;
    };
    const std::optional<qint64> now = hundreds(ac.altFt);
    if (!now)
        return QStringLiteral("—");
    QString text = QString::asprintf("%03lld", qlonglong(*now));
    const double off = ac.assignedAltFt - ac.altFt;
    // Within 150 ft the aircraft counts as level: at 8,000 ft assigned 12,000 it reads "080 ↑120",
    // assigned 8,100 just "080". An assigned height out of range leaves the current one alone.
    if (ac.assignedAltFt > 0 && std::fabs(off) > 150) {
        if (const std::optional<qint64> assigned = hundreds(ac.assignedAltFt))
            text += QString::asprintf(" %s%03lld", off > 0 ? "↑" : "↓", qlonglong(*assigned));
    }
    return text;
}

TrafficItem TrafficItem::forInbound(const AircraftState &ac, const QSet<QString> &mine, const EngineSession &session)
{
    QStringList lines;
    // A point-out replaces the distance line. Otherwise anything under 1 nm, negatives included,
    // is "now", and a NaN distance fails that test and rounding too, ending as plain "Inbound".
    if (mine.contains(ac.pointOutTo)) {
        lines.append(QStringLiteral("Pointed out by ") + abbreviateFacilityName(session.labelForSector(ac.ownerSectorId)));
    } else if (ac.nextInNm < 1) {
        lines.append(QStringLiteral("Inbound now"));
    } else if (const std::optional<qint64> nm = rounded(ac.nextInNm)) {
        lines.append(QStringLiteral("Inbound in %1 nm").arg(*nm));
    } else {
        lines.append(QStringLiteral("Inbound"));
    }
    if (ac.assignedAltFt > 0 && std::fabs(ac.assignedAltFt - ac.altFt) > 200) {
        // Rounded to whole hundreds before labelling, so an assigned 8,049 ft is announced as
        // 8,000.
        if (const std::optional<qint64> hundreds = rounded(ac.assignedAltFt / 100)) {
            lines.append(QStringLiteral("%1 to %2")
                             .arg(ac.assignedAltFt > ac.altFt ? QStringLiteral("climbing") : QStringLiteral("descending"),
                                  InstructionRules::altitudeLabel(*hundreds * 100)));
        }
    }
    if (!ac.destination.isEmpty())
        lines.append(QStringLiteral("to ") + ac.destination);
    // The need stays unset, so the joined text in doing is what the strip has to say.
    TrafficItem item;
    item.ac = ac;
    item.coming = true;
    item.doing = lines.join(QStringLiteral(" · "));
    return item;
}
