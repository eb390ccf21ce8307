#include "tower/XPlaneCabLauncher.h"

#include "engine/SettingsStore.h"
#include "engine/XPlaneProbe.h"
#include "tower/XPlaneTower.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <map>

// Fake X-Plane installations in temporary folders, a loopback web API and a fake starter.
class TestXPlaneCabLauncher : public QObject
{
    Q_OBJECT

private slots:
    void serverUrl_data();
    void serverUrl();
    void folderSearch();
    void executableMustBeARegularProgramInside();
    void handoffFileKeysAndEmptySector();
    void noCabFailsBeforeAnySearch();
    void noEngineAddress();
    void noFolderAnywhere();
    void chosenFolderIsStored();
    void pluginMissingWritesNothing();
    void runningXPlaneLoadsTheFlight();
    void flightRefusedCutsTheBody();
    void startsXPlaneAndWaitsForItsApi();
    void apiNeverAnswers();
    void oneHandOffAtATime();
};

namespace {

void write(const QString &path, const QByteArray &data = "x", bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// An X-Plane 12 folder; with the plugin unless told otherwise.
QString makeInstall(const QString &at, bool plugin = true)
{
    write(QDir(at).filePath(XPlaneTower::kExecutable), "#!/bin/false\n", true);
    QDir().mkpath(QDir(at).filePath(XPlaneTower::kPluginsDir));
    if (plugin)
        write(QDir(at).filePath(XPlaneTower::kPlugin));
    return at;
}

// X-Plane's web API on 127.0.0.1: a status and body per path; a path with none gets silence.
class FakeApi : public QObject
{
public:
    std::map<QString, std::pair<int, QByteArray>> answers;
    QList<QPair<QString, QByteArray>> requests; // "METHOD path", body

    FakeApi()
    {
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
        });
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(server.serverPort())); }

private:
    void serve(QTcpSocket *s)
    {
        QByteArray &buf = pending[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buf.left(end).split('\n');
        qsizetype length = 0;
        for (const QByteArray &l : lines) {
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        }
        if (buf.size() < end + 4 + length)
            return;
        const QList<QByteArray> first = lines.first().split(' ');
        const QString path = QString::fromLatin1(first.value(1));
        requests.append({QString::fromLatin1(first.value(0)) + QLatin1Char(' ') + path, buf.mid(end + 4, length)});
        pending.remove(s);
        const auto it = answers.find(path);
        if (it == answers.end())
            return; // silence
        const auto &[status, body] = it->second;
        s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                 + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> pending;
};

struct Bench
{
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("settings.json"))};
    FakeApi api;
    QStringList starts; // program + arguments, one line per start
    qint64 clock = 0;
    std::optional<QString> choice;
    bool asked = false;
    int raised = 0;
    XPlaneProbe probe{dir.filePath(QStringLiteral("proc")), nullptr};
    std::unique_ptr<XPlaneCabLauncher> launcher;
    QList<XPlaneTowerLauncher::Phase> phases;

    QString home() const { return dir.filePath(QStringLiteral("home")); }
    QString prefs(const QString &install) const { return QDir(install).filePath(XPlaneTower::kPreferencesDir); }

    Bench()
    {
        QDir().mkpath(home());
        XPlaneCabLauncher::Options o;
        o.apiBase = api.base();
        o.starter = [this](const QString &program, const QStringList &args) -> std::expected<void, QString> {
            starts << (QStringList{program} + args).join(QLatin1Char('|'));
            return {};
        };
        o.clockMs = [this] { return clock; };
        o.now = [] { return QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()); };
        o.chooser = [this] {
            asked = true;
            return choice;
        };
        o.raiser = [this] { ++raised; };
        o.home = home();
        o.mediaRoot = dir.filePath(QStringLiteral("media"));
        o.user = QStringLiteral("pat");
        o.store = &store;
        o.pauseMs = 10;
        o.probeTimeoutMs = 300;
        launcher = std::make_unique<XPlaneCabLauncher>(o);
        launcher->setProbe(&probe);
        QObject::connect(launcher.get(), &XPlaneTowerLauncher::phaseChanged,
                         [this] { phases << launcher->phase(); });
    }
    void start(const QString &icao = QStringLiteral("KSAN"), std::optional<QString> sector = QStringLiteral("SAN_TWR"),
               std::optional<QUrl> engine = QUrl(QStringLiteral("ws://127.0.0.1:7777/ws?seat=1")))
    {
        launcher->start(icao, sector, engine);
    }
    bool settled() const
    {
        const auto kind = launcher->phase().kind;
        return kind == XPlaneTowerLauncher::Phase::Kind::opened || kind == XPlaneTowerLauncher::Phase::Kind::failed;
    }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &p : phases)
            t << p.text;
        return t;
    }
};

} // namespace

