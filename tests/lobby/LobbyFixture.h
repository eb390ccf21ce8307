#pragma once

// A small airspace for the lobby tests: an approach facility with two areas, a tower-and-ground
// facility, a center and a position whose facility the catalogue doesn't list; and a session
// on the in-process endpoint, so every client message shows up as a "sendLocal" post.

#include "common/ProtocolFixtures.h"
#include "engine/SessionTestKit.h"
#include "lobby/LobbyModel.h"
#include "protocol/Catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lobbyfixture {

using fixtures::sector;

inline Catalog catalog()
{
    const QJsonObject sectors{
        {"LAX_N", sector("approach", "SCT", "LA", {"KLAX"})},
        {"LAX_S", sector("approach", "SCT", "LA", {"KLAX", "KSMO"})},
        {"SAN", sector("approach", "SCT", "SD", {"KSAN"})},
        {"SCT_X", sector("approach", "SCT", nullptr, {"KOXR"})},
        {"L30", sector("approach", "L30", nullptr, {"KLAS"})},
        {"LAX_TWR", sector("tower", "LAXT", nullptr, {"KLAX"})},
        {"LAX_GND", sector("ground", "LAXT", nullptr, {"KLAX"})},
        {"SMO_TWR", sector("tower", "LAXT", nullptr, {"KSMO"})},
        {"ZLA_20", sector("center", "ZLA", nullptr, {})},
    };
    const QJsonObject json{
        {"center", QJsonObject{{"id", "ZLA"}, {"name", "Los Angeles Center"}, {"covers", "Test airspace"}}},
        {"facilities",
         QJsonArray{
             QJsonObject{{"id", "SCT"}, {"name", "SoCal TRACON"},
                         {"areas", QJsonArray{QJsonObject{{"id", "LA"}, {"name", "Los Angeles"}},
                                              QJsonObject{{"id", "SD"}, {"name", "San Diego"}}}}},
             QJsonObject{{"id", "L30"}, {"name", "Las Vegas TRACON"}, {"areas", QJsonArray{}}},
             QJsonObject{{"id", "LAXT"}, {"name", "Los Angeles Tower"}, {"areas", QJsonArray{}}},
             QJsonObject{{"id", "ZLA"}, {"name", "LA Center"}, {"areas", QJsonArray{}}},
         }},
        {"sectors", sectors},
        {"priority", QJsonObject{{"ground", QJsonArray{}}, {"tower", QJsonArray{"P_SMOT", "P_LAXT"}}}},
        {"featured", "P_SAN"},
    };
    return *Catalog::fromJson(json);
}

inline OpenPosition position(const QString &id, const QString &label, const QString &freq, QStringList sectors,
                             qint64 aircraft, const QString &workedBy = QStringLiteral("computer"))
{
    OpenPosition p;
    p.id = id;
    p.label = label;
    p.freq = freq;
    p.sectorIds = sectors;
    p.aircraftCount = aircraft;
    p.workedBy = workedBy;
    return p;
}

// Approach order inside SCT (by aircraft count): P_LAXN 9, P_SAN 7, P_LAXS 5 (human), P_X 2.
inline QList<OpenPosition> positions()
{
    return {
        position("P_LAXS", "LAX South", "124.300", {"LAX_S"}, 5, "human"),
        position("P_SAN", "San Diego Approach", "119.600", {"SAN"}, 7),
        position("P_LAXN", "LAX North", "128.750", {"LAX_N"}, 9, "kestrel"),
        position("P_X", "Point Mugu", "127.100", {"SCT_X"}, 2),
        position("P_L30", "Las Vegas Approach", "125.900", {"L30"}, 4),
        position("P_LAXT", "LAX Tower", "133.900", {"LAX_TWR"}, 3),
        position("P_SMOT", "Santa Monica Tower", "120.100", {"SMO_TWR"}, 1),
        position("P_GND", "LAX Ground", "121.650", {"LAX_GND"}, 6),
        position("P_ZLA", "LA Center 20", "132.150", {"ZLA_20"}, 0),
    };
}

// The environment, a session on the in-process endpoint and a fresh lobby model.
struct Lobby
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    LobbyModel model;

    explicit Lobby(bool withData = true)
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        if (withData) {
            session->setCatalog(catalog());
            session->setPositions(positions());
        }
    }

    // The client messages posted to the in-process core, in order.
    QList<QJsonObject> sent() const { return sentLocal(env.core); }
};

} // namespace lobbyfixture
