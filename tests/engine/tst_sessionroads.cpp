// The session end to end on each endpoint, with the real core script and engine process.

#include "SessionRoadKit.h"
#include "common/TestPaths.h"

#include <QFile>
#include <QUrlQuery>
#include <QWebSocket>

#include <csignal>

using Phase = EngineSession::Phase;

namespace {

// Plays the shared part of a road once the session is live: claim the busiest position,
// take it over at once, see aircraft move and a typed command answered and read back.
void playPosition(Road &road)
{
    const std::optional<OpenPosition> position = road.busiestPosition();
    QVERIFY2(position, "the engine shows a position working traffic");
    QVERIFY(road.claim(*position));
    QCOMPARE(road->myPosition()->id, position->id);
    QVERIFY2(road->inReliefBriefing(), "a fresh seat starts with its relief briefing");
    QVERIFY(road.endRelief(*position));
    QVERIFY(road->mineSinceSec().has_value());

    // Snapshots move the aircraft.
    const std::optional<AircraftState> mine = road.oneOfMine();
    QVERIFY(mine);
    const double worldBefore = road->worldTimeSec();
    QVERIFY(waitFor([&] { return road->worldTimeSec() > worldBefore + 2; }));
    const auto now = std::find_if(road->aircraft().begin(), road->aircraft().end(),
                                  [&](const AircraftState &a) { return a.id == mine->id; });
    QVERIFY(now != road->aircraft().end());
    QVERIFY2(now->lat != mine->lat || now->lon != mine->lon,
             qPrintable(QStringLiteral("%1 at %2,%3 ias %4, world %5 -> %6").arg(mine->callsign).arg(mine->lat).arg(mine->lon)
                            .arg(mine->iasKts).arg(worldBefore).arg(road->worldTimeSec())));

    // A typed command: one result, then the controller's line and the pilot's read-back. On a slow
    // machine the aircraft chosen may have landed or left by the time the line arrives: another is taken.
    const std::optional<AircraftState> first = *now; // a copy: the list is replaced by the next snapshot
    qsizetype radioBefore = 0;
    std::optional<AircraftState> spoken;
    for (int attempt = 0; attempt < 3 && !spoken; ++attempt) {
        const std::optional<AircraftState> target = attempt == 0 ? first : road.oneOfMine();
        QVERIFY(target);
        QSignalSpy answered(road.session.get(), &EngineSession::commandAnswered);
        radioBefore = road->radio().size();
        std::optional<std::optional<QString>> typed;
        road->runTypedCommand(QStringLiteral("rc"), *target, [&](std::optional<QString> message) { typed = message; });
        QVERIFY(waitFor([&] { return typed.has_value(); }));
        QCOMPARE(*typed, std::nullopt);
        QVERIFY(answered.wait(10000) || !answered.isEmpty());
        const QString reason = answered.first().at(2).toString();
        if (answered.first().at(1).toBool())
            spoken = target;
        else
            QVERIFY2(reason.contains(QLatin1String("isn't yours")) || reason.startsWith(QLatin1String("No aircraft")),
                     qPrintable(reason));
    }
    QVERIFY(spoken);
    const QString callsign = spoken->callsign;
    QVERIFY(waitFor([&] {
        int lines = 0;
        for (qsizetype i = radioBefore; i < road->radio().size(); ++i)
            lines += road->radio().at(i).callsign == callsign ? 1 : 0;
        return lines >= 2;
    }));
    QStringList speakers;
    for (qsizetype i = radioBefore; i < road->radio().size(); ++i)
        if (road->radio().at(i).callsign == callsign)
            speakers.append(road->radio().at(i).speaker);
    QCOMPARE(speakers.mid(0, 2), (QStringList{"controller", "pilot"}));
}

} // namespace

