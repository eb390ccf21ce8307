#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;
class QTemporaryDir;
class QTimer;

// The local engine process: our own copy of node running sim-server.mjs from the engine
// folder of the run-time resources, on a free loopback port. Starts it with a fixed
// environment, sends its output (and our own "[app] " lines) to engine.log, waits for its
// health check, restarts it when it dies unexpectedly (within limits) and stops it when the
// app quits. Lives on the main thread.
class LocalServer : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        enum class Kind { Stopped, Starting, Running, Failed };
        Kind kind = Kind::Stopped;
        int port = 0;    // Running only
        QString message; // Failed only: the text shown to the player

        static State stopped() { return {}; }
        static State starting() { return {Kind::Starting, 0, {}}; }
        static State running(int port) { return {Kind::Running, port, {}}; }
        static State failed(const QString &message) { return {Kind::Failed, 0, message}; }
        bool operator==(const State &) const = default;
    };

    // The engine's WebSocket address, or the text shown to the player.
    using StartResult = std::expected<QUrl, QString>;
    using StartCallback = std::function<void(const StartResult &)>;

    // Everything a test (or an unusual install) may want to change. Empty folders and unset
    // functions take the app's defaults.
    struct Options
    {
        QString engineDir;  // default: AppPaths::resource("engine")
        QString supportDir; // default: AppPaths::supportDir()
        std::chrono::milliseconds healthTimeout{60'000};
        std::chrono::milliseconds healthInterval{150};
        std::chrono::milliseconds healthRequestTimeout{500};
        std::chrono::milliseconds stopGrace{4'000}; // at quit and after a health time-out
        std::chrono::milliseconds crashWindow{300'000};
        int maxRestarts = 3; // unexpected exits within crashWindow that are still restarted
        qint64 logSizeCap = 16LL * 1024 * 1024;
        // The "engineURL" override; default: EngineEndpoint::overrideURL of the setting.
        std::function<std::optional<QUrl>()> overrideUrl;
        // SIM_TRAFFIC_LEVEL; default: AppSettings::shared().trafficLevel().
        std::function<QString()> trafficLevel;
        // SIM_CUSTOM_SCHEDULE, the active schedule's JSON or ""; default: "".
        std::function<QString()> customSchedule;
        // default: findFreePort().
        std::function<std::expected<quint16, QString>()> freePort;
    };

    explicit LocalServer(QObject *parent = nullptr);
    explicit LocalServer(Options options, QObject *parent = nullptr);
    ~LocalServer() override;

    const State &state() const { return m_state; }
    QString supportDir() const { return m_supportDir; }
    QString engineDir() const { return m_engineDir; }
    QString logPath() const;
    QString previousLogPath() const;
    QString pidPath() const;
    // The process id of the engine we run, or 0.
    qint64 enginePid() const;

    // The schedule text is asked at each launch; the session wires the schedule library.
    void setCustomScheduleProvider(std::function<QString()> provider) { m_opt.customSchedule = std::move(provider); }

    // Gives `done` the address to connect to: the "engineURL" override (nothing is launched),
    // the running engine, or a fresh one once it answers its health check. Callers during a
    // launch share it. `done` runs later on the main thread, never inside start(), and not
    // at all once `context` is gone.
    void start(QObject *context, StartCallback done);

    // Ends the engine: SIGTERM, SIGKILL after `grace`. Returns at once; a launch in flight
    // fails. Its exit is not taken for a crash.
    void stop(std::chrono::milliseconds grace);
    // The same, waiting up to `grace` (plus the kill) for the engine to be gone: at quit,
    // when no event loop will run again.
    void stopAndWait(std::chrono::milliseconds grace);

    // Binds 127.0.0.1:0 and gives back the port the system chose.
    static std::expected<quint16, QString> findFreePort();

    static QString engineMissingText();

signals:
    void stateChanged();

private:
    struct Launch;

    void beginLaunch();
    void launchStarted();
    void healthTick();
    void healthAnswered(QNetworkReply *reply);
    void failLaunch(const QString &message, bool log);
    void finishLaunch(const StartResult &result);
    void processExited(QProcess *process, int status);
    void terminate(QProcess *process, std::chrono::milliseconds grace, bool wait);
    void setState(const State &state);
    void deliver(QObject *context, const StartCallback &done, const StartResult &result);

    void openLog();
    void rotateLog();
    void appendLog(const QString &line);
    void writeLog(const QByteArray &bytes);
    void closeLog();

    Options m_opt;
    QString m_engineDir;
    QString m_supportDir;
    State m_state;
    QPointer<QProcess> m_process;
    bool m_stopping = false;
    std::deque<QElapsedTimer> m_restarts; // ages of unexpected exits
    std::unique_ptr<Launch> m_launch;
    // The engine's data for this run only, when the data folder can't take it.
    std::unique_ptr<QTemporaryDir> m_runOnlyData;
    QNetworkAccessManager m_nam;
    int m_logFd = -1;
    qint64 m_logSize = 0;
    bool m_logRotated = false;
    const QByteArray m_key;  // in every address we give; the engine reads it on its standard input
    quint16 m_lastPort = 0; // the port of the last launch, taken again when it is free
};
