#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "protocol/Catalog.h"
#include "protocol/OpenPosition.h"

#include <optional>

// The X-Plane 12 tower cabs a tower view can be handed to, and where X-Plane keeps its files
// on this platform.
namespace XPlaneTower {

struct Cab
{
    QString name;
    double lat = 0;
    double lon = 0;
    double eyeHeightFt = 0;
    double headingDeg = 0;
    QString ramp; // the ramp start the flight is placed at
    double fieldLat = 0;
    double fieldLon = 0;
};

// What a hand-off from a briefing names: the airfield and the sector watched.
struct Target
{
    QString icao;
    QString sectorId;
    friend bool operator==(const Target &, const Target &) = default;
};

// What the cab shows of this world: the engine sends X-Plane no traffic.
inline QString trafficNote() { return QStringLiteral("This world's aircraft aren't sent to X-Plane, so it doesn't show them."); }

// The cab of an airfield, or none.
std::optional<Cab> cab(const QString &icao);
inline bool hasCab(const QString &icao) { return cab(icao).has_value(); }
// For a ground or tower position: its first airfield with a cab and its first sector; none
// without a catalogue, for a radar position, or when that position has no sector.
std::optional<Target> handoffTarget(const OpenPosition &position, const std::optional<Catalog> &catalog);

// The installation's layout on Linux, all relative to the X-Plane 12 folder.
inline const QString kExecutable = QStringLiteral("X-Plane-x86_64");
inline const QString kPluginsDir = QStringLiteral("Resources/plugins");
inline const QString kPlugin = QStringLiteral("Resources/plugins/CabLink/lin_x64/CabLink.xpl");
inline const QString kPreferencesDir = QStringLiteral("Output/preferences");
inline const QString kHandoffFile = QStringLiteral("Quillfield_tower.json");
inline const QString kFlightFile = QStringLiteral("Quillfield_flight.json");
inline const QString kFolderName = QStringLiteral("X-Plane 12");
// Settings key of the folder the player chose.
inline const QString kFolderKey = QStringLiteral("xplaneFolder");
// X-Plane's own web API on this computer.
inline const QUrl kApiBase{QStringLiteral("http://127.0.0.1:8086/api/")};

// Holds the executable and the plugins folder.
bool isValidFolder(const QString &folder);
// The places searched, first hit wins: the stored folder, then "~/X-Plane 12",
// "~/Desktop/X-Plane 12", then "/media/<user>/*/X-Plane 12".
QStringList searchPlaces(const QString &stored, const QString &home, const QString &mediaRoot, const QString &user);
std::optional<QString> findFolder(const QString &stored, const QString &home, const QString &mediaRoot,
                                  const QString &user);
bool pluginInstalled(const QString &folder);
// The X-Plane executable of a valid folder when it is a regular executable file that lies
// inside the folder (a symlink may not lead out of it); none otherwise.
std::optional<QString> executable(const QString &folder);

// The engine's X-Plane address: same scheme, host and port, path "/ws/xplane", no query, and
// never a user name or password. None without an engine address.
std::optional<QUrl> serverUrl(const std::optional<QUrl> &engineUrl);

// The hand-off file: pretty-printed, keys sorted.
QByteArray handoffJson(const QString &icao, const Cab &cab, const QUrl &serverUrl, const QString &sectorId,
                       const QDateTime &issuedAt);
// The flight X-Plane is to load: a ramp start at the field in the default aircraft.
QJsonObject flightJson(const QString &icao, const QString &ramp);

} // namespace XPlaneTower
