#include "engine/LocalServer.h"

#include "engine/AppPaths.h"
#include "engine/AppSettings.h"
#include "engine/EngineEndpoint.h"
#include "engine/SettingsStore.h"
#include "engine/StalePid.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcEngine, "quillfield.engine")

namespace {

const QString loopback = QStringLiteral("127.0.0.1");

// The engine obeys only connections that carry its key (and no browser's Origin).
QUrl engineUrl(int port, const QByteArray &key)
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/?key=%2").arg(port).arg(QString::fromLatin1(key)));
}

// One key for the life of this game: an engine restarted by itself keeps it, so another game
// given this engine's address (with the key) finds it again.
QByteArray makeKey()
{
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

// Whether nothing listens on 127.0.0.1:port. Address reuse as the engine binds it, so the
// closed connections an engine that died leaves behind don't count.
bool portFree(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// One environment string may not exceed 128 KiB (execve fails with E2BIG).
constexpr qsizetype maxEnvironmentValue = 120 * 1024;

} // namespace

struct LocalServer::Launch
{
    struct Waiter
    {
        QPointer<QObject> context;
        bool hasContext = false;
        StartCallback done;
    };

    ~Launch()
    {
        if (reply) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }

    QList<Waiter> waiters;
    QPointer<QProcess> process;
    quint16 port = 0;
    QElapsedTimer elapsed;
    QTimer tick;
    QPointer<QNetworkReply> reply;
};

LocalServer::LocalServer(QObject *parent)
    : LocalServer(Options{}, parent)
{
}

LocalServer::LocalServer(Options options, QObject *parent)
    : QObject(parent)
    , m_opt(std::move(options))
    , m_key(makeKey())
{
    m_engineDir = QDir::cleanPath(m_opt.engineDir.isEmpty() ? AppPaths::resource(QStringLiteral("engine"))
                                                            : m_opt.engineDir);
    m_supportDir = m_opt.supportDir.isEmpty() ? AppPaths::supportDir() : m_opt.supportDir;
    QDir().mkpath(m_supportDir);
    m_supportDir = QFileInfo(m_supportDir).absoluteFilePath();

    if (!m_opt.overrideUrl)
        m_opt.overrideUrl = [] {
            return EngineEndpoint::overrideURL(SettingsStore::instance().stringValue(QStringLiteral("engineURL")));
        };
    if (!m_opt.trafficLevel)
        m_opt.trafficLevel = [] { return AppSettings::shared().trafficLevel(); };
    if (!m_opt.customSchedule)
        m_opt.customSchedule = [] { return QString(); };
    if (!m_opt.freePort)
        m_opt.freePort = &LocalServer::findFreePort;

    // The health check talks to our own child on loopback: never through a proxy.
    m_nam.setProxy(QNetworkProxy::NoProxy);

    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { stopAndWait(m_opt.stopGrace); });
}

LocalServer::~LocalServer()
{
    // Nobody hears of it any more; the engine, and any earlier one still winding down, go
    // before we do.
    blockSignals(true);
    stopAndWait(m_opt.stopGrace);
    m_launch.reset();
    closeLog();
}

QString LocalServer::engineMissingText()
{
    return QStringLiteral("The engine isn't in the app (bin/engine). Run ./scripts/run, which sets up and builds it.");
}

QString LocalServer::logPath() const
{
    return m_supportDir + QStringLiteral("/engine.log");
}

QString LocalServer::previousLogPath() const
{
    return m_supportDir + QStringLiteral("/engine.previous.log");
}

QString LocalServer::pidPath() const
{
    return m_supportDir + QStringLiteral("/engine.pid");
}

qint64 LocalServer::enginePid() const
{
    return m_process ? m_process->processId() : 0;
}

// ---------------------------------------------------------------------------------------
// Start

void LocalServer::start(QObject *context, StartCallback done)
{
    if (const std::optional<QUrl> url = m_opt.overrideUrl()) {
        // A restart queued before the override appeared launches nothing either.
        if (!m_launch && m_state.kind == State::Kind::Starting && !m_process)
            setState(State::stopped());
        deliver(context, done, *url);
        return;
    }
    if (m_state.kind == State::Kind::Running && m_process && m_process->state() == QProcess::Running && !m_launch) {
        deliver(context, done, engineUrl(m_state.port, m_key));
        return;
    }
    const bool inFlight = bool(m_launch);
    if (!inFlight)
        m_launch = std::make_unique<Launch>();
    m_launch->waiters.append({context, context != nullptr, std::move(done)});
    if (!inFlight)
        beginLaunch();
}

