#pragma once

#include "engine/XPlaneProbe.h"
#include "tower/XPlaneTowerLauncher.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

class QFileDialog;
class QNetworkAccessManager;
class QWidget;
class SettingsStore;

// The launcher that really hands a tower view to X-Plane 12: finds the installation, checks
// the plugin, writes the hand-off file, then has X-Plane load the flight through its web API,
// or starts X-Plane with a flight file and waits for the API. Everything it talks to can be
// replaced (tests use a fake installation, a loopback web API and a fake starter).
class XPlaneCabLauncher : public XPlaneTowerLauncher
{
    Q_OBJECT
public:
    using Starter = std::function<std::expected<void, QString>(const QString &program, const QStringList &arguments)>;

    struct Options
    {
        QUrl apiBase;                         // default: X-Plane's own, on this computer
        Starter starter;                      // default: a detached process, no shell
        std::function<qint64()> clockMs;      // monotonic; default: since the launcher was made
        std::function<QDateTime()> now;       // time written into the hand-off; default: now
        // The player picks a folder; none when they cancel. Default: no chooser.
        std::function<std::optional<QString>()> chooser;
        // Brings the running X-Plane to the front once it has the tower. Default: through the
        // window system (XPlaneWindow::raise).
        std::function<void()> raiser;
        QString home;                         // default: the user's home folder
        QString mediaRoot = QStringLiteral("/media");
        QString user;                         // default: the login name
        SettingsStore *store = nullptr;       // default: the app's store
        QNetworkAccessManager *network = nullptr; // default: the launcher's own
        int pauseMs = 2000;                   // between probes while X-Plane starts
        int probeTimeoutMs = 2000;
        int loadTimeoutMs = 30000;
        qint64 startWaitMs = 300000;          // how long a freshly started X-Plane may take
    };

    explicit XPlaneCabLauncher(QObject *parent = nullptr);
    explicit XPlaneCabLauncher(Options options, QObject *parent = nullptr);

    bool canHandOff() const override { return true; }

    // The sector of the last hand-off that succeeded (none when it had none).
    const std::optional<QString> &watchedSectorId() const { return m_watched; }
    // Told the watched sector on every hand-off that succeeds.
    void setProbe(XPlaneProbe *probe) { m_probe = probe; }

    static inline const QString kNoFolderText = QStringLiteral(
        "Couldn't find X-Plane 12. Choose its folder (the one with X-Plane-x86_64 in it) to play the tower in X-Plane.");
    static inline const QString kChooserTitle =
        QStringLiteral("Choose your X-Plane 12 folder (the one with X-Plane-x86_64 in it)");
    static constexpr int kBodyLimit = 300;

    // The folder chooser in the game's own look (never the desktop's dialog), over `parent`.
    static QFileDialog *folderDialog(QWidget *parent);
    // Runs the chooser modally; none when the player cancels.
    static std::optional<QString> chooseFolder(QWidget *parent);

protected:
    void handOff(const QString &icao, const std::optional<QString> &sectorId,
                 const std::optional<QUrl> &engineURL) override;

private:
    struct Job;
    void withFolder(std::shared_ptr<Job> job, std::optional<QString> folder);
    void afterPlugin(std::shared_ptr<Job> job, bool installed);
    void afterHandoffWritten(std::shared_ptr<Job> job, const QString &error);
    void loadFlight(std::shared_ptr<Job> job);
    void startXPlane(std::shared_ptr<Job> job);
    void waitForApi(std::shared_ptr<Job> job);
    void probe(std::function<void(bool)> answer);
    void fail(const std::shared_ptr<Job> &job, const QString &text);
    void open(const std::shared_ptr<Job> &job);
    bool current(const std::shared_ptr<Job> &job) const;

    Options m_options;
    std::optional<QString> m_watched;
    QPointer<XPlaneProbe> m_probe;
    quint64 m_generation = 0;
};