void TestXPlaneCabLauncher::serverUrl_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("server"); // empty: none
    QTest::newRow("path and query") << "ws://127.0.0.1:7777/ws/game?seat=2#x" << "ws://127.0.0.1:7777/ws/xplane";
    QTest::newRow("secure, no port") << "wss://engine.example/ws" << "wss://engine.example/ws/xplane";
    QTest::newRow("user and password dropped") << "ws://pat:secret@127.0.0.1:9/ws" << "ws://127.0.0.1:9/ws/xplane";
    QTest::newRow("no host") << "ws:///ws" << "";
    QTest::newRow("not a url") << "" << "";
}

void TestXPlaneCabLauncher::serverUrl()
{
    QFETCH(QString, engine);
    QFETCH(QString, server);
    const std::optional<QUrl> got = XPlaneTower::serverUrl(QUrl(engine));
    QCOMPARE(got ? got->toString() : QString(), server);
    QVERIFY(!XPlaneTower::serverUrl(std::nullopt));
}

void TestXPlaneCabLauncher::folderSearch()
{
    QTemporaryDir d;
    const QString home = d.filePath(QStringLiteral("home"));
    const QString media = d.filePath(QStringLiteral("media"));
    // Executable but no plugins folder: not valid.
    write(QDir(home).filePath(QStringLiteral("X-Plane 12/") + XPlaneTower::kExecutable), "x", true);
    QVERIFY(!XPlaneTower::isValidFolder(QDir(home).filePath(QStringLiteral("X-Plane 12"))));
    QCOMPARE(XPlaneTower::findFolder({}, home, media, QStringLiteral("pat")), std::nullopt);
    const QString onDisk = makeInstall(QDir(media).filePath(QStringLiteral("pat/usb1/X-Plane 12")));
    QCOMPARE(XPlaneTower::findFolder({}, home, media, QStringLiteral("pat")), std::optional(onDisk));
    const QString desktop = makeInstall(QDir(home).filePath(QStringLiteral("Desktop/X-Plane 12")));
    QCOMPARE(XPlaneTower::findFolder({}, home, media, QStringLiteral("pat")), std::optional(desktop));
    // A stored folder that is no longer valid is passed over.
    QCOMPARE(XPlaneTower::findFolder(d.filePath(QStringLiteral("gone")), home, media, QStringLiteral("pat")),
             std::optional(desktop));
    const QString stored = makeInstall(d.filePath(QStringLiteral("elsewhere")));
    QCOMPARE(XPlaneTower::findFolder(stored, home, media, QStringLiteral("pat")), std::optional(stored));
}