class TestSessionRoads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!runtimeBuilt())
            QSKIP(qPrintable(QStringLiteral("The core and engine are not laid out in ") + qfBinDir() + QStringLiteral(" (build the qf_sim_runtime target).")));
    }

    void inTheApp()
    {
        Road road;
        road->startOnDevice(3);
        QCOMPARE(road->phase(), Phase::warming(0, 3));
        QVERIFY(road.live());
        // Warm-up progress was followed on the way.
        QVERIFY(std::any_of(road.phases.begin(), road.phases.end(),
                            [](const Phase &p) { return p.is(Phase::Kind::warming) && p.done > 0 && p.total == 3; }));
        QVERIFY(!road->helloSent());
        playPosition(road);
    }

    void onThisComputer()
    {
        Road road;
        road->startThisMac();
        QCOMPARE(road->phase(), Phase::startingEngine());
        QVERIFY(road.live(60000));
        QVERIFY(road->helloSent());
        playPosition(road);
        if (QTest::currentTestFailed())
            return;
        const OpenPosition position = *road->myPosition();

        // The engine dies mid-shift, three times: each time the session says so, restarts it and
        // takes the position back as the player had it, without a new relief and without the
        // scope ever giving way to the lobby.
        bool seatLost = false;
        bool reliefOpened = false;
        QObject::connect(road.session.get(), &EngineSession::mySectorIdsChanged, road.session.get(),
                         [&] { seatLost = seatLost || road->mySectorIds().isEmpty(); });
        QObject::connect(road.session.get(), &EngineSession::reliefUntilSecChanged, road.session.get(),
                         [&] { reliefOpened = reliefOpened || road->inReliefBriefing(); });
        const QString reconnecting = QStringLiteral("The engine restarted \u2014 reconnecting you to ") + position.label + QChar(0x2026);
        for (int kill = 1; kill <= 3; ++kill) {
            const qint64 pid = road->localServer().enginePid();
            QVERIFY(pid > 0);
            road.notices.clear();
            ::kill(pid_t(pid), SIGKILL);
            QVERIFY2(waitFor([&] { return road.notices.contains(reconnecting); }), qPrintable(QString::number(kill)));
            QVERIFY2(waitFor([&] { return road->localServer().enginePid() != pid && !road->reclaiming()
                                          && road->myPosition() && road->myPosition()->id == position.id; }, 60000),
                     qPrintable(QStringLiteral("kill %1: %2").arg(kill).arg(road.messages.join(QStringLiteral(" | ")))));
            QVERIFY(road.live());
            QVERIFY(waitFor([&] { return road->macRetries() == 0; }));
            QVERIFY2(!seatLost, qPrintable(QString::number(kill)));
            QVERIFY2(!reliefOpened && !road->inReliefBriefing(), qPrintable(QString::number(kill)));
        }

        // Six closes in a row before any snapshot: the session stops and says so on the scope,
        // where the way back to the lobby gives the position up.
        QObject::connect(road.session.get(), &EngineSession::phaseChanged, road.session.get(), [&] {
            if (road->phase().is(Phase::Kind::connecting))
                if (const qint64 p = road->localServer().enginePid())
                    ::kill(pid_t(p), SIGKILL);
        });
        ::kill(pid_t(road->localServer().enginePid()), SIGKILL);
        const QString giveUp = QStringLiteral("Couldn't take ") + position.label + QStringLiteral(" back: The engine stopped answering.");
        QVERIFY(waitFor([&] { return road->reclaimNotice() == giveUp; }, 90000));
        QCOMPARE(road->myPosition()->id, position.id);
        QCOMPARE(road->macRetries(), EngineSession::maxMacRetries);
        QVERIFY(road->phase().is(Phase::Kind::failed));
        road->leaveLostSeat();
        QVERIFY(road.messages.contains(giveUp));
        QVERIFY(road->mySectorIds().isEmpty());
    }

    void onlyThisGameDrivesItsEngine()
    {
        // Another program on this computer, or a web page, knocks at the engine the game started:
        // without the key, or with it but from a page (a browser always names the page's Origin).
        // The engine says nothing to them, so they can't pause the game or start a new day; the
        // game plays on. One that does what the game does is heard, so the knocking is real.
        Road road;
        road->loadCatalog();
        road->startThisMac();
        QVERIFY(road.live(60000));
        const QUrl game = *road->socketURL();
        const QString key = QUrlQuery(game).queryItemValue(QStringLiteral("key"));
        QVERIFY(!key.isEmpty());
        // Nor can they read it where the game logs: the key is written nowhere.
        QFile log(road->localServer().logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(!log.readAll().contains(key.toUtf8()));
        QUrl bare = game;
        bare.setQuery(QString());
        QUrl wrong = game;
        wrong.setQuery(QStringLiteral("key=") + QString(key.size(), QLatin1Char('0')));
        const double worldBefore = road->worldTimeSec();
        const std::optional<ServerHello> helloBefore = road->hello();

        struct Knock
        {
            const char *who;
            QUrl url;
            QString origin;
            bool heard;
        };
        const Knock knocks[] = {
            {"no key", bare, {}, false},
            {"a wrong key", wrong, {}, false},
            {"the key, from a web page", game, QStringLiteral("http://evil.example"), false},
            {"the key, from a page on this computer", game, QStringLiteral("http://127.0.0.1:8080"), false},
            {"the key and no Origin, as the game", game, {}, true},
        };
        for (const Knock &k : knocks) {
            QWebSocket ws(k.origin);
            int frames = 0;
            bool ended = false;
            QObject::connect(&ws, &QWebSocket::binaryMessageReceived, &ws, [&](const QByteArray &) { ++frames; });
            QObject::connect(&ws, &QWebSocket::disconnected, &ws, [&] { ended = true; });
            QObject::connect(&ws, &QWebSocket::connected, &ws, [&] {
                // Said as the game says it: a hello, then a pause and a new day.
                for (const char *json : {R"({"hello":{"client":"Mac","token":"","protocolVersion":1}})",
                                         R"({"localControl":{"setSpeed":0}})",
                                         R"({"localControl":{"resetSession":{"startMinuteOfDay":0,"prewarmMinutes":0}}})"})
                    ws.sendBinaryMessage(QByteArray("\x01") + json);
            });
            ws.open(k.url);
            QVERIFY2(waitFor([&] { return ended || frames > 0; }, 10000), k.who);
            if (k.heard) {
                // It paused the game: the knocks before it reached the same engine.
                QVERIFY2(frames > 0, k.who);
                QVERIFY(waitFor([&] { return road->simSpeed() == 0.0; }));
                continue;
            }
            QTest::qWait(500);
            QVERIFY2(ended && frames == 0, k.who);
            QCOMPARE(road->simSpeed(), 1.0);
            QVERIFY2(road->phase().is(Phase::Kind::live), k.who);
            QCOMPARE(road->hello()->startMinuteOfDay, helloBefore->startMinuteOfDay);
            QVERIFY2(road->worldTimeSec() >= worldBefore, k.who);
        }
    }

    void engineAtEngineUrlComesBack()
    {
        // The engine on this computer, started by someone else and reached through "engineURL"
        // (as two games share one engine). It stops for longer than the five quick tries: the
        // scope offers "Connect again", and once the engine is started again the game finds
        // it by itself, with the player back on the position.
        QTemporaryDir data;
        const QHash<QString, QString> local{{QStringLiteral("SIM_MODE"), QStringLiteral("local")},
                                            {QStringLiteral("SIM_DATA_DIR"), data.path()}};
        auto engine = std::make_unique<HostedEngine>();
        engine->extraEnv = local;
        QVERIFY(engine->start());
        const quint16 port = engine->port;
        const QByteArray key = engine->key;
        // The session's own engine starter, which follows "engineURL" in its settings.
        Road road([](SessionParts &p) { p.localServer = {}; });
        road.store.setValue(QStringLiteral("engineURL"), engine->url().toString());
        road->loadCatalog();
        road->startThisMac();
        QVERIFY2(road.live(60000), qPrintable(engine->output()));
        QCOMPARE(road->socketURL(), std::optional<QUrl>(engine->url()));
        QVERIFY(!road->runsLocalEngine());
        const std::optional<OpenPosition> position = road.busiestPosition();
        QVERIFY(position);
        QVERIFY(road.claim(*position));
        QVERIFY(road.endRelief(*position));

        engine.reset();
        const QString giveUp = QStringLiteral("Couldn't take ") + position->label + QStringLiteral(" back: The engine stopped answering.");
        QVERIFY2(waitFor([&] { return road->reclaimNotice() == giveUp; }, 30000),
                 qPrintable(road.messages.join(QStringLiteral(" | "))));
        QCOMPARE(road->macRetries(), EngineSession::maxMacRetries);
        QCOMPARE(road->startAgainText(), QStringLiteral("Connect again"));
        QCOMPARE(road->myPosition()->id, position->id);

        engine = std::make_unique<HostedEngine>();
        engine->extraEnv = local;
        engine->port = port;
        engine->key = key;
        QVERIFY(engine->start());
        QVERIFY2(waitFor([&] { return !road->engineDown() && !road->reclaiming() && road->myPosition()
                                      && road->myPosition()->id == position->id
                                      && road->phase().is(Phase::Kind::live); },
                         90000),
                 qPrintable(road.messages.join(QStringLiteral(" | ")) + QStringLiteral(" / ") + engine->output()));
        QVERIFY(road.live());
        QVERIFY(!road->mySectorIds().isEmpty());
    }

    void online()
    {
        HostedEngine engine;
        QVERIFY(engine.start());
        Road road;
        road.store.setValue(QStringLiteral("engineURL"), engine.url().toString());
        road->connectOnline();
        QCOMPARE(road->socketURL(), std::optional<QUrl>(engine.url()));
        QVERIFY2(road.live(), qPrintable(engine.output() + QStringLiteral(" phase %1 %2, aircraft %3, positions %4, hello %5")
                                                                  .arg(int(road->phase().kind)).arg(road->phase().message)
                                                                  .arg(road->aircraft().size()).arg(road->positions().size())
                                                                  .arg(road->helloSent())));
        const std::optional<OpenPosition> position = road.busiestPosition();
        QVERIFY(position);

        // Signed out: the claim is refused and waits for a sign-in.
        road->setLastClaim(position->id);
        road->send(ClientMessage::claim(position->id));
        QVERIFY(waitFor([&] { return road.messages.contains(QStringLiteral("sign in required")); }));
        QCOMPARE(road->claimAfterSignIn(), std::optional<QString>(position->id));
        QVERIFY(road->account().sheetShown());
        QVERIFY(road->mySectorIds().isEmpty());

        // The hosted server goes away: failed, and no retry.
        engine.process.kill();
        QVERIFY(waitFor([&] { return road->phase().is(Phase::Kind::failed); }));
        const auto socket = road->socket();
        QTest::qWait(600);
        QCOMPARE(road->socket(), socket);
        QVERIFY(road->phase().is(Phase::Kind::failed));
        QCOMPARE(road->macRetries(), 0);
        QCOMPARE(road->endpoint(), EngineEndpoint(EngineEndpoint::online));
    }
};

QTEST_MAIN(TestSessionRoads)
#include "tst_sessionroads.moc"
