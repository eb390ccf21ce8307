#include "engine/HostedSocket.h"
#include "common/TestPaths.h"
#include "engine/LocalServer.h"
#include "engine/StalePid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTcpServer>
#include <QUrlQuery>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString realEngineDir = (qfBinDir() + QStringLiteral("/engine"));

// Signal 0 delivers nothing and only asks whether the process exists. The pid > 0 test has to come
// first, because kill() takes 0 and negative numbers as process groups.
bool alive(qint64 pid)
{
    // A zombie still answers kill(); it no longer has an executable.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0 && !StalePid::executablePath(pid).isEmpty();
}

// A file that can't be opened reads as empty, so a test can poll for a log line before the log
// exists and simply see no match yet.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The environment a running process was started with.
QMap<QString, QString> environmentOf(qint64 pid)
{
    QMap<QString, QString> env;
    // Entries in environ are NUL-terminated, so the split leaves an empty piece at the end, which
    // is skipped below.
    for (const QByteArray &entry : readAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0')) {
        if (entry.isEmpty())
            continue;
        // Only the first '=' separates name from value; later ones belong to the value.
        const qsizetype eq = entry.indexOf('=');
        env.insert(QString::fromUtf8(entry.left(eq)), QString::fromUtf8(entry.mid(eq + 1)));
    }
    return env;
}

int count(const QByteArray &haystack, const QByteArray &needle)
{
    int n = 0;
    // The search resumes one byte after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa". The log prefixes counted here can't overlap themselves.
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
        ++n;
    return n;
}

// What start() handed back.
struct Answer
{
    // Two layers: an empty optional means no answer yet, while the StartResult inside it says
    // whether the start succeeded or failed.
    std::optional<LocalServer::StartResult> result;
    LocalServer::StartCallback callback()
    {
        // The lambda keeps a pointer to this object, so an Answer must stay where it is for as
        // long as the callback can still be called.
        return [this](const LocalServer::StartResult &r) { result = r; };
    }
};

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data supplies the rows for the test of
// the same name, and init() and cleanup() run around every row, not just once per test.
class TestLocalServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startRunsEngineAndStops_data();
    void startRunsEngineAndStops();
    void unwritableDataFolderStillRunsTheEngine();
    void concurrentStartsShareOneLaunch();
    void overrideLaunchesNothing();
    void quitStopsTheEngine();
    void engineDiesWithACrashedApp();

    void neverHealthyTimesOut_data();
    void neverHealthyTimesOut();
    void stopAfterTimeOutDoesNotWait();
    void exitDuringHealthWait();
    void crashLoopRestartsThreeTimesThenFails();
    void restartTakesTheOldPortWhenFree_data();
    void restartTakesTheOldPortWhenFree();
    void stopRightAfterACrashCancelsTheRestart();
    void startFailures_data();
    void startFailures();
    void logIsPrivateAndCapped();

    void stalePid_data();
    void stalePid();

private:
    LocalServer::Options options(const QString &engineDir) const;
    void setMode(const QString &words);
    QProcess *spawn(const QString &program, const QStringList &args);
    LocalServer::StartResult startAndWait(LocalServer &server);
    // These two helpers fix the folder layout in one place: initTestCase() builds to it, and the
    // command line checks and the broken engine folders rely on it.
    static QString nodePath(const QString &engineDir) { return engineDir + "/node"; }
    static QString scriptPath(const QString &engineDir) { return engineDir + "/sim-server.mjs"; }

    QTemporaryDir m_engineRoot;
    QString m_engineDir; // our node copy + the fake script
    // Replaced in init(), so pid files and logs from one test or row are not seen by the next.
    std::unique_ptr<QTemporaryDir> m_support;
    // Owns what spawn() started; cleanup() kills and deletes these processes even when a test
    // returned early on a failed check.
    QList<QProcess *> m_spawned;
};

void TestLocalServer::initTestCase()
{
    QVERIFY(m_engineRoot.isValid());
    m_engineDir = m_engineRoot.path() + "/engine";
    QVERIFY(QDir().mkpath(m_engineDir + "/routes"));
    // The engine is a real executable of its own (a link would resolve to /usr/bin/node).
    const QString node = nodePath(m_engineDir);
    // A hard link has a path of its own, so /proc names the file in this folder as the executable.
    // Linking fails across file systems, for instance when the temporary folder is on another
    // mount, and then the binary is copied instead.
    if (::link("/usr/bin/node", QFile::encodeName(node).constData()) != 0)
        QVERIFY(QFile::copy("/usr/bin/node", node));
    QVERIFY(QFile::setPermissions(node, QFile::permissions(node) | QFile::ExeOwner));
    QVERIFY(QFile::copy((qfSourceDir() + QStringLiteral("/tests/engine/data/fake-engine.mjs")), scriptPath(m_engineDir)));
}

