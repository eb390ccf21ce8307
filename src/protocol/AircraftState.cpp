/*
 * Builds an AircraftState from one JSON object. fromJson() is the checked way in and gives an
 * error text for a value that is not an object; fromObject() does the reading, field by field,
 * through the TolerantJson helpers, and has no error result of its own. Callers that already hold
 * an object can use it directly.
 */
#include "protocol/AircraftState.h"

#include "protocol/TolerantJson.h"

std::expected<AircraftState, QString> AircraftState::fromJson(const QJsonValue &value)
{
    // Only the outer shape is checked here. Null, an array, a string or the undefined value of an
    // absent key all end in the error.
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("aircraft"));
    return fromObject(value.toObject());
}

AircraftState AircraftState::fromObject(const QJsonObject &o)
{
    // Each key below is spelled exactly like its member. A field added to the struct needs its own
    // line here, otherwise it keeps its initial value whatever the JSON holds.
    AircraftState r;
    // TrafficStrip compares id, callsign and type to decide whether to repaint.
    r.id = TolerantJson::text(o, QLatin1StringView("id"));
    r.callsign = TolerantJson::text(o, QLatin1StringView("callsign"));
    r.type = TolerantJson::text(o, QLatin1StringView("type"));
    r.lat = TolerantJson::real(o, QLatin1StringView("lat"));
    r.lon = TolerantJson::real(o, QLatin1StringView("lon"));
    // No unit is converted in this function; the suffixes of the keys and members (Ft, Deg, Kts,
    // Fpm, Sec, Nm) have to agree.
    r.altFt = TolerantJson::real(o, QLatin1StringView("altFt"));
    r.hdgDeg = TolerantJson::real(o, QLatin1StringView("hdgDeg"));
    r.iasKts = TolerantJson::real(o, QLatin1StringView("iasKts"));
    r.vsFpm = TolerantJson::real(o, QLatin1StringView("vsFpm"));
    r.origin = TolerantJson::text(o, QLatin1StringView("origin"));
    r.destination = TolerantJson::text(o, QLatin1StringView("destination"));
    // The one number read as an integer; the other numeric fields are read as reals.
    r.squawk = TolerantJson::integer(o, QLatin1StringView("squawk"));
    r.ownerSectorId = TolerantJson::text(o, QLatin1StringView("ownerSectorId"));
    r.assignedAltFt = TolerantJson::real(o, QLatin1StringView("assignedAltFt"));
    r.procedureLabel = TolerantJson::text(o, QLatin1StringView("procedureLabel"));
    r.phase = TolerantJson::text(o, QLatin1StringView("phase"));
    // Read from its own key, not derived from phase, so nothing here makes the two agree.
    r.phaseLabel = TolerantJson::text(o, QLatin1StringView("phaseLabel"));
    r.nextSectorId = TolerantJson::text(o, QLatin1StringView("nextSectorId"));
    r.handoffDue = TolerantJson::flag(o, QLatin1StringView("handoffDue"));
    r.overdueSec = TolerantJson::real(o, QLatin1StringView("overdueSec"));
    r.sopNote = TolerantJson::text(o, QLatin1StringView("sopNote"));
    r.pointOutTo = TolerantJson::text(o, QLatin1StringView("pointOutTo"));
    // States such as this one, releaseState and coordination stay plain text and are not checked
    // against a list of known values, so code that compares them must cope with a value it does
    // not know.
    r.handoffState = TolerantJson::text(o, QLatin1StringView("handoffState"));
    r.handoffTo = TolerantJson::text(o, QLatin1StringView("handoffTo"));
    r.flightRules = TolerantJson::text(o, QLatin1StringView("flightRules"));
    r.ident = TolerantJson::flag(o, QLatin1StringView("ident"));
    r.nextInNm = TolerantJson::real(o, QLatin1StringView("nextInNm"));
    r.inheritedBy = TolerantJson::text(o, QLatin1StringView("inheritedBy"));
    r.stand = TolerantJson::text(o, QLatin1StringView("stand"));
    r.assignedHdgDeg = TolerantJson::real(o, QLatin1StringView("assignedHdgDeg"));
    r.assignedKts = TolerantJson::real(o, QLatin1StringView("assignedKts"));
    r.approachRunway = TolerantJson::text(o, QLatin1StringView("approachRunway"));
    r.staSec = TolerantJson::real(o, QLatin1StringView("staSec"));
    r.staRunway = TolerantJson::text(o, QLatin1StringView("staRunway"));
    r.coordination = TolerantJson::text(o, QLatin1StringView("coordination"));
    r.coordinationWith = TolerantJson::text(o, QLatin1StringView("coordinationWith"));
    r.runway = TolerantJson::text(o, QLatin1StringView("runway"));
    r.releaseState = TolerantJson::text(o, QLatin1StringView("releaseState"));
    r.releaseTo = TolerantJson::text(o, QLatin1StringView("releaseTo"));
    r.stopReason = TolerantJson::text(o, QLatin1StringView("stopReason"));
    r.crossRunway = TolerantJson::text(o, QLatin1StringView("crossRunway"));
    return r;
}