void LocalServer::deliver(QObject *context, const StartCallback &done, const StartResult &result)
{
    if (!done)
        return;
    QMetaObject::invokeMethod(context ? context : this, [done, result] { done(result); }, Qt::QueuedConnection);
}

void LocalServer::beginLaunch()
{
    const QString node = m_engineDir + QStringLiteral("/node");
    const QString script = m_engineDir + QStringLiteral("/sim-server.mjs");
    const QFileInfo nodeInfo(node);
    if (!nodeInfo.isFile() || !nodeInfo.isExecutable() || !QFileInfo(script).isFile()) {
        failLaunch(engineMissingText(), true);
        return;
    }

    StalePid::killStale(pidPath(), node, script);
    // Never two engines of ours: one we still hold but no longer count on goes first.
    if (QProcess *previous = m_process) {
        m_process = nullptr;
        terminate(previous, m_opt.stopGrace, false);
    }

    setState(State::starting());
    m_stopping = false;

    // Back where the last engine listened when nobody took the port meanwhile: a game given
    // that address finds the engine again.
    const auto port = m_lastPort != 0 && portFree(m_lastPort) ? std::expected<quint16, QString>(m_lastPort)
                                                              : m_opt.freePort();
    if (!port) {
        // Not left at "starting": nothing would ever move it on.
        failLaunch(port.error(), false);
        return;
    }
    m_launch->port = *port;
    m_lastPort = *port;

    QString dataDir = m_supportDir + QStringLiteral("/sim-data");
    QString packsDir = m_supportDir + QStringLiteral("/packs");
    if (!QDir().mkpath(dataDir) || !QDir().mkpath(packsDir)) {
        // The data folder can't be written (read-only, a file in its place, a full disk): the
        // engine still runs, keeping its data for this run in a folder of its own.
        if (!m_runOnlyData)
            m_runOnlyData = std::make_unique<QTemporaryDir>();
        dataDir = m_runOnlyData->filePath(QStringLiteral("sim-data"));
        packsDir = m_runOnlyData->filePath(QStringLiteral("packs"));
        QDir().mkpath(dataDir);
        QDir().mkpath(packsDir);
        appendLog(QStringLiteral("the data folder can't be written; the engine's data is kept in %1 for this run")
                      .arg(m_runOnlyData->path()));
    }

    QString schedule = m_opt.customSchedule();
    if (schedule.size() > maxEnvironmentValue) {
        appendLog(QStringLiteral("custom schedule of %1 characters is too large for the engine; sent none")
                      .arg(schedule.size()));
        schedule.clear();
    }
    const QString home = qEnvironmentVariable("HOME");
    const QString tmp = qEnvironmentVariable("TMPDIR");

    // Exactly these variables: nothing else of our own environment reaches the engine.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home.isEmpty() ? QDir::homePath() : home);
    env.insert(QStringLiteral("TMPDIR"), tmp.isEmpty() ? QDir::tempPath() : tmp);
    env.insert(QStringLiteral("NODE_ENV"), QStringLiteral("production"));
    env.insert(QStringLiteral("SIM_MODE"), QStringLiteral("local"));
    env.insert(QStringLiteral("SIM_WARMUP_MIN"), QStringLiteral("15"));
    env.insert(QStringLiteral("SIM_TRAFFIC_LEVEL"), m_opt.trafficLevel());
    env.insert(QStringLiteral("SIM_CUSTOM_SCHEDULE"), schedule);
    env.insert(QStringLiteral("SIM_PORT"), QString::number(*port));
    env.insert(QStringLiteral("SIM_HOST"), loopback);
    env.insert(QStringLiteral("SIM_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("SIM_PACKS_DIR"), packsDir);
    env.insert(QStringLiteral("SIM_ROUTES_DIR"), m_engineDir + QStringLiteral("/routes"));
    env.insert(QStringLiteral("SIM_STATIC_DIR"), QString());

    auto *process = new QProcess(this);
    process->setProgram(node);
    process->setArguments({script});
    process->setWorkingDirectory(dataDir);
    process->setProcessEnvironment(env);
    // Output comes through us so the log's size cap holds for the engine's lines too.
    process->setProcessChannelMode(QProcess::MergedChannels);
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        // The engine goes when we go, even when we crash. (Runs between fork and exec.)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });

    openLog();
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { writeLog(process->readAllStandardOutput()); });
    connect(process, &QProcess::finished, this,
            [this, process](int code, QProcess::ExitStatus) { processExited(process, code); });
    connect(process, &QProcess::started, this, [this, process] {
        // The key goes down a pipe only the engine reads: not on its command line or in its
        // environment, where another user's `ps` could see it.
        process->write(m_key + '\n');
        process->closeWriteChannel();
        if (m_launch && m_launch->process == process)
            launchStarted();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        const bool current = m_process == process;
        if (current)
            m_process = nullptr;
        process->deleteLater();
        if (current && m_launch && m_launch->process == process)
            failLaunch(QStringLiteral("The engine didn't start: ") + process->errorString(), true);
    });

    m_process = process;
    m_launch->process = process;
    process->start(); // may report a failure at once; touch nothing of the launch after it
}

void LocalServer::launchStarted()
{
    const qint64 pid = m_process ? m_process->processId() : 0;
    QSaveFile pidFile(pidPath());
    if (pidFile.open(QIODevice::WriteOnly)) {
        pidFile.write(QByteArray::number(pid));
        pidFile.commit();
    }
    // The key stays between this game and its engine: it goes to no log.
    appendLog(QStringLiteral("started engine pid %1 on 127.0.0.1:%2").arg(pid).arg(m_launch->port));

    m_launch->elapsed.start();
    m_launch->tick.setSingleShot(true);
    connect(&m_launch->tick, &QTimer::timeout, this, &LocalServer::healthTick);
    healthTick();
}

void LocalServer::healthTick()
{
    if (!m_launch)
        return;
    if (m_launch->elapsed.elapsed() >= m_opt.healthTimeout.count()) {
        const quint16 port = m_launch->port;
        // Stop without waiting here: the window stays responsive while the engine winds down.
        m_stopping = true;
        if (QProcess *process = m_process) {
            m_process = nullptr;
            terminate(process, m_opt.stopGrace, false);
        }
        QFile::remove(pidPath());
        failLaunch(QStringLiteral("The engine didn't answer on 127.0.0.1:%1 within a minute (see %2).")
                       .arg(port)
                       .arg(logPath()),
                   true);
        return;
    }
    if (!m_launch->process || m_launch->process->state() == QProcess::NotRunning) {
        if (m_process == m_launch->process) {
            // Its exit is this failure, not a crash to restart from.
            m_process = nullptr;
            QFile::remove(pidPath());
        }
        failLaunch(QStringLiteral("The engine stopped while starting (see %1).").arg(logPath()), true);
        return;
    }
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/health").arg(m_launch->port)));
    request.setTransferTimeout(int(m_opt.healthRequestTimeout.count()));
    QNetworkReply *reply = m_nam.get(request);
    m_launch->reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { healthAnswered(reply); });
}