void TestLocalServer::init()
{
    m_support = std::make_unique<QTemporaryDir>();
    QVERIFY(m_support->isValid());
    // The engine folder is shared by all tests, so a mode such as "silent" left by the previous
    // one would otherwise carry over.
    setMode({});
}

void TestLocalServer::cleanup()
{
    for (QProcess *p : std::as_const(m_spawned)) {
        p->kill();
        // Waiting after the kill reaps the child, so no zombie keeps the pid and the QProcess is
        // not deleted while still running.
        p->waitForFinished();
        delete p;
    }
    m_spawned.clear();
}

LocalServer::Options TestLocalServer::options(const QString &engineDir) const
{
    LocalServer::Options o;
    o.engineDir = engineDir;
    o.supportDir = m_support->path();
    o.healthTimeout = 20s;
    // Polling every 20 ms keeps the tests quick, while the 20 s limit leaves room for a slow
    // machine. Tests about timeouts shorten the limit themselves.
    o.healthInterval = 20ms;
    o.stopGrace = 2s;
    // No override, so start() really launches an engine; overrideLaunchesNothing() replaces this
    // one.
    o.overrideUrl = [] { return std::nullopt; };
    // This value and the schedule below are looked for again in the engine's environment by
    // startRunsEngineAndStops().
    o.trafficLevel = [] { return QStringLiteral("busy"); };
    o.customSchedule = [] { return QStringLiteral("{\"id\":\"day\"}"); };
    return o;
}

void TestLocalServer::setMode(const QString &words)
{
    // The file lies in the folder that the engine is given as SIM_ROUTES_DIR. Write it before
    // start(), so that the launched process finds it.
    writeFile(m_engineDir + "/routes/mode", words.toUtf8());
}

QProcess *TestLocalServer::spawn(const QString &program, const QStringList &args)
{
    auto *p = new QProcess;
    p->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p->start(program, args);
    // Returns null if the program could not be started. Otherwise the process belongs to
    // m_spawned, and callers must not delete it.
    if (!p->waitForStarted()) {
        delete p;
        return nullptr;
    }
    m_spawned << p;
    return p;
}

LocalServer::StartResult TestLocalServer::startAndWait(LocalServer &server)
{
    Answer answer;
    server.start(this, answer.callback());
    // Runs the event loop until the callback fires. The 30 s limit lies above the 20 s health
    // timeout from options(), so the server's own timeout error is normally what comes back, not
    // the one made up here.
    if (!QTest::qWaitFor([&] { return answer.result.has_value(); }, 30000))
        return std::unexpected(QStringLiteral("start() never answered"));
    return *answer.result;
}

// ---------------------------------------------------------------------------------------

void TestLocalServer::startRunsEngineAndStops_data()
{
    QTest::addColumn<bool>("real");
    QTest::newRow("stand-in engine script") << false;
    QTest::newRow("the real engine") << true;
}

