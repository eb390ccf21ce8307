/*
 * Builds radar frames for tests from scene.json and tops them up with made-up aircraft. json()
 * reads the file afresh on each call, and frame() turns its parts into a ScopeFrame by way of
 * text(), because the parsers are handed bytes rather than JSON values. withFocus() and
 * addTraffic() come after that: the first needs the frame's map and sectors, the second its
 * projection, sectors and camera.
 */
#pragma once

#include "protocol/FocusRingInfo.h"
#include "common/TestPaths.h"
#include "protocol/MapData.h"
#include "radar/FocusCache.h"
#include "radar/ScopeFrame.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <cmath>

// The busy radar scene of tests/radar/data/scene.json (the stand-in core's map and a moment of
// its traffic from the LA final approach seat), and synthetic traffic to fill it further.
namespace ScopeScene {

// An aircraft at plane point (x, y) NM, 8,500 ft, 250 kt, IFR, in `owner`'s sector.
inline AircraftState aircraftAt(const QString &id, double x, double y, const QString &owner = QStringLiteral("MINE"))
{
    const NMProjection p = NMProjection::radarMap();
    AircraftState a;
    a.id = id;
    a.callsign = id;
    a.type = QStringLiteral("B738");
    a.destination = QStringLiteral("KLAX");
    // One minute of latitude is one NM, and a degree of longitude is shorter by cosLat0, hence the
    // division: y = 30 gives lat0 + 0.5.
    a.lat = p.lat0 + y / 60.0;
    a.lon = p.lon0 + x / (60.0 * p.cosLat0);
    a.altFt = 8500;
    a.iasKts = 250;
    a.ownerSectorId = owner;
    a.flightRules = QStringLiteral("IFR");
    return a;
}

inline QJsonObject json()
{
    QFile f((qfSourceDir() + QStringLiteral("/tests/radar/data/scene.json")));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing scene.json");
    return QJsonDocument::fromJson(f.readAll()).object();
}

inline QByteArray text(const QJsonValue &v)
{
    // QJsonDocument holds an array or an object and nothing else. A missing key or a plain value
    // comes out as {}, since toObject() returns an empty object for it.
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// The recorded scene as a frame (no focus; the caller adds one with `withFocus`).
inline ScopeFrame frame()
{
    const QJsonObject o = json();
    ScopeFrame f;
    // The map is required, so its optional is dereferenced directly; alerts and seat marks below
    // fall back to empty ones.
    f.map = MapGeometry(*MapData::fromJson(text(o.value("map"))));
    for (const QJsonValue &id : o.value("mySectors").toArray())
        f.mySectors.insert(id.toString());
    for (const QJsonValue &a : o.value("aircraft").toArray())
        f.aircraft.append(AircraftState::fromObject(a.toObject()));
    const QJsonObject trails = o.value("trails").toObject();
    for (auto it = trails.begin(); it != trails.end(); ++it) {
        QList<LatLon> points;
        for (const QJsonValue &p : it.value().toArray())
            points.append({p.toArray().at(0).toDouble(), p.toArray().at(1).toDouble()});
        f.trails.insert(it.key(), points);
    }
    f.alerts = ScopeAlerts::fromJson(text(o.value("alerts"))).value_or(ScopeAlerts{});
    f.seatMarks = SeatMarks::fromJson(text(o.value("seatMarks"))).value_or(SeatMarks{});
    f.camera = ScopeCamera{QPointF(8, 0), 9, 80};
    f.density = TagDensity::Full;
    f.ownerName = [](const QString &id) { return id; };
    f.codeOf = [](const QString &id) { return id.left(3); };
    return f;
}

inline std::optional<FocusRingInfo> ring()
{
    return FocusRingInfo::fromJson(text(json().value("focusRing"))).value_or(FocusRingInfo{});
}

inline void withFocus(ScopeFrame &f)
{
    f.focus = ScopeFocus::build(f.map, f.mySectors, ring());
}

// `count` airborne aircraft spread over the view around the camera, with six-point trails;
// every tenth one is the player's, a few carry hand-offs, offers and point-outs.
inline void addTraffic(ScopeFrame &f, int count, double spreadNm, quint32 seed = 7)
{
    // A fixed seed and a fixed order of draws repeat the same traffic on each run; one more rng
    // call in the loop would shift the values after it.
    QRandomGenerator rng(seed);
    const NMProjection p = f.map.projection;
    const QString mine = f.mySectors.isEmpty() ? QString() : *f.mySectors.cbegin();
    for (int i = 0; i < count; ++i) {
        AircraftState a;
        a.id = QStringLiteral("X%1").arg(i);
        a.callsign = QStringLiteral("SYN%1").arg(100 + i);
        a.type = QStringLiteral("A320");
        a.destination = QStringLiteral("KSAN");
        // The spread is 1.6 times wider than high: spreadNm = 100 reaches 80 NM to either side and
        // 50 NM up and down.
        const double x = f.camera.center.x() + (rng.generateDouble() - 0.5) * spreadNm * 1.6;
        const double y = f.camera.center.y() + (rng.generateDouble() - 0.5) * spreadNm;
        a.lat = p.lat0 + y / 60;
        a.lon = p.lon0 + x / (60 * p.cosLat0);
        a.altFt = 3000 + rng.bounded(30000);
        a.assignedAltFt = i % 3 == 0 ? a.altFt + 4000 : 0;
        a.hdgDeg = rng.bounded(360);
        a.iasKts = 180 + rng.bounded(200);
        a.flightRules = QStringLiteral("IFR");
        // Remainders of i choose the roles, so they hold for any seed: 0, 10, 20 … are the
        // player's, and of those 0, 20, 40 … are due a hand-off.
        a.ownerSectorId = i % 10 == 0 ? mine : QStringLiteral("ZLA_W");
        if (i % 10 == 0 && i % 20 == 0) {
            a.handoffDue = true;
            a.nextSectorId = QStringLiteral("ZLA_W");
        }
        if (i % 25 == 5) {
            a.handoffState = QStringLiteral("offered");
            a.handoffTo = mine;
        }
        if (i % 40 == 7)
            a.coordination = QStringLiteral("descend via");
        QList<LatLon> trail;
        const double h = a.hdgDeg * M_PI / 180;
        for (int k = 5; k >= 0; --k) {
            // Steps are 0.12 NM at 250 kt and grow with speed. Counting k down puts the oldest
            // point, 0.6 NM back at that speed, first and the aircraft's own position last.
            const double back = k * 0.12 * a.iasKts / 250;
            trail.append({a.lat - std::cos(h) * back / 60, a.lon - std::sin(h) * back / (60 * p.cosLat0)});
        }
        f.trails.insert(a.id, trail);
        f.aircraft.append(a);
    }
}

} // namespace ScopeScene
