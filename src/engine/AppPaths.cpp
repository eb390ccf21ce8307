/*
 * Resolves the writable support folder and the read-only lookup of resources, each from an
 * environment variable first and a platform location otherwise.
 */
#include "engine/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString supportDir()
{
    QString dir = qEnvironmentVariable("QF_SUPPORT_DIR");
    // An unset variable and one set to nothing both read as empty and take the default.
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillfield");
    QDir().mkpath(dir);
    return dir;
}

QString resourceDir()
{
    const QString dir = qEnvironmentVariable("QF_RESOURCES_DIR");
    if (!dir.isEmpty())
        return dir;
    return QCoreApplication::applicationDirPath();
}

QString resource(const QString &relativePath)
{
    return resourceDir() + QLatin1Char('/') + relativePath;
}

} // namespace AppPaths
