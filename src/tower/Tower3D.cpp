#include "tower/Tower3D.h"

#include "engine/AppPaths.h"

#include <QDir>
#include <QFileInfo>

QList<Tower3D::View> Tower3D::allViews()
{
    return {View::tower, View::spotter, View::ramp, View::orbit, View::follow};
}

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
        if (rawValue(v) == raw)
            return v;
    }
    return std::nullopt;
}

std::optional<QString> Tower3D::pageFolder()
{
    const QString resources = AppPaths::resourceDir();
    if (resources.isEmpty())
        return std::nullopt;
    const QString folder = QDir(resources).filePath(QStringLiteral("tower3d"));
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("tower3d.html"))).isFile())
        return std::nullopt;
    return folder;
}

bool Tower3D::isAvailable(const QString &icao)
{
    // The airfields whose reference point the page knows.
    static const QStringList known{QStringLiteral("KSAN")};
    return known.contains(icao) && pageFolder().has_value();
}
