#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <optional>

// Whether X-Plane runs on this computer, and which tower cab the program has it show.
// The answer comes from a scan of the running processes, kept for a second so that a busy
// radio does not read /proc for every line. Main thread only.
class XPlaneProbe : public QObject
{
    Q_OBJECT
public:
    explicit XPlaneProbe(QObject *parent = nullptr);
    // `procRoot` stands in for /proc (tests).
    XPlaneProbe(const QString &procRoot, QObject *parent);

    // The sector whose tower cab X-Plane was launched on; set by the tower launcher.
    const std::optional<QString> &watchedSectorId() const { return m_watched; }
    void setWatchedSectorId(const std::optional<QString> &sectorId) { m_watched = sectorId; }

    virtual bool isRunning();

    // X-Plane's executables are named "X-Plane", "X-Plane-x86_64" and the like.
    static bool isXPlaneName(const QString &processName);
    // One scan of `procRoot`: any process whose name is X-Plane's.
    static bool scan(const QString &procRoot);

private:
    QString m_procRoot;
    std::optional<QString> m_watched;
    QElapsedTimer m_scannedAt;
    bool m_running = false;
};