void LocalServer::healthAnswered(QNetworkReply *reply)
{
    reply->deleteLater();
    if (!m_launch || m_launch->reply != reply)
        return;
    m_launch->reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        const quint16 port = m_launch->port;
        setState(State::running(port));
        finishLaunch(engineUrl(port, m_key));
        return;
    }
    m_launch->tick.start(m_opt.healthInterval);
}

void LocalServer::failLaunch(const QString &message, bool log)
{
    setState(State::failed(message));
    if (log)
        appendLog(message);
    finishLaunch(std::unexpected(message));
}

void LocalServer::finishLaunch(const StartResult &result)
{
    const std::unique_ptr<Launch> launch = std::move(m_launch);
    if (!launch)
        return;
    for (const Launch::Waiter &waiter : launch->waiters) {
        if (waiter.hasContext && !waiter.context)
            continue;
        deliver(waiter.context, waiter.done, result);
    }
}

// ---------------------------------------------------------------------------------------
// Exit, restart and stop

void LocalServer::processExited(QProcess *process, int status)
{
    writeLog(process->readAllStandardOutput());
    appendLog(QStringLiteral("engine exited (status %1)").arg(status));
    process->deleteLater();
    if (process != m_process)
        return; // stopped or replaced

    m_process = nullptr;
    QFile::remove(pidPath());
    const bool launching = m_launch && m_launch->process == process;
    if (m_stopping) {
        setState(State::stopped());
        return;
    }

    while (!m_restarts.empty() && m_restarts.front().elapsed() >= m_opt.crashWindow.count())
        m_restarts.pop_front();
    QElapsedTimer now;
    now.start();
    m_restarts.push_back(now);

    if (launching) {
        // A start failure is the caller's to retry, not ours.
        failLaunch(QStringLiteral("The engine stopped while starting (see %1).").arg(logPath()), true);
        return;
    }
    const auto count = qsizetype(m_restarts.size());
    if (count > m_opt.maxRestarts) {
        setState(State::failed(QStringLiteral("The engine stopped %1 times in five minutes (see %2).")
                                   .arg(count)
                                   .arg(logPath())));
        return;
    }
    setState(State::starting());
    QTimer::singleShot(0, this, [this] {
        // A stop in the meantime cancels the restart.
        if (!m_stopping && m_state.kind == State::Kind::Starting)
            start(nullptr, {});
    });
}

