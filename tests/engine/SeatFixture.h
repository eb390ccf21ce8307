#pragma once

// A small airspace for session tests that need a seat: a radar position "ME", its radar
// neighbour "NB" (San Diego Departure), and the tower "TWR" and ground "GND" of KSAN.

#include "SessionTestKit.h"

#include <QJsonArray>

namespace seat {

inline OpenPosition position(const QString &id, const QString &label, const QStringList &sectorIds)
{
    OpenPosition p;
    p.id = id;
    p.label = label;
    p.sectorIds = sectorIds;
    p.freq = QStringLiteral("124.500");
    return p;
}

inline SectorInfo sector(const QString &id, const QString &kind, const QString &label)
{
    SectorInfo s;
    s.id = id;
    s.kind = kind;
    s.label = label;
    return s;
}

inline Catalog::SectorFacts facts(const QString &cat, const QStringList &fields)
{
    Catalog::SectorFacts f;
    f.cat = cat;
    f.fields = fields;
    return f;
}

inline Catalog catalog()
{
    Catalog c;
    c.sectors.insert(QStringLiteral("ME"), facts(QStringLiteral("approach"), {QStringLiteral("KLAX")}));
    c.sectors.insert(QStringLiteral("NB"), facts(QStringLiteral("approach"), {QStringLiteral("KSAN")}));
    c.sectors.insert(QStringLiteral("TWR"), facts(QStringLiteral("tower"), {QStringLiteral("KSAN")}));
    c.sectors.insert(QStringLiteral("GND"), facts(QStringLiteral("ground"), {QStringLiteral("KSAN")}));
    return c;
}

// Fills the session's airspace and gives the player the sector `mine` ("ME", "TWR", "GND";
// empty for no seat).
inline void take(EngineSession &session, const QString &mine)
{
    session.setCatalog(catalog());
    session.setSectors({sector(QStringLiteral("ME"), QStringLiteral("arrival"), QStringLiteral("Coast")),
                        sector(QStringLiteral("NB"), QStringLiteral("departure"), QStringLiteral("San Diego Departure")),
                        sector(QStringLiteral("TWR"), QStringLiteral("tower"), QStringLiteral("San Diego Tower")),
                        sector(QStringLiteral("GND"), QStringLiteral("ground"), QStringLiteral("San Diego Ground"))});
    session.setPositions({position(QStringLiteral("P_ME"), QStringLiteral("SoCal Approach Coast"), {QStringLiteral("ME")}),
                          position(QStringLiteral("P_NB"), QStringLiteral("San Diego Departure"), {QStringLiteral("NB")}),
                          position(QStringLiteral("P_TWR"), QStringLiteral("San Diego Tower"), {QStringLiteral("TWR")}),
                          position(QStringLiteral("P_GND"), QStringLiteral("San Diego Ground"), {QStringLiteral("GND")})});
    session.setMySectorIds(mine.isEmpty() ? QStringList() : QStringList{mine});
}

// A ground map of `icao` as the core's "surfaceMap" answers it: one taxiway spanning 0.02° of
// latitude and 0.03° of longitude from `lat`, `lon`.
inline QString surfaceLayoutJson(const QString &icao, double lat, double lon)
{
    return QStringLiteral(
               R"({"icao":"%1","center":[%2,%3],"aprons":[],"hangars":[],"terminals":[],)"
               R"("taxiways":[[%2,%3,%4,%5]],"taxilanes":[],"standLines":[],"runways":[],"holdBars":[],)"
               R"("spots":[],"stands":[],"labels":[]})")
        .arg(icao)
        .arg(lat, 0, 'f', 6)
        .arg(lon, 0, 'f', 6)
        .arg(lat + 0.02, 0, 'f', 6)
        .arg(lon + 0.03, 0, 'f', 6);
}

// The coordination bodies and commands the session posted to the in-process core.
inline QList<QJsonObject> coordinates(const FakeCoreRuntime &core)
{
    QList<QJsonObject> out;
    for (const QJsonObject &m : sentLocal(core)) {
        if (m.contains(QStringLiteral("coordinate")))
            out.append(jsonObject(m.value(QStringLiteral("coordinate")).toObject().value(QStringLiteral("json")).toString()));
    }
    return out;
}

inline QList<std::pair<qint64, QString>> commands(const FakeCoreRuntime &core)
{
    QList<std::pair<qint64, QString>> out;
    for (const QJsonObject &m : sentLocal(core)) {
        if (m.contains(QStringLiteral("command"))) {
            const QJsonObject c = m.value(QStringLiteral("command")).toObject();
            out.append({c.value(QStringLiteral("seq")).toInteger(), c.value(QStringLiteral("json")).toString()});
        }
    }
    return out;
}

// The text argument `i` of the `n`th call of `method`.
inline QString arg(const FakeCoreRuntime &core, const QString &method, qsizetype n, qsizetype i)
{
    const auto calls = core.argsOf(method);
    return n < calls.size() ? FakeCoreRuntime::text(calls.at(n), i) : QString();
}

} // namespace seat
