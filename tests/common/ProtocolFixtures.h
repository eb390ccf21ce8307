/*
 * Builds its messages directly as JSON objects. The aircraft and weather builders each fill one
 * entry, mostly with fixed values, and the snapshot builder gathers such entries into the bytes of
 * one whole message. The sector builder stands apart and makes a catalogue entry. Nothing is kept
 * between calls, so equal arguments give equal output.
 */
#pragma once

// Engine messages with every field set, shared by the protocol tests, the benchmark and the
// fuzz corpus.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace fixtures {

// One aircraft with all 41 keys holding non-default values that differ per index.
inline QJsonObject fullAircraft(int i = 0)
{
    // Only seven keys follow the index: i = 3 gives "ac-3", "AAL1003", latitude 33.9455, longitude
    // -118.4111, 11003 ft, squawk 4003 and a staSec of 1833. The rest repeat in each aircraft, so
    // a test that must tell two apart has to use one of these.
    const QString n = QString::number(i);
    return QJsonObject{
        {"id", "ac-" + n},
        {"callsign", "AAL" + QString::number(1000 + i)},
        {"type", "B738"},
        {"lat", 33.9425 + i * 0.001},
        {"lon", -118.4081 - i * 0.001},
        {"altFt", 11000.0 + i},
        {"hdgDeg", 250.5},
        {"iasKts", 250.0},
        {"vsFpm", -1500.0},
        {"origin", "KSFO"},
        {"destination", "KLAX"},
        {"squawk", 4000 + i},
        {"ownerSectorId", "SCT_LAXF"},
        {"assignedAltFt", 5000.0},
        {"procedureLabel", "SEAVU2"},
        {"phase", "descent"},
        {"phaseLabel", "Descending"},
        {"nextSectorId", "LAX_TWR"},
        {"handoffDue", true},
        {"overdueSec", 12.5},
        {"sopNote", "Cross SMO at or above 7000"},
        {"pointOutTo", "SCT_SMO"},
        {"handoffState", "offered"},
        {"handoffTo", "LAX_TWR"},
        {"flightRules", "IFR"},
        {"ident", true},
        {"nextInNm", 14.2},
        {"inheritedBy", "kestrel"},
        {"stand", "52A"},
        {"assignedHdgDeg", 270.0},
        {"assignedKts", 210.0},
        {"approachRunway", "24R"},
        {"staSec", 1830.0 + i},
        {"staRunway", "24R"},
        {"coordination", "descend via"},
        {"coordinationWith", "ZLA_33"},
        {"runway", "24R"},
        {"releaseState", "requested"},
        {"releaseTo", "SCT_LAXD"},
        {"stopReason", "ready to taxi"},
        {"crossRunway", "24L"},
    };
}

inline QJsonObject fullWeather(const QString &icao)
{
    return QJsonObject{{"icao", icao},
                       {"wind", QJsonObject{{"fromDeg", 250.0}, {"kts", 12.0}}},
                       {"runwaysInUse", "24R/25L"},
                       {"gustKts", 18.0},
                       {"altimeterInhg", 29.92}};
}

// A snapshot message of `count` full aircraft and three airports.
inline QByteArray snapshotMessage(int count)
{
    QJsonArray aircraft;
    // A count of 0 or less leaves the array empty, but the "aircraft" key is still written.
    for (int i = 0; i < count; ++i)
        aircraft.append(fullAircraft(i));
    const QJsonArray airports{fullWeather("KLAX"), fullWeather("KSAN"), fullWeather("KLAS")};
    const QJsonObject snapshot{{"worldTimeSec", 3600.25}, {"aircraft", aircraft}, {"airports", airports}};
    return QJsonDocument(QJsonObject{{"snapshot", snapshot}}).toJson(QJsonDocument::Compact);
}

// One catalogue sector entry; facility and area are left out when null.
inline QJsonObject sector(const char *cat, const char *facility = nullptr, const char *area = nullptr,
                          const QStringList &fields = {})
{
    // "fields" is written even for an empty list: sector("tower") gives
    // {"cat":"tower","fields":[]}. The checks below are for a null pointer, not for empty text, so
    // an empty string still writes its key.
    QJsonObject s{{"cat", cat}, {"fields", QJsonArray::fromStringList(fields)}};
    if (facility)
        s.insert("facility", facility);
    if (area)
        s.insert("area", area);
    return s;
}

} // namespace fixtures