void LocalServer::terminate(QProcess *process, std::chrono::milliseconds grace, bool wait)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    // Through the QProcess: it still holds its child, so the pid cannot have been reused.
    process->terminate();
    if (wait) {
        if (!process->waitForFinished(int(grace.count()))) {
            process->kill();
            process->waitForFinished(2000);
        }
        return;
    }
    QTimer::singleShot(grace, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void LocalServer::stop(std::chrono::milliseconds grace)
{
    m_stopping = true;
    QProcess *process = m_process;
    if (!process && !m_launch) {
        // A restart that was about to begin is off: not left "starting" for good.
        if (m_state.kind == State::Kind::Starting)
            setState(State::stopped());
        return;
    }
    m_process = nullptr;
    terminate(process, grace, false);
    QFile::remove(pidPath());
    setState(State::stopped());
    if (m_launch)
        finishLaunch(std::unexpected(QStringLiteral("The engine was stopped while starting.")));
}

void LocalServer::stopAndWait(std::chrono::milliseconds grace)
{
    stop(grace);
    // Wait for the current engine and for any earlier one still winding down.
    const auto children = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : children)
        terminate(process, grace, true);
}

void LocalServer::setState(const State &state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

std::expected<quint16, QString> LocalServer::findFreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::unexpected(QStringLiteral("No socket for the engine's port."));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
                    && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
    ::close(fd);
    if (!ok)
        return std::unexpected(QStringLiteral("Couldn't find a free port for the engine."));
    return ntohs(addr.sin_port);
}

// ---------------------------------------------------------------------------------------
// engine.log

void LocalServer::openLog()
{
    if (m_logFd >= 0)
        return;
    const QByteArray path = QFile::encodeName(logPath());
    if (!m_logRotated) {
        // Once per run: the last run's log becomes the previous one.
        m_logRotated = true;
        QFile::remove(previousLogPath());
        QFile::rename(logPath(), previousLogPath());
    }
    // Owner-only: the log may hold the user's paths and the engine's secrets.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcEngine) << "can't open" << logPath() << ::strerror(errno);
        return;
    }
    ::fchmod(fd, 0600);
    struct stat st{};
    m_logSize = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    m_logFd = fd;
}

void LocalServer::closeLog()
{
    if (m_logFd >= 0)
        ::close(m_logFd);
    m_logFd = -1;
}

void LocalServer::rotateLog()
{
    closeLog();
    QFile::remove(previousLogPath());
    QFile::rename(logPath(), previousLogPath());
    openLog();
}

void LocalServer::writeLog(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    openLog();
    if (m_logFd < 0)
        return;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_logFd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        left -= n;
        m_logSize += n;
    }
    if (m_opt.logSizeCap > 0 && m_logSize > m_opt.logSizeCap)
        rotateLog();
}

void LocalServer::appendLog(const QString &line)
{
    qCInfo(lcEngine).noquote() << line;
    writeLog(QByteArrayLiteral("[app] ") + line.toUtf8() + '\n');
}
