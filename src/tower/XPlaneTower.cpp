/*
 * Decides which position can be handed to X-Plane, locates and checks the installation, and builds
 * the JSON that X-Plane and its plugin read. These are free functions without shared mutable
 * state: they take their inputs as arguments and report a missing result as an empty optional. The
 * launcher runs the folder search and the plugin check on worker threads, so they should stay free
 * of widgets and settings. Nothing here writes to disk.
 */
#include "tower/XPlaneTower.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>

std::optional<XPlaneTower::Target> XPlaneTower::handoffTarget(const OpenPosition &position,
                                                              const std::optional<Catalog> &catalog)
{
    if (!catalog)
        return std::nullopt;
    const SeatKind kind = catalog->seatKind(position);
    if (kind != SeatKind::ground && kind != SeatKind::tower)
        return std::nullopt;
    // The first field with a cab wins, not the first field: with only KSAN in the table, a
    // position listing KLAX and then KSAN gives KSAN.
    for (const QString &icao : catalog->fields(position)) {
        if (hasCab(icao)) {
            // Sectors belong to the position, not the field, so trying further fields wouldn't
            // help.
            if (position.sectorIds.isEmpty())
                return std::nullopt;
            return Target{icao, position.sectorIds.first()};
        }
    }
    return std::nullopt;
}

std::optional<XPlaneTower::Cab> XPlaneTower::cab(const QString &icao)
{
    // Built once, on the first call. The values follow the order of Cab's members, and most are
    // plain doubles, so two swapped numbers would still compile.
    static const QHash<QString, Cab> cabs{
        {QStringLiteral("KSAN"),
         {QStringLiteral("San Diego Tower"), 32.736507, -117.187975, 200, 200, QStringLiteral("Signature FBO"), 32.7336,
          -117.1897}},
    };
    const auto it = cabs.constFind(icao);
    if (it == cabs.cend())
        return std::nullopt;
    return *it;
}

bool XPlaneTower::isValidFolder(const QString &folder)
{
    // An empty path would make QDir mean the current directory, which must not pass for an
    // installation.
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(kExecutable)) && QFileInfo(dir.filePath(kPluginsDir)).isDir();
}

QStringList XPlaneTower::searchPlaces(const QString &stored, const QString &home, const QString &mediaRoot,
                                      const QString &user)
{
    QStringList places;
    if (!stored.isEmpty())
        places << stored;
    if (!home.isEmpty()) {
        places << QDir(home).filePath(kFolderName) << QDir(home).filePath(QStringLiteral("Desktop/") + kFolderName);
    }
    // Both parts are needed: without a user name the path would be the media root itself, and its
    // subfolders would be taken for volumes.
    if (!mediaRoot.isEmpty() && !user.isEmpty()) {
        const QDir media(QDir(mediaRoot).filePath(user));
        // Sorted by name, so the same volume wins on each run. A volume "Games" gives
        // "<media>/<user>/Games/X-Plane 12"; a media folder that doesn't exist gives no entries.
        for (const QString &volume : media.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            places << media.filePath(volume + QLatin1Char('/') + kFolderName);
    }
    return places;
}

std::optional<QString> XPlaneTower::findFolder(const QString &stored, const QString &home, const QString &mediaRoot,
                                               const QString &user)
{
    // The stored folder is checked like the others, so one that was moved or unmounted is passed
    // over and the search goes on.
    for (const QString &place : searchPlaces(stored, home, mediaRoot, user)) {
        if (isValidFolder(place))
            return place;
    }
    return std::nullopt;
}

bool XPlaneTower::pluginInstalled(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(kPlugin)).isFile();
}

std::optional<QString> XPlaneTower::executable(const QString &folder)
{
    if (!isValidFolder(folder))
        return std::nullopt;
    // Both paths are resolved before they are compared, so a folder that is itself reached through
    // a symlink still matches. A path that doesn't exist resolves to an empty string and is
    // refused below.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QFileInfo file(QFileInfo(QDir(folder).filePath(kExecutable)).canonicalFilePath());
    // The slash closes the folder's name: without it "/opt/X-Plane 12b/run" would count as inside
    // "/opt/X-Plane 12".
    if (root.isEmpty() || !file.filePath().startsWith(root + QLatin1Char('/')) || !file.isFile() || !file.isExecutable())
        return std::nullopt;
    return file.filePath();
}

std::optional<QUrl> XPlaneTower::serverUrl(const std::optional<QUrl> &engineUrl)
{
    if (!engineUrl || !engineUrl->isValid() || engineUrl->host().isEmpty())
        return std::nullopt;
    // Works on a copy and replaces only some parts, so scheme, host and port carry over: path
    // "/ws/game" with query "v=1" becomes "/ws/xplane" with no query.
    QUrl url(*engineUrl);
    url.setUserInfo(QString()); // the plugin's file is no place for a password
    url.setPath(QStringLiteral("/ws/xplane"));
    url.setQuery(QString());
    url.setFragment(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QByteArray XPlaneTower::handoffJson(const QString &icao, const Cab &cab, const QUrl &serverUrl, const QString &sectorId,
                                    const QDateTime &issuedAt)
{
    // The issue time is in seconds with a fraction: 1500 ms after the epoch is written as 1.5.
    const QJsonObject o{
        {QStringLiteral("icao"), icao},
        {QStringLiteral("name"), cab.name},
        {QStringLiteral("lat"), cab.lat},
        {QStringLiteral("lon"), cab.lon},
        {QStringLiteral("eyeHeightFt"), cab.eyeHeightFt},
        {QStringLiteral("headingDeg"), cab.headingDeg},
        {QStringLiteral("serverUrl"), serverUrl.toString(QUrl::FullyEncoded)},
        {QStringLiteral("sectorId"), sectorId},
        {QStringLiteral("fieldLat"), cab.fieldLat},
        {QStringLiteral("fieldLon"), cab.fieldLon},
        {QStringLiteral("issuedAtUnix"), double(issuedAt.toMSecsSinceEpoch()) / 1000.0},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented); // keys come sorted, slashes as they are
}

// Used both for the web API and for the start file, so a change here reaches a running X-Plane and
// a freshly started one alike.
QJsonObject XPlaneTower::flightJson(const QString &icao, const QString &ramp)
{
    return QJsonObject{
        {QStringLiteral("ramp_start"), QJsonObject{{QStringLiteral("airport_id"), icao}, {QStringLiteral("ramp"), ramp}}},
        {QStringLiteral("aircraft"),
         QJsonObject{{QStringLiteral("path"), QStringLiteral("Aircraft/Laminar Research/Cessna 172 SP/Cessna_172SP.acf")}}},
    };
}
