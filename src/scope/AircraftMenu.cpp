/*
 * Gathers an aircraft's menu into a plain value from the session, the aircraft's state and two
 * optional inputs, the dock's information and a field seat's surface line. build fills it in one
 * pass, asking InstructionRules and ScopeMenu about permissions and hand-offs. Its altitudes come
 * from altitudeChoices, with worksEnroute choosing the ceiling, and the dock's level band then
 * narrows them if there is one. turnedHeading stands apart from build and works from just the
 * aircraft, map and turn it is given.
 */
#include "scope/AircraftMenu.h"

#include "engine/EngineSession.h"
#include "instructions/InstructionRules.h"
#include "protocol/MapGeometry.h"
#include "scope/ScopeMenu.h"

#include <algorithm>
#include <cmath>

namespace {

// Engine numbers are doubles of any size; kept far inside qint64 so no conversion overflows.
double bounded(double x)
{
    // NaN needs its own test: it compares false with both limits, so the clamp would hand it back.
    if (std::isnan(x))
        return 0;
    return std::clamp(x, -1e12, 1e12);
}

QString orUnknown(const QString &field)
{
    return field.isEmpty() ? QStringLiteral("?") : field;
}

} // namespace

AircraftMenu AircraftMenu::build(const EngineSession &session, const AircraftState &aircraft,
                                 const std::optional<DockInfo> &info, const std::optional<FieldLine> &field)
{
    AircraftMenu m;
    m.id = aircraft.id;
    m.title = aircraft.callsign + QStringLiteral(" \u00b7 ") + aircraft.type + QStringLiteral(" \u00b7 ")
        + orUnknown(aircraft.origin) + QStringLiteral(" \u2192 ") + orUnknown(aircraft.destination);
    m.offered = InstructionRules::offeredToMe(session, aircraft);
    m.finishing = ScopeMenu::takeable(session, aircraft);
    m.mine = InstructionRules::canInstruct(session, aircraft);
    m.handOffTitle = ScopeMenu::handOffTitleFor(session, aircraft);
    m.handOffOffered = aircraft.handoffState == QLatin1String("offered");
    m.handOffNamed = InstructionRules::sectorLabel(session, aircraft).has_value();
    // Only what this seat can give and the aircraft can fly, as the dock has it from the
    // engine's answer: none before that answer is in.
    if (info)
        m.altitudes = info->levels ? info->levels->fit(altitudeChoices(aircraft, worksEnroute(session)))
                                   : altitudeChoices(aircraft, worksEnroute(session));
    // An empty phase means airborne here, so an aircraft on the ground never gets this note.
    if (aircraft.phase.isEmpty() && !aircraft.approachRunway.isEmpty())
        m.cancelsApproach = QStringLiteral(", approach clearance cancelled");
    m.onGround = !aircraft.phase.isEmpty();
    const auto kindOf = [](const char *kind) { return QJsonObject{{QStringLiteral("kind"), QLatin1String(kind)}}; };
    const bool holding = aircraft.stopReason == QLatin1String("holding");
    m.field = field;
    // At a field seat the menu offers what the dock's surface line offers.
    m.handOffItem = m.handOffNamed || m.handOffOffered;
    // A field line decides alone, even with an empty list: the phase is not consulted, and a named
    // controller no longer brings up the hand-off item by itself.
    if (field) {
        m.groundItems = field->items;
        m.handOffItem = field->handOff || m.handOffOffered;
    } else if (aircraft.phase == QLatin1String("taxi") || aircraft.phase == QLatin1String("pushback")) {
        // Held, the way on is the taxi (or the push) it was given.
        const bool push = aircraft.phase == QLatin1String("pushback");
        if (holding)
            m.groundItems.append({push ? QStringLiteral("Continue Push Back") : QStringLiteral("Continue Taxi"),
                                  {kindOf(push ? "pushback" : "taxi")}});
        else
            m.groundItems.append({QStringLiteral("Hold Position"), {kindOf("holdPosition")}});
    }
    m.arriving = InstructionRules::flowOf(session, aircraft) == QLatin1String("arrival");
    if (info) {
        // The hand-off item stands for the engine's hand-off suggestion.
        for (const DockInfo::Move &move : info->moves)
            if (move.kind != QLatin1String("handoff"))
                m.moves.append(move);
        m.arriving = m.arriving || info->inbound;
        m.approaches = info->approaches;
        m.canClimbVia = info->canClimbVia;
    }
    m.info = info;
    return m;
}

QList<qint64> AircraftMenu::altitudeChoices(const AircraftState &aircraft, bool enroute)
{
    const double alt = bounded(aircraft.altFt);
    const double assigned = bounded(aircraft.assignedAltFt);
    // An assigned altitude wins over the present one; zero, negative or NaN counts as none
    // assigned.
    const double base = assigned > 0 ? std::trunc(assigned) : std::round(alt / 1000) * 1000;
    // The cap is on the first of nine choices, so the last is 8000 ft higher: 41000 en route,
    // otherwise 17000 or the present altitude rounded up. At 23400 ft the cap is 16000 and the
    // list can reach 24000.
    const double cap = enroute ? 33000 : std::max(std::ceil(alt / 1000) * 1000, 17000.0) - 8000;
    // Starting 4000 below puts the base in the middle: 11000 gives 7000 to 15000. The 2000 floor
    // is applied last, so it wins for low aircraft.
    const double start = std::max(std::min(std::round(base / 1000) * 1000 - 4000, cap), 2000.0);
    QList<qint64> out;
    for (int i = 0; i < 9; ++i)
        out.append(qint64(start) + i * 1000);
    return out;
}

bool AircraftMenu::worksEnroute(const EngineSession &session)
{
    for (const QString &id : session.mySectorIds()) {
        const auto sector = std::find_if(session.sectors().cbegin(), session.sectors().cend(),
                                         [&id](const SectorInfo &s) { return s.id == id; });
        if (sector != session.sectors().cend() && sector->kind == QLatin1String("enroute"))
            return true;
    }
    return false;
}

std::optional<qint64> AircraftMenu::turnedHeading(const AircraftState &aircraft, const MapGeometry *map, int turn)
{
    double h = aircraft.hdgDeg;
    if (map)
        h -= map->magvarNear(map->projection.point(aircraft.lat, aircraft.lon));
    // Tested after the variation is taken off, so a bad value from either stops here, before the
    // integer conversion.
    if (!std::isfinite(h))
        return std::nullopt;
    // The 720 keeps ordinary left turns positive: 10 with -20 gives 710, then 350. fmod keeps its
    // dividend's sign, hence the correction below.
    double x = std::fmod(std::round(h) + turn + 720, 360.0);
    if (x < 0)
        x += 360;
    const qint64 whole = qint64(x); // 0 … 359
    // Rounds to the nearest 5: 343 becomes 345 and 342 becomes 340. Both 358 and 1 end as 360.
    const qint64 r = (whole + 2) - (whole + 2) % 5;
    return r == 0 ? 360 : r;
}
