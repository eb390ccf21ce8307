/*
 * Looks for X-Plane by reading the "comm" name of each numbered directory under the proc root
 * until one matches. isRunning() repeats that scan only when its last result is a second old.
 */
#include "engine/XPlaneProbe.h"

#include <QDir>
#include <QFile>

XPlaneProbe::XPlaneProbe(QObject *parent)
    : XPlaneProbe(QStringLiteral("/proc"), parent)
{
}

XPlaneProbe::XPlaneProbe(const QString &procRoot, QObject *parent)
    : QObject(parent)
    , m_procRoot(procRoot)
{
}

bool XPlaneProbe::isRunning()
{
    // The timer is invalid until the first scan, which forces one on the first call.
    if (!m_scannedAt.isValid() || m_scannedAt.elapsed() >= 1000) {
        m_running = scan(m_procRoot);
        m_scannedAt.start();
    }
    return m_running;
}

bool XPlaneProbe::isXPlaneName(const QString &processName)
{
    // "comm" ends with a line break, which would defeat the exact comparison.
    const QString name = processName.trimmed();
    return name == QLatin1String("X-Plane") || name.startsWith(QLatin1String("X-Plane-"))
        || name.startsWith(QLatin1String("X-Plane "));
}

bool XPlaneProbe::scan(const QString &procRoot)
{
    const QDir root(procRoot);
    const QStringList entries = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // "comm" is cut at 15 bytes, which still keeps the "X-Plane" prefix.
        QFile comm(root.filePath(entry + QStringLiteral("/comm")));
        // A process may exit between the listing and this open; it is then passed over.
        if (comm.open(QIODevice::ReadOnly) && isXPlaneName(QString::fromUtf8(comm.readAll())))
            return true;
    }
    return false;
}
