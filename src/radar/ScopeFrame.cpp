/*
 * Decides what one redraw shows of the traffic. makeTargets drops the aircraft that are not to be
 * seen, works out ownership, status, detail and priority for the rest, and sorts them; the colour,
 * tag, badge and prediction methods then read a finished Target. Targets point into `aircraft`, so
 * that list must stay unchanged while they are in use. The pulses depend on `now` alone, so a
 * frame with the same fields gives the same result.
 */
#include "radar/ScopeFrame.h"

#include "theme/ScopeTheme.h"
#include "radar/ScopePen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using ScopePen::withOpacity;

namespace {

// Half away from zero, held to a range that any printed field can take (NaN reads as 0).
qint64 rounded(double v)
{
    // Clamping alone would let NaN through, and converting NaN to an integer is undefined.
    if (!std::isfinite(v))
        return v > 0 ? 9'999'999 : (v < 0 ? -9'999'999 : 0);
    return qint64(std::round(std::clamp(v, -9'999'999.0, 9'999'999.0)));
}

// printf's "%0<width>d": zero-padded, the sign counting towards the width.
void appendPadded(QString &out, qint64 v, int width)
{
    // With width 3, -5 becomes "-05": the sign takes one place and leaves two for digits.
    if (v < 0) {
        out += u'-';
        --width;
        v = -v;
    }
    char digits[24];
    int n = 0;
    // The digits come out lowest first and are written backwards below; the do loop gives zero its
    // one digit.
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < width; ++i)
        out += u'0';
    while (n > 0)
        out += QLatin1Char(digits[--n]);
}

QString padded(qint64 v, int width)
{
    QString s;
    s.reserve(8);
    appendPadded(s, v, width);
    return s;
}

// The first match wins, so an own aircraft in conflict gets 1 rather than 3. A finishing aircraft
// stays at 3 even with a hand-off under way.
int priorityOf(const ScopeFrame::Target &t)
{
    const ScopeFrame::Status &s = t.status;
    if (s.selected)
        return 0;
    if (s.alerting())
        return 1;
    if (t.mine && s.handoff)
        return 2;
    if (t.mine || t.finishing)
        return 3;
    if (s.offeredFrom || s.pointOutFrom)
        return 4;
    if (s.inboundNm)
        return 5;
    return 6;
}

// abs(sin(now · 3.8)) · 0.55 + 0.45: the pulse of an offered hand-off.
double offerPulse(double now)
{
    // Runs between 0.45 and 1, and repeats about every 0.83 seconds because abs folds both halves
    // of the sine together.
    return std::abs(std::sin(now * 3.8)) * 0.55 + 0.45;
}

const QString kAuto = QStringLiteral(" AUTO");
const QString kConflict = QStringLiteral("  CA");
const QString kLowAltitude = QStringLiteral("  LA");

} // namespace

bool ScopeFrame::owned(const AircraftState &ac) const
{
    // With vfrTraffic off, a VFR aircraft in the player's own sector is not owned and is treated
    // like a neighbour's traffic.
    return mySectors.contains(ac.ownerSectorId) && (vfrTraffic || ac.flightRules != QLatin1String("VFR"));
}

bool ScopeFrame::inFocus(QPointF nm) const
{
    if (!focus)
        return true;
    if (focus->ring) {
        const QPointF d = nm - focus->ring->center;
        // The ring can only narrow the focus: with a radius of 40 NM, a point 51 NM out fails even
        // if it lies in the area.
        if (std::hypot(d.x(), d.y()) > focus->ring->radius + 10)
            return false;
    }
    // The margin is only a band along the edges, so the middle of a large sector is found through
    // the area.
    return focus->area.contains(nm) || focus->margin.contains(nm);
}

