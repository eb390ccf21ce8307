/*
 * Supplies the 3D tower view with camera names, airfield positions, the page's folder and the hour
 * of day, keeping no state between calls. Availability combines the airfield and folder lookups.
 * The web engine setup stands apart, changing the process environment.
 */
#include "tower/Tower3D.h"

#include "engine/AppPaths.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include <unistd.h>

QList<Tower3D::View> Tower3D::allViews()
{
    return {View::tower, View::spotter, View::ramp, View::orbit, View::follow};
}

// These words are saved in the settings and sent to the page, so after a rename an old saved
// choice falls back to tower.
QString Tower3D::rawValue(View view)
{
    switch (view) {
    case View::tower: return QStringLiteral("tower");
    case View::spotter: return QStringLiteral("spotter");
    case View::ramp: return QStringLiteral("ramp");
    case View::orbit: return QStringLiteral("orbit");
    case View::follow: return QStringLiteral("follow");
    }
    return {};
}

std::optional<Tower3D::View> Tower3D::fromRaw(const QString &raw)
{
    for (View v : allViews()) {
        // Exact match over allViews(): a camera left out of that list can't be read back.
        if (rawValue(v) == raw)
            return v;
    }
    return std::nullopt;
}

std::optional<QString> Tower3D::pageFolder()
{
    const QString resources = AppPaths::resourceDir();
    // QDir takes an empty path as the working directory.
    if (resources.isEmpty())
        return std::nullopt;
    const QString folder = QDir(resources).filePath(QStringLiteral("tower3d"));
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("tower3d.html"))).isFile())
        return std::nullopt;
    return folder;
}

std::optional<Tower3D::Field> Tower3D::fieldPosition(const QString &icao)
{
    if (icao == u"KSAN")
        return Field{32.733564, -117.189664};
    return std::nullopt;
}

double Tower3D::hourOfDay(double worldTimeSec, std::optional<qint64> startMinuteOfDay)
{
    if (!startMinuteOfDay || !std::isfinite(worldTimeSec))
        return 12;
    // Wrapped into the day whatever the signs: an hour outside 0..24 means nothing to the page.
    double minute = std::fmod(worldTimeSec / 60.0 + double(*startMinuteOfDay), 1440.0);
    // fmod keeps the dividend's sign: -30 becomes 1410, or 23.5 hours.
    if (minute < 0)
        minute += 1440.0;
    const double hour = minute / 60.0;
    // A tiny negative remainder plus 1440 can round to 1440 itself, giving 24.
    return hour >= 24.0 ? 0.0 : hour;
}

bool Tower3D::isAvailable(const QString &icao)
{
    return fieldPosition(icao).has_value() && pageFolder().has_value();
}

void Tower3D::prepareWebEngine()
{
    if (::geteuid() != 0)
        return;
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Also as a flag, which holds whatever the variable above was set to.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Compares whole space-separated words, and flags already set are kept.
    if (!flags.split(' ').contains("--no-sandbox")) {
        flags = flags.trimmed();
        flags += flags.isEmpty() ? "--no-sandbox" : " --no-sandbox";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}
