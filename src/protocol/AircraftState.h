#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <expected>

// One aircraft of a world snapshot. A 0 in assignedAltFt, assignedHdgDeg, assignedKts or
// staSec, and an empty text, mean nothing is assigned or the thing does not apply.
// Headings are degrees true.
struct AircraftState
{
    QString id;
    QString callsign;
    QString type;
    double lat = 0.0;
    double lon = 0.0;
    double altFt = 0.0;
    double hdgDeg = 0.0;
    double iasKts = 0.0;
    double vsFpm = 0.0;
    QString origin;
    QString destination;
    qint64 squawk = 0;
    QString ownerSectorId;
    double assignedAltFt = 0.0;
    QString procedureLabel;
    QString phase; // "parked", "pushback", "taxi", "takeoff", "touchdown", "landed", ...
    QString phaseLabel;
    QString nextSectorId;
    bool handoffDue = false;
    double overdueSec = 0.0;
    QString sopNote;
    QString pointOutTo;
    QString handoffState; // "offered", "accepted", "rejected"
    QString handoffTo;
    QString flightRules; // "VFR" or anything else for IFR
    bool ident = false;
    double nextInNm = 0.0;
    QString inheritedBy; // "kestrel" or another relieved controller
    QString stand;
    double assignedHdgDeg = 0.0;
    double assignedKts = 0.0;
    QString approachRunway;
    double staSec = 0.0;
    QString staRunway;
    QString coordination;
    QString coordinationWith;
    QString runway;
    QString releaseState; // "requested", "released", "unable"
    QString releaseTo;
    QString stopReason; // "ready to push", "ready to taxi"
    QString crossRunway;

    // Whether it stands on the earth at an altitude an aircraft can have: |lat| ≤ 90, |lon| ≤ 180,
    // from kLowestFt to kHighestFt. The readers drop any other (nothing downstream turns an
    // off-earth position into screen coordinates).
    static constexpr double kLowestFt = -2'000;
    static constexpr double kHighestFt = 100'000;
    bool onEarth() const
    {
        return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180 && altFt >= kLowestFt && altFt <= kHighestFt;
    }

    // Fails only when the value is not a JSON object; every field falls back to its default.
    static std::expected<AircraftState, QString> fromJson(const QJsonValue &value);
    static AircraftState fromObject(const QJsonObject &o);
};