void TestLocalServer::startRunsEngineAndStops()
{
    QFETCH(bool, real);
    // The real engine is a separate build target, so its row is skipped rather than failed when it
    // has not been laid out.
    if (real && !QFileInfo::exists(scriptPath(realEngineDir)))
        QSKIP(qPrintable(QStringLiteral("The real engine is not laid out in ") + qfBinDir() + QStringLiteral("/engine (build the qf_sim_runtime target).")));
    const QString engineDir = real ? realEngineDir : m_engineDir;

    // A pid file left by an earlier run that names someone else's program: removed, not signalled.
    QProcess *bystander = spawn("/bin/sleep", {"30"});
    QVERIFY(bystander);
    writeFile(m_support->path() + "/engine.pid", QByteArray::number(bystander->processId()));

    LocalServer server(options(engineDir));
    // The spy has to exist before start(), or the change to the starting state could be missed.
    QSignalSpy changes(&server, &LocalServer::stateChanged);
    Answer answer;
    server.start(this, answer.callback());
    QVERIFY(!answer.result); // never answered from inside start()
    QTRY_VERIFY_WITH_TIMEOUT(answer.result.has_value(), 30000);
    QVERIFY2(answer.result->has_value(), qPrintable(answer.result->error()));

    const int port = server.state().port;
    // The port is taken from the state itself, so this line only proves that the kind is running;
    // the address check below ties the port to the URL handed out.
    QCOMPARE(server.state(), LocalServer::State::running(port));
    const QUrl url = answer.result->value();
    // With the query removed, the rest of the address must match exactly; the key is checked apart
    // because it isn't known in advance.
    QCOMPARE(url.adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    const QString key = QUrlQuery(url).queryItemValue(QStringLiteral("key"));
    QCOMPARE(key.size(), 64);
    QVERIFY(changes.size() >= 2); // starting, running
    QVERIFY(alive(bystander->processId()));

    // The engine's files.
    const qint64 pid = server.enginePid();
    QVERIFY(alive(pid));
    QCOMPARE(readAll(server.pidPath()).trimmed(), QByteArray::number(pid));
    const QByteArray log = readAll(server.logPath());
    QVERIFY(log.contains(QStringLiteral("[app] started engine pid %1 on 127.0.0.1:%2\n").arg(pid).arg(port).toUtf8()));
    // The mask 0x7777 keeps the read, write and execute bits for owner, current user, group and
    // others. The expected value is 0x6600, so a single group or other bit makes the comparison
    // fail.
    QCOMPARE(QFileInfo(server.logPath()).permissions() & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // What the engine was started with: exactly these 13 variables, its folders, one argument.
    const QString support = QFileInfo(m_support->path()).absoluteFilePath();
    const QMap<QString, QString> env = environmentOf(pid);
    QCOMPARE(env.size(), 13);
    QCOMPARE(env.value("NODE_ENV"), QStringLiteral("production"));
    QCOMPARE(env.value("SIM_MODE"), QStringLiteral("local"));
    QCOMPARE(env.value("SIM_WARMUP_MIN"), QStringLiteral("15"));
    QCOMPARE(env.value("SIM_TRAFFIC_LEVEL"), QStringLiteral("busy"));
    QCOMPARE(env.value("SIM_CUSTOM_SCHEDULE"), QStringLiteral("{\"id\":\"day\"}"));
    QCOMPARE(env.value("SIM_PORT"), QString::number(port));
    QCOMPARE(env.value("SIM_HOST"), QStringLiteral("127.0.0.1"));
    QCOMPARE(env.value("SIM_DATA_DIR"), support + "/sim-data");
    QCOMPARE(env.value("SIM_PACKS_DIR"), support + "/packs");
    QCOMPARE(env.value("SIM_ROUTES_DIR"), engineDir + "/routes");
    // value() gives the same result for a missing name as for an empty one, so contains() is
    // needed to show that the variable is really set.
    QVERIFY(env.contains("SIM_STATIC_DIR"));
    QCOMPARE(env.value("SIM_STATIC_DIR"), QString());
    QVERIFY(!env.value("HOME").isEmpty());
    QVERIFY(!env.value("TMPDIR").isEmpty());
    QVERIFY(QFileInfo(support + "/packs").isDir());
    // The working directory is read from /proc, which shows where the process actually runs rather
    // than what the server asked for.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), support + "/sim-data");
    // The full argument list is compared, so an extra argument would fail here. StalePid
    // recognises an engine by the same node and script paths.
    QCOMPARE(StalePid::commandLine(pid), QStringList({nodePath(engineDir), scriptPath(engineDir)}));
    // The key went down the engine's standard input: nowhere another user's `ps` reads.
    for (const QString &value : env)
        QVERIFY(!value.contains(key));
    QVERIFY(!readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(key.toLatin1()));
    // The counterpart of the bystander check: a running engine must be recognised as ours, or a
    // pid file left behind by a crash would never lead to its end.
    QVERIFY(StalePid::isOurEngine(pid, nodePath(engineDir), scriptPath(engineDir)));

    // The engine speaks WebSocket on that port: the pong opens the socket.
    if (real) {
        HostedSocket socket(answer.result->value());
        bool opened = false;
        socket.onOpen = [&] { opened = true; };
        socket.open();
        QTRY_VERIFY_WITH_TIMEOUT(opened, 10000);
        socket.close();
    }

    // A later start reuses the running engine.
    Answer again;
    server.start(this, again.callback());
    QTRY_VERIFY(again.result.has_value());
    // The whole URL is compared, key included, so a second caller gets the same address and not
    // merely the same port.
    QCOMPARE(*again.result, *answer.result);
    QCOMPARE(server.enginePid(), pid);

    // Stop: the engine ends, its pid file goes, and the exit is not taken for a crash.
    server.stop(2s);
    QCOMPARE(server.state(), LocalServer::State::stopped());
    QVERIFY(!QFileInfo::exists(server.pidPath()));
    // The exit line is polled for, since it is written when the exit is noticed, which can be
    // after stop() has returned.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(server.logPath()).contains("[app] engine exited (status "), 10000);
    QVERIFY(!alive(pid));
    // Gives a mistaken restart time to show itself; the state and the single launch line are then
    // checked once more.
    QTest::qWait(100);
    QCOMPARE(server.state(), LocalServer::State::stopped());
    QCOMPARE(count(readAll(server.logPath()), "[app] started engine pid"), 1);
}

// A data folder that can't be written (here a file in its place) doesn't keep the engine from
// running: its data goes to a folder of its own for this run.
void TestLocalServer::unwritableDataFolderStillRunsTheEngine()
{
    // A file in the folder's place blocks even root, whom permission bits would not stop.
    writeFile(m_support->path() + "/Quillfield", "a file, not a folder");
    LocalServer::Options o = options(m_engineDir);
    o.supportDir = m_support->path() + "/Quillfield";
    LocalServer server(o);
    Answer answer;
    server.start(this, answer.callback());
    QTRY_VERIFY_WITH_TIMEOUT(answer.result.has_value(), 30000);
    QVERIFY2(answer.result->has_value(), qPrintable(answer.result->error()));
    const QMap<QString, QString> env = environmentOf(server.enginePid());
    for (const char *key : {"SIM_DATA_DIR", "SIM_PACKS_DIR"}) {
        const QString dir = env.value(QString::fromLatin1(key));
        QVERIFY2(QFileInfo(dir).isDir() && QFileInfo(dir).isWritable(), qPrintable(dir));
        // Being writable is not enough: the path must also lie outside the unusable folder, which
        // shows that a replacement was chosen.
        QVERIFY2(!dir.startsWith(o.supportDir), qPrintable(dir));
    }
    server.stopAndWait(2s);
}

void TestLocalServer::concurrentStartsShareOneLaunch()
{
    LocalServer server(options(m_engineDir));
    Answer first, second;
    server.start(this, first.callback());
    // No event has been handled since the first call, so the launch is still pending and this
    // caller has to join it.
    server.start(this, second.callback());
    // A caller that goes away before the answer hears nothing.
    auto *gone = new QObject;
    bool goneCalled = false;
    // The first argument is the context object that ties the callback to its owner's lifetime. It
    // is deleted before the event loop runs, so the answer finds no one to call.
    server.start(gone, [&](const LocalServer::StartResult &) { goneCalled = true; });
    delete gone;

    QTRY_VERIFY_WITH_TIMEOUT(first.result && second.result, 30000);
    QVERIFY(first.result->has_value());
    QCOMPARE(*first.result, *second.result);
    QCOMPARE(count(readAll(server.logPath()), "[app] started engine pid"), 1);
    // A late call to the deleted owner's callback would arrive within this wait.
    QTest::qWait(50);
    QVERIFY(!goneCalled);
}

void TestLocalServer::overrideLaunchesNothing()
{
    LocalServer::Options o = options(m_engineDir);
    o.overrideUrl = [] { return std::optional<QUrl>(QUrl("ws://127.0.0.1:4321")); };
    LocalServer server(o);
    QCOMPARE(startAndWait(server), LocalServer::StartResult(QUrl("ws://127.0.0.1:4321")));
    // Success with an override leaves the server in its stopped state: there is no process, so
    // there must be no pid, pid file or log either.
    QCOMPARE(server.state(), LocalServer::State::stopped());
    QCOMPARE(server.enginePid(), 0);
    QVERIFY(!QFileInfo::exists(server.pidPath()));
    QVERIFY(!QFileInfo::exists(server.logPath()));
}

void TestLocalServer::quitStopsTheEngine()
{
    qint64 pid = 0;
    QString pidPath;
    {
        LocalServer server(options(m_engineDir));
        QVERIFY(startAndWait(server).has_value());
        pid = server.enginePid();
        pidPath = server.pidPath();
        QVERIFY(alive(pid));

        // The app's last event loop ends: the engine is gone before exec() returns.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        // Checked without polling on purpose: the engine must already be gone when exec() returns,
        // since a real app may run no more events after that.
        QVERIFY(!alive(pid));
        QVERIFY(!QFileInfo::exists(pidPath));
        QCOMPARE(server.state(), LocalServer::State::stopped());
    }

    // Dropping the server ends its engine as well.
    {
        LocalServer server(options(m_engineDir));
        QVERIFY(startAndWait(server).has_value());
        // The pid is copied out because the server is destroyed at the closing brace; the check
        // after it doesn't poll, so the destructor itself has to see the engine end.
        pid = server.enginePid();
    }
    QVERIFY(!alive(pid));
}

void TestLocalServer::engineDiesWithACrashedApp()
{
    // This test program, run as an app that starts the engine and is then killed outright.
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // main() looks for this variable and runs crashingApp() instead of the tests.
    env.insert("QF_CRASHING_APP_ENGINE", m_engineDir);
    env.insert("QF_CRASHING_APP_SUPPORT", m_support->path());
    app.setProcessEnvironment(env);
    app.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(app.waitForFinished(30000));
    // CrashExit shows that the child died by a signal. If its engine had failed to start, it would
    // have left through _exit(2), which counts as a normal exit.
    QCOMPARE(app.exitStatus(), QProcess::CrashExit);
    // Missing or unreadable output converts to 0, which the next check rejects.
    const qint64 pid = app.readAllStandardOutput().trimmed().toLongLong();
    QVERIFY(pid > 0);
    // The engine's end follows the app's death a little later, hence the polling. The app was
    // killed outright, so its own stop code can't have done this.
    QTRY_VERIFY_WITH_TIMEOUT(!alive(pid), 10000);
}

void TestLocalServer::neverHealthyTimesOut_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("never answers") << "silent";
    QTest::newRow("answers 503") << "unhealthy";
}

void TestLocalServer::neverHealthyTimesOut()
{
    QFETCH(QString, mode);
    setMode(mode);
    LocalServer::Options o = options(m_engineDir);
    // Short, because both rows always wait it out in full.
    o.healthTimeout = 800ms;
    LocalServer server(o);
    const LocalServer::StartResult result = startAndWait(server);
    QVERIFY(!result.has_value());

    const QByteArray log = readAll(server.logPath());
    const qsizetype at = log.indexOf("on 127.0.0.1:");
    QVERIFY(at > 0);
    const int port = log.mid(at + 13, log.indexOf('\n', at) - at - 13).toInt();
    // The sentence is fixed text and says "a minute" whatever healthTimeout is, here 800 ms.
    const QString expected = QStringLiteral("The engine didn't answer on 127.0.0.1:%1 within a minute (see %2).")
                                 .arg(port)
                                 .arg(server.logPath());
    // The same text must reach the caller, the state and the log, so all three are compared with
    // one string.
    QCOMPARE(result.error(), expected);
    QCOMPARE(server.state(), LocalServer::State::failed(expected));
    QVERIFY(log.contains("[app] " + expected.toUtf8()));
    QVERIFY(!QFileInfo::exists(server.pidPath()));
    // The engine is stopped, and its exit is no crash: no restart, the failure stays.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(server.logPath()).contains("[app] engine exited (status "), 15000);
    QTest::qWait(100);
    QCOMPARE(server.state(), LocalServer::State::failed(expected));
    QCOMPARE(count(readAll(server.logPath()), "[app] started engine pid"), 1);
}

void TestLocalServer::stopAfterTimeOutDoesNotWait()
{
    // An engine that ignores SIGTERM and never listens.
    QTemporaryDir root;
    const QString dir = root.path() + "/engine";
    QDir().mkpath(dir + "/routes");
    // An ignored signal stays ignored across exec, so sleep ignores SIGTERM as well and only
    // SIGKILL ends it early. Using exec also keeps the pid, so the logged pid is that of the
    // sleeping process.
    writeFile(nodePath(dir), "#!/bin/sh\ntrap '' TERM\nexec sleep 60\n");
    QFile::setPermissions(nodePath(dir), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(scriptPath(dir), "");

    LocalServer::Options o = options(dir);
    o.healthTimeout = 1s;
    // Long enough that the engine can still be seen alive right after the failure is reported. If
    // start() waited for the process to end, the alive() check below would fail.
    o.stopGrace = 3s;
    LocalServer server(o);
    const LocalServer::StartResult result = startAndWait(server);
    QVERIFY(!result.has_value());
    QVERIFY(result.error().startsWith("The engine didn't answer on 127.0.0.1:"));

    // The failure did not wait out the grace period: the engine is still there, and is
    // killed once the grace period is over.
    const QByteArray log = readAll(server.logPath());
    const QByteArray startedLine = "[app] started engine pid ";
    // Points just past the marker, at the first digit; the next line reads up to the following
    // space, so "pid 4711 on" gives 4711.
    const qsizetype p = log.indexOf(startedLine) + startedLine.size();
    const qint64 pid = log.mid(p, log.indexOf(' ', p) - p).toLongLong();
    QVERIFY(alive(pid));
    QTRY_VERIFY_WITH_TIMEOUT(!alive(pid), 15000);
    // Status 9 is the number of SIGKILL, which shows that the engine was forced to end and didn't
    // leave by itself.
    QTRY_VERIFY(readAll(server.logPath()).contains("[app] engine exited (status 9)"));
    // The late exit must not turn the reported failure into stopped or into a restart.
    QCOMPARE(server.state().kind, LocalServer::State::Kind::Failed);
}

void TestLocalServer::exitDuringHealthWait()
{
    setMode("die");
    LocalServer server(options(m_engineDir));
    const LocalServer::StartResult result = startAndWait(server);
    const QString expected = QStringLiteral("The engine stopped while starting (see %1).").arg(server.logPath());
    QVERIFY(!result.has_value());
    QCOMPARE(result.error(), expected);
    QCOMPARE(server.state(), LocalServer::State::failed(expected));
    // Unlike a crash after a healthy start, an exit before the first healthy answer ends the
    // attempt for good.
    QTest::qWait(200); // no restart follows a failed start
    QCOMPARE(server.state(), LocalServer::State::failed(expected));
    const QByteArray log = readAll(server.logPath());
    QCOMPARE(count(log, "[app] started engine pid"), 1);
    QVERIFY(log.contains("[app] engine exited (status 3)"));
    QVERIFY(log.contains("[app] " + expected.toUtf8()));
    QVERIFY(!QFileInfo::exists(server.pidPath()));
}

void TestLocalServer::crashLoopRestartsThreeTimesThenFails()
{
    // The previous run's log becomes engine.previous.log once; this run's launches share one log.
    writeFile(m_support->path() + "/engine.log", "earlier run\n");
    writeFile(m_support->path() + "/engine.previous.log", "run before that\n");

    setMode("flap");
    LocalServer server(options(m_engineDir));
    QList<LocalServer::State> states;
    // Connected before the start so that every change is recorded; the list is used below to count
    // the running states and compare their ports.
    connect(&server, &LocalServer::stateChanged, this, [&] { states << server.state(); });
    // Answers at the first healthy launch. The crashes come afterwards, so the start itself still
    // counts as a success.
    const LocalServer::StartResult result = startAndWait(server);
    QVERIFY(result.has_value());

    // Four exits are the first launch plus three restarts; the fourth exit is the one that gives
    // up.
    const QString expected = QStringLiteral("The engine stopped 4 times in five minutes (see %1).").arg(server.logPath());
    QTRY_COMPARE_WITH_TIMEOUT(server.state(), LocalServer::State::failed(expected), 60000);
    const QByteArray log = readAll(server.logPath());
    QCOMPARE(count(log, "[app] started engine pid"), 4);
    QCOMPARE(count(log, "[app] engine exited (status 1)"), 4);
    QVERIFY(!log.contains(expected.toUtf8())); // shown, not logged
    QVERIFY(!log.contains("earlier run"));
    // Had each launch moved the log aside, this file would hold lines from the current run instead
    // of the earlier one.
    QCOMPARE(readAll(server.previousLogPath()), QByteArray("earlier run\n"));
    QCOMPARE(std::count_if(states.begin(), states.end(),
                           [](const LocalServer::State &s) { return s.kind == LocalServer::State::Kind::Running; }),
             4);
    // Each restart came back on the port the engine had, with the same address.
    for (const LocalServer::State &s : std::as_const(states))
        if (s.kind == LocalServer::State::Kind::Running)
            QCOMPARE(s.port, result->port());
    // Leaves time for an unwanted fifth launch to show up in the log.
    QTest::qWait(300);
    QCOMPARE(server.state(), LocalServer::State::failed(expected)); // and no fifth launch
    QCOMPARE(count(readAll(server.logPath()), "[app] started engine pid"), 4);
}

void TestLocalServer::restartTakesTheOldPortWhenFree_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("the port is free") << false;
    QTest::newRow("another program took it") << true;
}

void TestLocalServer::restartTakesTheOldPortWhenFree()
{
    // An engine killed outright: the one started in its place listens where it did (so a game
    // given that address finds it again), with the same key, unless the port went to someone else.
    QFETCH(bool, taken);
    LocalServer server(options(m_engineDir));
    const LocalServer::StartResult first = startAndWait(server);
    QVERIFY(first.has_value());
    const quint16 port = quint16(first->port());
    const qint64 pid = server.enginePid();
    // Holds the port until the end of the test, so the restarted engine can't get it back in the
    // "taken" row.
    QTcpServer other;
    ::kill(pid_t(pid), SIGKILL);
    if (taken) {
        // Taken before the exit is seen: no event is handled until it is ours.
        QElapsedTimer waited;
        waited.start();
        // The port stays busy until the kernel has torn down the killed engine, so listening is
        // retried every 10 ms for up to 5 s. The pause is usleep() and not qWait(), because
        // qWait() would handle events and let the server restart first.
        while (!other.listen(QHostAddress(QStringLiteral("127.0.0.1")), port) && waited.elapsed() < 5000)
            ::usleep(10'000);
        QVERIFY(other.isListening());
    }
    // Both conditions are needed: until the exit is handled, the server can still report running
    // with the old pid.
    QTRY_VERIFY_WITH_TIMEOUT(server.enginePid() != pid && server.state().kind == LocalServer::State::Kind::Running, 30000);
    // The engine is already running again, so this launches nothing and only fetches the current
    // address.
    const LocalServer::StartResult again = startAndWait(server);
    QVERIFY(again.has_value());
    // One comparison serves both rows: with the port free the two must be equal, with it taken
    // they must differ.
    QCOMPARE(again->port() == port, !taken);
    QCOMPARE(server.state().port, again->port());
    // The query carries the key, so clients keep their access even if the port had to change.
    QCOMPARE(again->query(), first->query());
}

void TestLocalServer::stopRightAfterACrashCancelsTheRestart()
{
    setMode("flap");
    LocalServer server(options(m_engineDir));
    const LocalServer::StartResult result = startAndWait(server);
    // The moment the crash is taken for a restart, the app quits.
    bool stopped = false;
    // Connected only after the first start has answered, so a Starting state seen here belongs to
    // the restart.
    connect(&server, &LocalServer::stateChanged, this, [&] {
        if (!stopped && server.state().kind == LocalServer::State::Kind::Starting) {
            // Set before stop(), because stop() changes the state and can enter this handler again
            // while it is still running.
            stopped = true;
            server.stop(1s);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(stopped, 10000);
    QTest::qWait(300);
    QCOMPARE(server.state(), LocalServer::State::stopped());
    // A single launch line shows that the pending restart was dropped, not started and then
    // stopped.
    QCOMPARE(count(readAll(server.logPath()), "[app] started engine pid"), 1);
    QCOMPARE(server.enginePid(), 0);
}

void TestLocalServer::startFailures_data()
{
    QTest::addColumn<QString>("failure");
    // Compared as a prefix, since the "didn't start" message goes on with a reason that is not
    // fixed here.
    QTest::addColumn<QString>("expected");
    // Whether the failure text must also be in the log; for a missing port it must not be.
    QTest::addColumn<bool>("logged");
    QTest::newRow("no engine in the app") << "missing" << LocalServer::engineMissingText() << true;
    QTest::newRow("engine/node not executable") << "not executable" << LocalServer::engineMissingText() << true;
    QTest::newRow("no free port") << "port" << "Couldn't find a free port for the engine." << false;
    QTest::newRow("engine cannot run") << "bad binary" << "The engine didn't start: " << true;
}

void TestLocalServer::startFailures()
{
    QFETCH(QString, failure);
    QFETCH(QString, expected);
    QFETCH(bool, logged);

    QTemporaryDir brokenRoot;
    const QString broken = brokenRoot.path() + "/engine";
    QDir().mkpath(broken + "/routes");
    LocalServer::Options o = options(broken);
    // Both rows use the same useless file and differ only in the execute bit. Without it the
    // engine counts as missing; with it the launch is tried and fails, since the content has
    // neither an ELF header nor a #! line. The "missing" row leaves the folder without node and
    // script.
    if (failure == "not executable" || failure == "bad binary") {
        writeFile(nodePath(broken), "not a program");
        writeFile(scriptPath(broken), "");
        if (failure == "bad binary")
            QFile::setPermissions(nodePath(broken), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (failure == "port") {
        // The working engine folder is used here, so the failing port lookup is the only thing
        // that can go wrong.
        o.engineDir = m_engineDir;
        o.freePort = [] { return std::expected<quint16, QString>(std::unexpected(QStringLiteral("Couldn't find a free port for the engine."))); };
    }

    LocalServer server(o);
    const LocalServer::StartResult result = startAndWait(server);
    QVERIFY(!result.has_value());
    QVERIFY2(result.error().startsWith(expected), qPrintable(result.error()));
    // Never left at "starting".
    QCOMPARE(server.state(), LocalServer::State::failed(result.error()));
    QCOMPARE(readAll(server.logPath()).contains("[app] " + result.error().toUtf8()), logged);
    QCOMPARE(server.enginePid(), 0);
}

void TestLocalServer::logIsPrivateAndCapped()
{
    // An older log that others could read is made private when we write to it.
    writeFile(m_support->path() + "/engine.log", "");
    QFile::setPermissions(m_support->path() + "/engine.log", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    setMode("noisy");
    LocalServer::Options o = options(m_engineDir);
    // The log prepared above is empty, so a previous log larger than 0 bytes can only come from
    // this run reaching the cap and moving its log aside.
    o.logSizeCap = 64 * 1024;
    LocalServer server(o);
    const LocalServer::StartResult result = startAndWait(server);
    QVERIFY(result.has_value());
    // The engine writes 512 KiB; the log never holds much more than the cap.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(server.previousLogPath()).size() > 0, 10000);
    server.stopAndWait(2s);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    for (const QString &path : {server.logPath(), server.previousLogPath()}) {
        // The allowance is 64 KiB + 256 KiB = 327,680 bytes: room for output that arrives between
        // size checks, yet well below the 524,288 bytes an uncapped log would reach.
        QVERIFY2(QFileInfo(path).size() <= o.logSizeCap + 256 * 1024, qPrintable(path));
        QCOMPARE(QFileInfo(path).permissions() & 0x7777, ownerOnly);
    }
    // The exit line may land in either file, depending on when the log was last moved aside, so
    // the two are searched together.
    QVERIFY((readAll(server.previousLogPath()) + readAll(server.logPath())).contains("[app] engine exited"));
}

void TestLocalServer::stalePid_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("fileKept");
    // Looked at only when a process was started and is still running, so its value means nothing
    // in the rows without one.
    QTest::addColumn<bool>("survives");
    using O = StalePid::Outcome;
    QTest::newRow("our engine") << "ours" << int(O::Signalled) << false << false;
    QTest::newRow("our node, another script") << "other script" << int(O::RemovedOnly) << false << true;
    QTest::newRow("another program") << "other program" << int(O::RemovedOnly) << false << true;
    QTest::newRow("process gone") << "gone" << int(O::RemovedOnly) << false << false;
    // This row and the next three hold text that must not be taken for a pid: kill() would read 0
    // as the caller's own process group and -5 as group 5, and "12ab" must not pass as 12. Such a
    // file is left in place.
    QTest::newRow("zero") << "0" << int(O::NotAPid) << true << false;
    QTest::newRow("negative") << "-5" << int(O::NotAPid) << true << false;
    QTest::newRow("junk") << "12ab" << int(O::NotAPid) << true << false;
    QTest::newRow("empty") << "" << int(O::NotAPid) << true << false;
    QTest::newRow("no file") << "none" << int(O::NoFile) << false << false;
}

void TestLocalServer::stalePid()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    QFETCH(bool, fileKept);
    QFETCH(bool, survives);

    const QString node = nodePath(m_engineDir);
    const QString script = scriptPath(m_engineDir);
    const QString pidFile = m_support->path() + "/engine.pid";
    QProcess *process = nullptr;
    // In the rows that start no process, the row's kind is itself the content of the pid file;
    // otherwise it is replaced by a real pid below.
    QByteArray text = kind.toUtf8();
    if (kind == "ours") {
        process = spawn(node, {script});
    } else if (kind == "other script") {
        // The timer keeps node running. The executable is the same as the engine's, so only the
        // script path tells the two apart.
        writeFile(m_support->path() + "/other.mjs", "setInterval(() => {}, 1000);");
        process = spawn(node, {m_support->path() + "/other.mjs"});
    } else if (kind == "other program" || kind == "gone") {
        process = spawn("/bin/sleep", {"30"});
    }
    if (process) {
        // The newline checks that a pid followed by white space is still accepted.
        text = QByteArray::number(process->processId()) + "\n";
        // Right after exec the new command line is not yet visible in /proc.
        QTRY_VERIFY(!StalePid::commandLine(process->processId()).isEmpty());
    }
    if (kind == "gone") {
        process->kill();
        // Waiting reaps the child, so the pid no longer names even a zombie when killStale() looks
        // it up.
        process->waitForFinished();
    }
    if (kind != "none")
        writeFile(pidFile, text);

    QCOMPARE(int(StalePid::killStale(pidFile, node, script)), outcome);
    QCOMPARE(QFileInfo::exists(pidFile), fileKept);
    if (process && kind != "gone") {
        if (survives) {
            // A wrongly sent signal gets time to take effect before the process is declared alive.
            QTest::qWait(100);
            QVERIFY(alive(process->processId()));
        } else {
            QVERIFY(process->waitForFinished(5000));
            QCOMPARE(process->exitStatus(), QProcess::CrashExit); // by SIGTERM
        }
    }
}

// The app of engineDiesWithACrashedApp: starts the engine, prints its pid, dies by SIGKILL.
static int crashingApp(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LocalServer::Options o;
    o.engineDir = qEnvironmentVariable("QF_CRASHING_APP_ENGINE");
    o.supportDir = qEnvironmentVariable("QF_CRASHING_APP_SUPPORT");
    o.overrideUrl = [] { return std::nullopt; };
    o.trafficLevel = [] { return QString(); };
    LocalServer server(o);
    // The answer arrives through the event loop, so this runs inside app.exec() below.
    server.start(&app, [&server](const LocalServer::StartResult &result) {
        if (!result)
            ::_exit(2);
        // The pid on standard output is the only thing the parent test learns from this process,
        // so nothing else should be printed here.
        std::printf("%lld\n", server.enginePid());
        // Output to a pipe is buffered, and SIGKILL would discard the buffer before the parent
        // could read the pid.
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    });
    return app.exec();
}

int main(int argc, char **argv)
{
    // Tested before anything else: a child started by engineDiesWithACrashedApp() would otherwise
    // run the whole test suite, which would start another such child.
    if (qEnvironmentVariableIsSet("QF_CRASHING_APP_ENGINE"))
        return crashingApp(argc, argv);
    QCoreApplication app(argc, argv);
    TestLocalServer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_localserver.moc"