void ScopeFrame::makeTargets(const QTransform &transform, const QRectF &cull, QList<Target> &out) const
{
    out.clear();
    QSet<QString> msawSet;
    if (!alerts.msaw.isEmpty())
        msawSet = QSet<QString>(alerts.msaw.cbegin(), alerts.msaw.cend());

    for (qsizetype i = 0; i < aircraft.size(); ++i) {
        const AircraftState &ac = aircraft[i];
        if (!ac.phase.isEmpty())
            continue;
        const LatLon shownAt = shown ? shown(ac) : LatLon{ac.lat, ac.lon};
        const QPointF nm = map.projection.point(shownAt.lat, shownAt.lon);
        const QPointF at = transform.map(nm);
        // This comes before the status work, so an aircraft outside the cull gets no target even
        // when it is selected or alerting.
        if (!cull.contains(at))
            continue;

        Target t;
        t.ac = &ac;
        t.at = at;
        t.nm = nm;
        // The place in `aircraft`, not in `out`: skipped aircraft leave gaps, and targetOrder
        // needs only the order.
        t.index = int(i);
        const bool isOwned = owned(ac);
        // An owned aircraft is either mine or finishing, never both; inheritedBy decides which.
        t.mine = isOwned && ac.inheritedBy.isEmpty();
        t.finishing = isOwned && !ac.inheritedBy.isEmpty();

        Status &s = t.status;
        s.selected = selectedId && *selectedId == ac.id;
        if (!alerts.conflicts.isEmpty()) {
            if (const auto pair = alerts.soonestConflict(ac.callsign)) {
                // A pair without a time is a conflict now, one with a time is still to come, so at
                // most one of the two flags is set.
                s.conflictNow = !pair->inSec.has_value();
                s.conflictSoon = pair->inSec.has_value();
            }
        }
        const bool inMsaw = !msawSet.isEmpty() && msawSet.contains(ac.callsign);
        if (isOwned) {
            s.msaw = inMsaw;
            // Being due, being overdue or having any hand-off state is enough. Until a receiver is
            // set, the code shown is that of the next sector.
            if (ac.handoffDue || ac.overdueSec > 0 || !ac.handoffState.isEmpty())
                s.handoff = codeOfSector(ac.handoffTo.isEmpty() ? ac.nextSectorId : ac.handoffTo);
            if (!ac.pointOutTo.isEmpty())
                s.pointedOutTo = codeOfSector(ac.pointOutTo);
            s.checkedIn = checkedIn.contains(ac.callsign);
        } else {
            // Outside the focus, a neighbour's low-altitude alert is dropped here so that it
            // cannot make the aircraft flagged and carry it past the focus cut below.
            s.msaw = inMsaw && inFocus(nm);
            if (ac.handoffState == QLatin1String("offered") && mySectors.contains(ac.handoffTo))
                s.offeredFrom = ownerNameOf(ac.ownerSectorId);
            if (mySectors.contains(ac.pointOutTo))
                s.pointOutFrom = ownerNameOf(ac.ownerSectorId);
            if (mySectors.contains(ac.nextSectorId))
                s.inboundNm = ac.nextInNm;
            // The focus cut: other sectors' traffic that asks nothing of the player goes.
            if (focus && !s.flagged() && !inFocus(nm))
                continue;
        }

        // Reasons for a full tag whatever the density. For other sectors' traffic, being inbound
        // counts only below 5 NM: 4.9 does, 5 does not.
        bool prominent = s.selected || s.alerting() || ac.ident || (hoveredId && *hoveredId == ac.id);
        if (isOwned)
            prominent = prominent || s.checkedIn || s.pointedOutTo || s.handoff;
        else
            prominent = prominent || s.offeredFrom || s.pointOutFrom || (s.inboundNm && *s.inboundNm < 5);

        if (density == TagDensity::Full || prominent)
            t.detail = TagDetail::Full;
        else if (density == TagDensity::Calm)
            t.detail = TagDetail::Brief;
        else
            t.detail = isOwned ? TagDetail::Min : TagDetail::Hidden;

        // Reads the ownership and status set above, so it has to come after them.
        t.priority = priorityOf(t);
        out.append(std::move(t));
    }
    // (priority, index) is a total order, so a plain sort is stable here. Sorting the targets in
    // place keeps the list's storage from frame to frame; GCC 12 takes the move of a target's
    // optional names through the sort's temporary for a read of an uninitialised value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    std::sort(out.begin(), out.end(), targetOrder);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

QList<ScopeFrame::Target> ScopeFrame::makeTargets(const QTransform &transform, const QRectF &cull) const
{
    QList<Target> out;
    makeTargets(transform, cull, out);
    return out;
}

// Alerts come before ownership, so a conflict looks the same on own and foreign traffic. Being
// selected does not change this colour; tagLines shows it on the callsign instead.
QColor ScopeFrame::targetColor(const Target &t) const
{
    const Status &s = t.status;
    if (s.conflictNow || s.msaw)
        return ScopeTheme::danger;
    if (s.conflictSoon)
        return ScopeTheme::warning;
    const QColor tint = style.tint();
    if (t.mine)
        return tint;
    if (t.finishing)
        return withOpacity(tint, 0.45);
    if (s.offeredFrom)
        return withOpacity(tint, offerPulse(now));
    if (s.pointOutFrom)
        return ScopeTheme::caution;
    if (s.inboundNm)
        return withOpacity(tint, 0.6);
    return ScopeTheme::slate;
}

double ScopeFrame::tagFontSize(const Target &t)
{
    // A finishing target without flags is plain too, so it gets the small size.
    return plain(t) ? 9.5 : 11;
}

QString ScopeFrame::dataLine(const AircraftState &ac)
{
    QString s;
    s.reserve(12);
    appendPadded(s, rounded(ac.altFt / 100), 3);
    // Within 150 ft the aircraft counts as level: 11,900 ft cleared to 12,000 at 250 knots reads
    // "119 25", without an arrow.
    if (ac.assignedAltFt > 0 && std::abs(ac.assignedAltFt - ac.altFt) > 150) {
        s += ac.assignedAltFt > ac.altFt ? u'↑' : u'↓';
        appendPadded(s, rounded(ac.assignedAltFt / 100), 3);
    }
    s += u' ';
    appendPadded(s, rounded(ac.iasKts / 10), 2);
    return s;
}

// Builds up to four lines: callsign with alerts, altitude data, then for full tags a context line
// and a coordination note. A hidden tag leaves `out` empty.
void ScopeFrame::tagLines(const Target &t, TagLines &out) const
{
    out.clear();
    if (t.detail == TagDetail::Hidden)
        return;
    const AircraftState &ac = *t.ac;
    const Status &s = t.status;
    const double S = tagFontSize(t);
    const QColor C = targetColor(t);

    QColor callsignColor = C;
    // These colours touch only the callsign; the data keeps the target's colour. Overdue outranks
    // due, and both outrank the selection.
    if (t.mine && ac.overdueSec > 0)
        callsignColor = ScopeTheme::danger;
    else if (t.mine && ac.handoffDue)
        callsignColor = ScopeTheme::warning;
    else if (s.selected && !s.alerting())
        callsignColor = ScopeTheme::text;

    TagLine first;
    first.runs.append({ac.callsign, S, true, callsignColor});
    if (t.finishing)
        first.runs.append({kAuto, S - 2, true, C});
    if (s.conflictNow)
        first.runs.append({kConflict, S, true, ScopeTheme::danger});
    else if (s.conflictSoon)
        first.runs.append({kConflict, S, true, ScopeTheme::warning});
    if (s.msaw)
        first.runs.append({kLowAltitude, S, true, ScopeTheme::danger});
    out.append(std::move(first));

    TagLine second;
    if (t.detail == TagDetail::Min)
        second.runs.append({padded(rounded(ac.altFt / 100), 3), S, false, C});
    else
        second.runs.append({dataLine(ac), S, false, C});
    out.append(std::move(second));
    // Minimal and brief tags end after two lines, so a coordination note appears on full tags
    // only.
    if (t.detail != TagDetail::Full)
        return;

    if (t.mine || t.finishing) {
        QString dest = ac.destination;
        // Only a leading K is dropped: "KBOS" becomes "BOS", while "CYYZ" stays whole.
        if (dest.startsWith(u'K'))
            dest.remove(0, 1);
        TagLine third;
        third.runs.append({ac.type + u' ' + dest, S - 1, false, withOpacity(C, 0.75)});
        out.append(std::move(third));
    } else {
        QString text;
        // An offer outranks a point-out, and both outrank the distance. At 0.6 NM the text says
        // "now", at 1.4 it says "in 1 nm"; without a distance the owner is named.
        if (s.offeredFrom)
            text = QStringLiteral("HO from ") + *s.offeredFrom;
        else if (s.pointOutFrom)
            text = QStringLiteral("PO from ") + *s.pointOutFrom;
        else if (!s.inboundNm)
            text = ownerNameOf(ac.ownerSectorId);
        else if (*s.inboundNm < 1)
            text = QStringLiteral("▸ inbound now");
        else
            text = QStringLiteral("▸ inbound in %1 nm").arg(rounded(*s.inboundNm));
        if (!text.isEmpty()) {
            TagLine third;
            third.runs.append({text, S - 1, false, withOpacity(C, 0.85)});
            out.append(std::move(third));
        }
    }
    if (!ac.coordination.isEmpty()) {
        TagLine fourth;
        fourth.runs.append({QStringLiteral("☎ ") + ac.coordination, S - 1, false, ScopeTheme::caution});
        out.append(std::move(fourth));
    }
}

ScopeFrame::TagLines ScopeFrame::tagLines(const Target &t) const
{
    TagLines out;
    tagLines(t, out);
    return out;
}

ScopeFrame::Badges ScopeFrame::badges(const Target &t) const
{
    Badges out;
    const Status &s = t.status;
    if (s.handoff) {
        const QString &code = *s.handoff;
        const QString &state = t.ac->handoffState;
        // The state is tested before the delay, so an overdue hand-off that has been offered
        // pulses as an offer.
        if (state == QLatin1String("accepted")) {
            out.append({QStringLiteral("✓ ") + code, ScopeTheme::good, 0.2, false});
        } else if (state == QLatin1String("rejected")) {
            out.append({QStringLiteral("✗ ") + code, ScopeTheme::danger, 0.25, false});
        } else if (state == QLatin1String("offered")) {
            const double p = offerPulse(now);
            // Text and fill share the pulse: the fill moves between 0.09 and 0.2 as the text fades
            // and returns.
            out.append({QStringLiteral("HO ") + code, withOpacity(ScopeTheme::warning, p), p * 0.2, false});
        } else if (t.ac->overdueSec > 0) {
            // Swings between 0.2 and 1, deeper than the offer's pulse.
            const double q = std::sin(now * 6.6) * 0.4 + 0.6;
            out.append({QStringLiteral("HO ") + code, withOpacity(ScopeTheme::danger, q), q * 0.25, false});
        } else {
            out.append({QStringLiteral("HO ") + code, ScopeTheme::warning, 0.2, false});
        }
    }
    if (s.pointedOutTo)
        out.append({QStringLiteral("PO ") + *s.pointedOutTo, ScopeTheme::caution, 0, true});
    return out;
}

QPointF ScopeFrame::predictedPoint(const Target &t) const
{
    const AircraftState &ac = *t.ac;
    const double h = ac.hdgDeg * std::numbers::pi / 180;
    // True airspeed is taken as 2 % above indicated per 1,000 ft: 250 knots at 10,000 ft counts as
    // 300, which is 10 NM in two minutes. Wind is not included.
    const double nm = ac.iasKts * (1 + 0.02 * ac.altFt / 1000) * double(ptlMin) * 60 / 3600;
    // Heading runs clockwise from north, so sine gives east and cosine north: 090 moves the point
    // along +x.
    return t.nm + QPointF(std::sin(h), std::cos(h)) * nm;
}