void TestXPlaneCabLauncher::executableMustBeARegularProgramInside()
{
    QTemporaryDir d;
    const QString good = makeInstall(d.filePath(QStringLiteral("good")));
    QCOMPARE(XPlaneTower::executable(good), std::optional(QFileInfo(good + QStringLiteral("/X-Plane-x86_64")).canonicalFilePath()));

    const QString plain = makeInstall(d.filePath(QStringLiteral("plain")));
    QFile(QDir(plain).filePath(XPlaneTower::kExecutable)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(!XPlaneTower::executable(plain));

    const QString linked = d.filePath(QStringLiteral("linked"));
    QDir().mkpath(QDir(linked).filePath(XPlaneTower::kPluginsDir));
    write(d.filePath(QStringLiteral("outside-program")), "x", true);
    QVERIFY(QFile::link(d.filePath(QStringLiteral("outside-program")), QDir(linked).filePath(XPlaneTower::kExecutable)));
    QVERIFY(XPlaneTower::isValidFolder(linked));
    QVERIFY(!XPlaneTower::executable(linked));

    const QString folderNotFile = d.filePath(QStringLiteral("dir"));
    QDir().mkpath(QDir(folderNotFile).filePath(XPlaneTower::kExecutable));
    QDir().mkpath(QDir(folderNotFile).filePath(XPlaneTower::kPluginsDir));
    QVERIFY(!XPlaneTower::executable(folderNotFile));
}

void TestXPlaneCabLauncher::handoffFileKeysAndEmptySector()
{
    const XPlaneTower::Cab cab = *XPlaneTower::cab(QStringLiteral("KSAN"));
    const QByteArray json = XPlaneTower::handoffJson(QStringLiteral("KSAN"), cab, QUrl(QStringLiteral("ws://127.0.0.1:7777/ws/xplane")),
                                                     QString(), QDateTime::fromMSecsSinceEpoch(1700000000500, QTimeZone::utc()));
    QVERIFY(json.contains("\n    \"eyeHeightFt\": 200"));
    QVERIFY(json.contains("\"serverUrl\": \"ws://127.0.0.1:7777/ws/xplane\"")); // slashes as they are
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    QCOMPARE(o.keys(), QStringList({"eyeHeightFt", "fieldLat", "fieldLon", "headingDeg", "icao", "issuedAtUnix", "lat",
                                    "lon", "name", "sectorId", "serverUrl"}));
    QCOMPARE(o.value(QStringLiteral("sectorId")).toString(), QString());
    QCOMPARE(o.value(QStringLiteral("issuedAtUnix")).toDouble(), 1700000000.5);
}

void TestXPlaneCabLauncher::noCabFailsBeforeAnySearch()
{
    Bench b;
    b.start(QStringLiteral("KLAS"));
    QCOMPARE(b.texts(), QStringList{QStringLiteral("KLAS has no X-Plane tower view yet.")});
    QCOMPARE(b.launcher->phase().kind, XPlaneTowerLauncher::Phase::Kind::failed);
    QVERIFY(!b.asked);
}

void TestXPlaneCabLauncher::noEngineAddress()
{
    Bench b;
    b.start(QStringLiteral("KSAN"), QStringLiteral("SAN_TWR"), std::nullopt);
    QCOMPARE(b.launcher->phase(), XPlaneTowerLauncher::Phase::failed(QStringLiteral("The engine isn't connected yet.")));
}

void TestXPlaneCabLauncher::noFolderAnywhere()
{
    // The player is asked, and picks a folder that holds no X-Plane: told so.
    Bench b;
    b.store.setValue(XPlaneTower::kFolderKey, b.dir.filePath(QStringLiteral("nothing here")));
    b.choice = b.dir.filePath(QStringLiteral("home"));
    b.start();
    QTRY_VERIFY(b.settled());
    QVERIFY(b.asked);
    QCOMPARE(b.launcher->phase(), XPlaneTowerLauncher::Phase::failed(XPlaneCabLauncher::kNoFolderText));
    QVERIFY(b.launcher->phase().text.contains(QStringLiteral("X-Plane-x86_64")));
    QCOMPARE(b.raised, 0);

    // Cancelling the chooser is no failure: back to idle, nothing left to be told later.
    Bench c;
    c.start();
    QTRY_VERIFY(c.asked);
    QTRY_COMPARE(c.launcher->phase(), XPlaneTowerLauncher::Phase::idle());
    QCOMPARE(c.texts(), QStringList({QStringLiteral("Finding X-Plane…"), QString()}));
    QVERIFY(!c.store.contains(XPlaneTower::kFolderKey));
}

void TestXPlaneCabLauncher::chosenFolderIsStored()
{
    Bench b;
    const QString chosen = makeInstall(b.dir.filePath(QStringLiteral("picked")), false);
    b.choice = chosen;
    b.start();
    QTRY_VERIFY(b.settled());
    QCOMPARE(b.store.stringValue(XPlaneTower::kFolderKey), chosen);
    // An invalid choice is not stored.
    Bench c;
    c.choice = c.dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(*c.choice);
    c.start();
    QTRY_VERIFY(c.settled());
    QVERIFY(!c.store.contains(XPlaneTower::kFolderKey));
}

void TestXPlaneCabLauncher::pluginMissingWritesNothing()
{
    Bench b;
    const QString install = makeInstall(QDir(b.home()).filePath(QStringLiteral("X-Plane 12")), false);
    b.start();
    QTRY_VERIFY(b.settled());
    QCOMPARE(b.launcher->phase().text,
             QStringLiteral("The Quillfield plugin isn't installed in X-Plane (") + install + QStringLiteral("/Resources/plugins/CabLink)."));
    QVERIFY(!QFileInfo::exists(b.prefs(install)));
}

void TestXPlaneCabLauncher::runningXPlaneLoadsTheFlight()
{
    Bench b;
    const QString install = makeInstall(QDir(b.home()).filePath(QStringLiteral("X-Plane 12")));
    b.api.answers[QStringLiteral("/api/capabilities")] = {200, "{}"};
    b.api.answers[QStringLiteral("/api/v3/flight")] = {200, "{}"};
    b.start();
    QTRY_VERIFY(b.settled());
    QCOMPARE(b.texts(), QStringList({QStringLiteral("Finding X-Plane…"), QStringLiteral("Loading KSAN in X-Plane…"),
                                     QStringLiteral("San Diego Tower")}));
    QCOMPARE(b.launcher->phase().kind, XPlaneTowerLauncher::Phase::Kind::opened);
    QCOMPARE(b.raised, 1); // the running X-Plane is asked to come to the front
    QCOMPARE(b.launcher->watchedSectorId(), std::optional<QString>(QStringLiteral("SAN_TWR")));
    QCOMPARE(b.probe.watchedSectorId(), std::optional<QString>(QStringLiteral("SAN_TWR")));
    QVERIFY(b.starts.isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(b.prefs(install)).filePath(XPlaneTower::kFlightFile)));
    const QJsonObject handoff = QJsonDocument::fromJson([&] {
        QFile f(QDir(b.prefs(install)).filePath(XPlaneTower::kHandoffFile));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()).object();
    QCOMPARE(handoff.value(QStringLiteral("serverUrl")).toString(), QStringLiteral("ws://127.0.0.1:7777/ws/xplane"));
    QCOMPARE(handoff.value(QStringLiteral("sectorId")).toString(), QStringLiteral("SAN_TWR"));
    const auto post = b.api.requests.last();
    QCOMPARE(post.first, QStringLiteral("POST /api/v3/flight"));
    const QJsonObject body = QJsonDocument::fromJson(post.second).object();
    QCOMPARE(body.value(QStringLiteral("data")).toObject(), XPlaneTower::flightJson(QStringLiteral("KSAN"), QStringLiteral("Signature FBO")));
}

void TestXPlaneCabLauncher::flightRefusedCutsTheBody()
{
    Bench b;
    makeInstall(QDir(b.home()).filePath(QStringLiteral("X-Plane 12")));
    b.api.answers[QStringLiteral("/api/capabilities")] = {200, "{}"};
    b.api.answers[QStringLiteral("/api/v3/flight")] = {404, "<b>no</b>" + QByteArray(400, 'z')};
    b.start();
    QTRY_VERIFY(b.settled());
    const QString text = b.launcher->phase().text;
    QVERIFY(text.startsWith(QStringLiteral("X-Plane didn't load KSAN (HTTP 404) <b>no</b>zz")));
    QCOMPARE(b.raised, 0);
    QCOMPARE(text.size(), QStringLiteral("X-Plane didn't load KSAN (HTTP 404) ").size() + XPlaneCabLauncher::kBodyLimit);
    QCOMPARE(b.launcher->watchedSectorId(), std::nullopt);
}

void TestXPlaneCabLauncher::startsXPlaneAndWaitsForItsApi()
{
    Bench b;
    const QString install = makeInstall(QDir(b.home()).filePath(QStringLiteral("X-Plane 12")));
    b.api.answers[QStringLiteral("/api/capabilities")] = {404, ""};
    b.start(QStringLiteral("KSAN"), std::nullopt);
    QTRY_COMPARE(b.starts.size(), 1);
    const QString flightPath = QDir(b.prefs(install)).filePath(XPlaneTower::kFlightFile);
    QCOMPARE(b.starts.first(), QFileInfo(install + QStringLiteral("/X-Plane-x86_64")).canonicalFilePath()
                                   + QStringLiteral("|--new_flight_json=") + flightPath);
    QFile flight(flightPath);
    QVERIFY(flight.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(flight.readAll()).object(),
             XPlaneTower::flightJson(QStringLiteral("KSAN"), QStringLiteral("Signature FBO")));
    QTest::qWait(100); // a few probes unanswered
    QCOMPARE(b.launcher->phase(), XPlaneTowerLauncher::Phase::working(QStringLiteral("Starting X-Plane…")));
    b.api.answers[QStringLiteral("/api/capabilities")] = {200, "{}"};
    QTRY_VERIFY(b.settled());
    QCOMPARE(b.launcher->phase(), XPlaneTowerLauncher::Phase::opened(QStringLiteral("San Diego Tower")));
    QCOMPARE(b.launcher->watchedSectorId(), std::nullopt);
    QCOMPARE(b.raised, 1);
}

void TestXPlaneCabLauncher::apiNeverAnswers()
{
    Bench b;
    makeInstall(QDir(b.home()).filePath(QStringLiteral("X-Plane 12"))); // silence on every path
    b.start();
    QTRY_COMPARE_WITH_TIMEOUT(b.starts.size(), 1, 10000);
    b.clock = 300001;
    QTRY_VERIFY_WITH_TIMEOUT(b.settled(), 10000);
    QCOMPARE(b.launcher->phase().text,
             QStringLiteral("X-Plane started but its web API didn't answer. Check Settings > Network > \"Incoming traffic\" "
                            "is allowed for the web API."));
    QCOMPARE(b.raised, 0);
}

void TestXPlaneCabLauncher::oneHandOffAtATime()
{
    Bench b;
    makeInstall(QDir(b.home()).filePath(QStringLiteral("X-Plane 12")));
    b.api.answers[QStringLiteral("/api/capabilities")] = {200, "{}"};
    b.api.answers[QStringLiteral("/api/v3/flight")] = {200, "{}"};
    b.start();
    b.start(QStringLiteral("KLAS")); // ignored while working
    QTRY_VERIFY(b.settled());
    QCOMPARE(b.launcher->phase().kind, XPlaneTowerLauncher::Phase::Kind::opened);
    b.start(QStringLiteral("KLAS")); // after opened, a new one runs
    QCOMPARE(b.launcher->phase().text, QStringLiteral("KLAS has no X-Plane tower view yet."));
}

QTEST_GUILESS_MAIN(TestXPlaneCabLauncher)

#include "tst_xplanecablauncher.moc"
