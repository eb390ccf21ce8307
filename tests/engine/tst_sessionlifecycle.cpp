// Start, stop, connect and reconnect of the session, with a scripted core and sockets.

#include "SessionMessageKit.h"

using namespace std::chrono_literals;
using Phase = EngineSession::Phase;

namespace {

const QString clientHello = QStringLiteral("{\"hello\":{\"client\":\"Mac\"}}");
const QString closeReason = QStringLiteral("The engine closed the connection.");

// A core that says hello and decodes frames that carry the JSON itself.
void scriptCore(FakeCoreRuntime &core)
{
    core.answer(CoreCall::hello, clientHello);
    core.answer(CoreCall::decodeServer, [](const CoreArgs &args) -> CoreAnswer {
        return QString::fromUtf8(QByteArray::fromBase64(FakeCoreRuntime::text(args, 0).toLatin1()));
    });
}

// The first top-level key of each frame a socket got.
QStringList sentKinds(const FakeSocket *socket)
{
    QStringList out;
    for (const QJsonObject &o : socket->sentObjects())
        out.append(o.keys().value(0));
    return out;
}

// Feeds a server message through the socket, the core and the decoder; waits for it.
bool deliver(RecordingSession &s, FakeSocket *socket, const QString &json)
{
    QSignalSpy handled(s.session.get(), &EngineSession::serverMessageHandled);
    socket->onFrame(json.toUtf8());
    return handled.wait(5000);
}

// Starts the local engine and holds SoCal Approach (P1, sector S1) on its first socket.
bool seatedOnThisComputer(RecordingSession &s)
{
    s->startThisMac();
    settle();
    return !s.sockets.isEmpty() && deliver(s, s.sockets.at(0), positionsJson({{"P1", "SoCal Approach", {"S1"}}}))
        && deliver(s, s.sockets.at(0), seatJson({"S1"}));
}

} // namespace

class TestSessionLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void inProcessStart()
    {
        RecordingSession s;
        scriptCore(s.env.core);
        s.env.appSettings.setTrafficLevel(QStringLiteral("light"));
        s->startOnDevice(15);
        QCOMPARE(s->endpoint(), EngineEndpoint(EngineEndpoint::onDevice));
        QCOMPARE(s->phase(), Phase::warming(0, 15));
        settle();
        QCOMPARE(s.env.core.methods().mid(0, 3), (QStringList{CoreCall::startLocal, CoreCall::hello, CoreCall::sendLocal}));
        QCOMPARE(s.env.core.argsOf(CoreCall::startLocal).at(0),
                 (CoreArgs{qint64(15), QStringLiteral("light"), QString()}));
        QCOMPARE(s.env.core.argsOf(CoreCall::hello).at(0), (CoreArgs{QStringLiteral("Mac"), QString()}));
        QCOMPARE(FakeCoreRuntime::text(s.env.core.argsOf(CoreCall::sendLocal).at(0), 0), clientHello);
        QVERIFY(!s->helloSent());

        // The core's progress drives the phase, also over a failure, never over live.
        s.env.core.postProgress(4, 15);
        settle();
        QCOMPARE(s->phase(), Phase::warming(4, 15));
        s->setPhase(Phase::failed("x"));
        s->coreProgress(5, 15);
        QCOMPARE(s->phase(), Phase::warming(5, 15));
        s->setPhase(Phase::live());
        s->coreProgress(6, 15);
        QCOMPARE(s->phase(), Phase::live());

        // Messages go straight to the core; the in-process core posts its server JSON.
        s->send(ClientMessage::claim(QStringLiteral("P1")));
        QCOMPARE(sentLocal(s.env.core).last().value("claim").toObject().value("sectorId").toString(), QStringLiteral("P1"));
        QSignalSpy handled(s.session.get(), &EngineSession::serverMessageHandled);
        s.env.core.postServerJSON(snapshotJson(3, 2));
        QVERIFY(handled.wait(5000));
        QCOMPARE(s->aircraft().size(), 2);

        s.env.core.clearCalls();
        s->stopEngine();
        QCOMPARE(s.env.core.methods(), QStringList{CoreCall::stopLocal});
        QCOMPARE(s->phase(), Phase::idle());
        QVERIFY(s->aircraft().isEmpty());
    }

    void switchingDuringAnAwaitIsIgnored()
    {
        RecordingSession s;
        scriptCore(s.env.core);
        // The in-process hello answers after the player went to the local engine.
        s->startOnDevice(15);
        s->startThisMac();
        settle();
        QCOMPARE(s.env.core.count(CoreCall::sendLocal), 0);
        QCOMPARE(s.sockets.size(), 1);

        // The local engine's start completes after the player went in-process.
        RecordingSession t;
        scriptCore(t.env.core);
        t->startThisMac();
        QCOMPARE(t->phase(), Phase::startingEngine());
        t->startOnDevice(15);
        settle();
        QVERIFY(t.sockets.isEmpty());
        QCOMPARE(t->phase(), Phase::warming(0, 15));
    }

    void localStartFailure()
    {
        RecordingSession s([this](SessionParts &p) {
            p.localServer = [this] {
                LocalServer::Options o;
                o.engineDir = m_dir.filePath("no-engine");
                o.supportDir = m_dir.filePath("support");
                o.overrideUrl = [] { return std::optional<QUrl>(); };
                return new LocalServer(o);
            };
        });
        s->startThisMac();
        QTRY_VERIFY(s->phase().is(Phase::Kind::failed));
        QCOMPARE(s->phase().message, LocalServer::engineMissingText());
        QVERIFY(s.sockets.isEmpty());
    }

    void messagesWaitForTheHello()
    {
        RecordingSession s;
        scriptCore(s.env.core);
        s->startThisMac();
        s->send(ClientMessage::claim(QStringLiteral("P1")));
        settle();
        QCOMPARE(s.socketUrls, QList<QUrl>{QUrl("ws://127.0.0.1:9")});
        QCOMPARE(s->phase(), Phase::connecting());
        FakeSocket *socket = s.sockets.at(0);
        s->send(ClientMessage::release(QStringLiteral("P1")));
        QCOMPARE(s->beforeHello().size(), 2);
        QVERIFY(socket->sent.isEmpty());
        socket->onOpen();
        settle();
        QCOMPARE(sentKinds(socket), (QStringList{"hello", "claim", "release"}));
        QVERIFY(s->helloSent() && s->beforeHello().isEmpty());

        // A stop before the hello discards what waited.
        RecordingSession t;
        t.env.core.neverAnswer(CoreCall::hello);
        t->startThisMac();
        settle();
        t.sockets.at(0)->onOpen();
        t->send(ClientMessage::claim(QStringLiteral("P1")));
        QCOMPARE(t->beforeHello().size(), 1);
        t->stopEngine();
        QVERIFY(t->beforeHello().isEmpty());
        QVERIFY(t.sockets.at(0).isNull() || t.sockets.at(0)->closed);
        // The late hello of the stopped socket sends nothing.
        t.env.core.release(CoreCall::hello, clientHello);
        settle();
        QVERIFY(!t->helloSent());
    }

    void restartTakesThePositionBack()
    {
        RecordingSession s;
        scriptCore(s.env.core);
        s->startThisMac();
        settle();
        FakeSocket *first = s.sockets.at(0);
        first->onOpen();
        settle();
        QVERIFY(deliver(s, first, positionsJson({{"P1", "SoCal Approach", {"S1"}}})));
        QVERIFY(deliver(s, first, seatJson({"S1"})));
        QVERIFY(deliver(s, first, transmissionJson("S1", "AAL1", "pilot", "hi")));
        QVERIFY(deliver(s, first, snapshotJson(10, 1)));
        QCOMPARE(s->phase(), Phase::live());

        first->onClose(closeReason);
        QCOMPARE(s->phase(), Phase::failed(closeReason));
        QCOMPARE(s->macRetries(), 1);
        QCOMPARE(s->reclaiming(), std::optional<QString>("P1"));
        QCOMPARE(s->reclaimNotice(), std::optional<QString>("The engine restarted \u2014 reconnecting you to SoCal Approach\u2026"));

        s.env.clock.advance(1499ms);
        settle();
        QCOMPARE(s.sockets.size(), 1);
        s.env.clock.advance(1ms);
        settle();
        QCOMPARE(s.sockets.size(), 2);
        // The seat, its radio and the positions outlived the restart.
        QCOMPARE(s->mySectorIds(), QStringList{"S1"});
        QCOMPARE(s->myRadio().size(), 1);
        FakeSocket *second = s.sockets.at(1);
        second->onOpen();
        settle();
        QCOMPARE(sentKinds(second), (QStringList{"hello", "claim"}));
        QCOMPARE(second->sentObjects().at(1).value("claim").toObject().value("sectorId").toString(), QStringLiteral("P1"));

        QVERIFY(deliver(s, second, snapshotJson(11, 1)));
        QCOMPARE(s->macRetries(), 0);
        QCOMPARE(s->reclaimNotice(), std::optional<QString>("Taking SoCal Approach back\u2026"));
        QVERIFY(deliver(s, second, seatJson({"S1"})));
        QCOMPARE(s->reclaiming(), std::nullopt);
        QCOMPARE(s->reclaimNotice(), s->lastMessage());

        // Old sockets' closes change nothing, however often they come.
        const int sockets = s.sockets.size();
        s->socketClosed(closeReason, first);
        s->socketClosed(closeReason, first);
        QCOMPARE(s->phase(), Phase::live());
        s.env.clock.advance(2s);
        settle();
        QCOMPARE(s.sockets.size(), sockets);
    }

    void sixClosesGiveUp()
    {
        RecordingSession s;
        scriptCore(s.env.core);
        QVERIFY(seatedOnThisComputer(s));
        for (int restart = 1; restart <= 5; ++restart) {
            s.sockets.last()->onClose(closeReason);
            QCOMPARE(s->macRetries(), restart);
            s.env.clock.advance(1500ms);
            settle();
            QCOMPARE(s.sockets.size(), restart + 1);
            s.sockets.last()->onOpen();
            settle();
        }
        s.sockets.last()->onClose(closeReason);
        // Nothing restarts; the scope says so, with the position kept for a new start.
        QCOMPARE(s->engineDown(), std::optional<QString>("The engine stopped answering."));
        QCOMPARE(s->reclaimNotice(),
                 std::optional<QString>("Couldn't take SoCal Approach back: The engine stopped answering."));
        QCOMPARE(s->mySectorIds(), QStringList{"S1"});
        s.env.clock.advance(5s);
        settle();
        QCOMPARE(s.sockets.size(), 6);
        QCOMPARE(s->phase(), Phase::failed(closeReason));

        // The way back to the lobby gives the position up with the give-up text.
        s->leaveLostSeat();
        QCOMPARE(s->lastMessage(),
                 std::optional<QString>("Couldn't take SoCal Approach back: The engine stopped answering."));
        QCOMPARE(s->reclaiming(), std::nullopt);
        QVERIFY(s->mySectorIds().isEmpty());

        // Starting it again is a fresh attempt with its own five restarts.
        s->startAgain();
        QCOMPARE(s->macRetries(), 0);
        QCOMPARE(s->engineDown(), std::nullopt);
        settle();
        QCOMPARE(s.sockets.size(), 7);
        s.sockets.last()->onClose(closeReason);
        QCOMPARE(s->macRetries(), 1);
        QCOMPARE(s->engineDown(), std::nullopt);
    }

    void engineAtEngineUrlIsTriedAgain_data()
    {
        QTest::addColumn<bool>("engineUrl");
        QTest::addColumn<QString>("then"); // "back", "stays down", "left the scope", "started by hand"
        QTest::addColumn<QString>("offer");
        QTest::newRow("at engineURL, back after two tries") << true << "back" << "Connect again";
        QTest::newRow("at engineURL, the player leaves the scope: the lobby knocks too") << true << "left the scope"
                                                                                         << "Connect again";
        QTest::newRow("at engineURL, the player connects by hand") << true << "started by hand" << "Connect again";
        QTest::newRow("this computer's own engine") << false << "stays down" << "Start the engine again";
    }

    void engineAtEngineUrlIsTriedAgain()
    {
        // An engine this game doesn't start can't be started from here: once the restarts ran
        // out, the session tries it again every so often, on the scope and in the lobby alike,
        // and takes the position back when it answers.
        QFETCH(bool, engineUrl);
        QFETCH(QString, then);
        QFETCH(QString, offer);
        RecordingSession s;
        scriptCore(s.env.core);
        if (engineUrl)
            s.env.store.setValue(QStringLiteral("engineURL"), QStringLiteral("ws://127.0.0.1:9"));
        QVERIFY(seatedOnThisComputer(s));
        s->setMacRetries(EngineSession::maxMacRetries);
        s.sockets.last()->onClose(closeReason);
        QCOMPARE(s->engineDown(), std::optional<QString>("The engine stopped answering."));
        QCOMPARE(s->startAgainText(), offer);
        QCOMPARE(s->reclaiming(), std::optional<QString>("P1"));
        s.env.clock.advance(29s);
        settle();
        QCOMPARE(s.sockets.size(), 1);
        if (then == u"left the scope") {
            s->leaveLostSeat();
        } else if (then == u"started by hand") {
            s->startAgain();
            settle();
            QCOMPARE(s.sockets.size(), 2);
        }
        s.env.clock.advance(1s);
        settle();
        if (then == u"stays down") {
            s.env.clock.advance(120s);
            settle();
            QCOMPARE(s.sockets.size(), 1);
            QVERIFY(s->engineDown().has_value());
            return;
        }
        if (then == u"left the scope") {
            // Tried again from the lobby; once it answers the lobby has its engine back, and no
            // position is claimed for the player who gave it up.
            QCOMPARE(s.sockets.size(), 2);
            s.sockets.last()->onClose(closeReason);
            QVERIFY(s->engineDown().has_value());
            s.env.clock.advance(30s);
            settle();
            QCOMPARE(s.sockets.size(), 3);
            s.sockets.last()->onOpen();
            settle();
            QCOMPARE(sentKinds(s.sockets.last()), (QStringList{"hello"}));
            QVERIFY(deliver(s, s.sockets.last(), QStringLiteral(R"({"hello":{"worldTimeSec":5}})")));
            QVERIFY(deliver(s, s.sockets.last(), seatJson({})));
            QVERIFY(deliver(s, s.sockets.last(), snapshotJson(6, 2)));
            QCOMPARE(s->engineDown(), std::nullopt);
            QVERIFY(s->phase().is(Phase::Kind::live));
            QVERIFY(s->mySectorIds().isEmpty());
            return;
        }
        if (then == u"started by hand") {
            // The player's own attempt replaced the waiting one: no second socket from it.
            QCOMPARE(s.sockets.size(), 2);
            return;
        }
        // Tried again: still nobody there, down again at once (the restart budget stays spent),
        // and tried again a while later.
        QCOMPARE(s.sockets.size(), 2);
        QCOMPARE(s.socketUrls.last(), QUrl("ws://127.0.0.1:9"));
        s.sockets.last()->onClose(closeReason);
        QCOMPARE(s->engineDown(), std::optional<QString>("The engine stopped answering."));
        QCOMPARE(s->mySectorIds(), QStringList{"S1"});
        s.env.clock.advance(30s);
        settle();
        QCOMPARE(s.sockets.size(), 3);
        // It answers: hello, the claim of the held position, and the seat is back.
        s.sockets.last()->onOpen();
        settle();
        QCOMPARE(sentKinds(s.sockets.last()), (QStringList{"hello", "claim"}));
        QVERIFY(deliver(s, s.sockets.last(), QStringLiteral(R"({"hello":{"worldTimeSec":5}})")));
        QVERIFY(deliver(s, s.sockets.last(), seatJson({"S1"})));
        QVERIFY(deliver(s, s.sockets.last(), snapshotJson(6, 2)));
        QCOMPARE(s->reclaiming(), std::nullopt);
        QCOMPARE(s->macRetries(), 0);
        QCOMPARE(s->engineDown(), std::nullopt);
        s.env.clock.advance(60s);
        settle();
        QCOMPARE(s.sockets.size(), 3);
    }

    void giveUpWithTheScopeOpenKeepsThePosition()
    {
        // The seat came back but no snapshot followed before the restarts ran out: the
        // player is still on the scope, and is told, not left on an empty radar.
        RecordingSession s;
        scriptCore(s.env.core);
        QVERIFY(seatedOnThisComputer(s));
        s->setMacRetries(EngineSession::maxMacRetries);
        s.sockets.last()->onClose(closeReason);
        QCOMPARE(s->reclaiming(), std::optional<QString>("P1"));
        QCOMPARE(s->reclaimNotice(),
                 std::optional<QString>("Couldn't take SoCal Approach back: The engine stopped answering."));

        // Start ▸ a time of day starts the engine afresh; the reset goes out after its hello.
        s->restartSession(420, 15);
        QCOMPARE(s->macRetries(), 0);
        settle();
        QCOMPARE(s.sockets.size(), 2);
        s.sockets.last()->onOpen();
        settle();
        QCOMPARE(sentKinds(s.sockets.last()), (QStringList{"hello", "localControl", "claim"}));
    }

    void messagesWhileTheEngineStarts()
    {
        // A start time chosen while the local engine starts, then a claim: both wait for the
        // hello and go out in order.
        RecordingSession s;
        scriptCore(s.env.core);
        s->startThisMac();
        s->restartSession(420, 15);
        QCOMPARE(s->phase(), Phase::warming(0, 15));
        s->send(ClientMessage::claim(QStringLiteral("P1")));
        QCOMPARE(s->beforeHello().size(), 2);
        settle();
        FakeSocket *socket = s.sockets.at(0);
        socket->onOpen();
        settle();
        QCOMPARE(sentKinds(socket), (QStringList{"hello", "localControl", "claim"}));
        QCOMPARE(socket->sentObjects().at(1).value("localControl").toObject().value("resetSession").toObject().value("startMinuteOfDay").toInt(), 420);
    }

    void reclaimAnswer_data()
    {
        QTest::addColumn<QString>("answer");      // the seat after the greeting
        QTest::addColumn<QStringList>("sentAfter"); // what went out after the hello and the claim
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("message");
        QTest::newRow("back with a relief: the second claim ends it")
            << seatJson({"S1"}, 190) << QStringList{"claim"} << QStringList{"S1"} << "";
        QTest::newRow("back live") << seatJson({"S1"}, 0) << QStringList{} << QStringList{"S1"} << "";
        QTest::newRow("refused") << seatJson({}, 0, "Another controller is working SoCal Approach.") << QStringList{}
                                 << QStringList{} << "Another controller is working SoCal Approach.";
        QTest::newRow("released") << seatJson({}) << QStringList{} << QStringList{}
                                  << "Couldn't take SoCal Approach back: it was released.";
    }

    void reclaimAnswer()
    {
        // After the restart the engine greets the hello with an empty seat; the reclaim waits
        // for the answer to its own claim.
        QFETCH(QString, answer);
        QFETCH(QStringList, sentAfter);
        QFETCH(QStringList, held);
        QFETCH(QString, message);
        RecordingSession s;
        scriptCore(s.env.core);
        QVERIFY(seatedOnThisComputer(s));
        FakeSocket *first = s.sockets.at(0);
        first->onClose(closeReason);
        s.env.clock.advance(1500ms);
        settle();
        FakeSocket *second = s.sockets.at(1);
        second->onOpen();
        settle();
        QVERIFY(deliver(s, second, QStringLiteral(R"({"hello":{"worldTimeSec":100,"serverMode":"local"}})")));
        QVERIFY(deliver(s, second, positionsJson({{"P1", "SoCal Approach", {"S1"}}})));
        QVERIFY(deliver(s, second, seatJson({})));
        QCOMPARE(s->reclaiming(), std::optional<QString>("P1"));
        QCOMPARE(s->mySectorIds(), QStringList{"S1"});
        QVERIFY(deliver(s, second, answer));
        settle();
        QCOMPARE(s->reclaiming(), std::nullopt);
        QCOMPARE(s->mySectorIds(), held);
        QStringList kinds = sentKinds(second);
        kinds.removeAll(QStringLiteral("localControl")); // the player's traffic level and schedule
        QCOMPARE(kinds, QStringList({"hello", "claim"}) + sentAfter);
        QCOMPARE(s->lastMessage().value_or(QString()), message);
    }

    void startFailureWhileTakingBack()
    {
        // The restarted engine does not start: not retried, and the notice says so instead of
        // promising a reconnect.
        int starts = 0;
        RecordingSession s([&starts, this](SessionParts &p) {
            p.localServer = [&starts, this] {
                LocalServer::Options o;
                o.engineDir = m_dir.filePath("no-engine");
                o.supportDir = m_dir.filePath("support");
                o.overrideUrl = [&starts]() -> std::optional<QUrl> {
                    if (starts++ == 0)
                        return QUrl(QStringLiteral("ws://127.0.0.1:9"));
                    return std::nullopt;
                };
                return new LocalServer(o);
            };
        });
        scriptCore(s.env.core);
        QVERIFY(seatedOnThisComputer(s));
        s.sockets.at(0)->onClose(closeReason);
        QCOMPARE(s->reclaimNotice(), std::optional<QString>("The engine restarted \u2014 reconnecting you to SoCal Approach\u2026"));
        s.env.clock.advance(1500ms);
        QTRY_VERIFY(s->phase().is(Phase::Kind::failed));
        QCOMPARE(s->engineDown(), std::optional(LocalServer::engineMissingText()));
        QCOMPARE(s->reclaimNotice(), std::optional("Couldn't take SoCal Approach back: " + LocalServer::engineMissingText()));
        QCOMPARE(s->mySectorIds(), QStringList{"S1"});
        s.env.clock.advance(5s);
        settle();
        QCOMPARE(s.sockets.size(), 1);
    }

    void silentServerIsBounded()
    {
        // A server that answers the ping but never says hello ends like an unreachable one, and
        // the player hears why while the engine is tried again.
        RecordingSession s;
        scriptCore(s.env.core);
        s->startThisMac();
        settle();
        s.sockets.at(0)->onOpen();
        settle();
        s.env.clock.advance(EngineSession::helloWait - 1ms);
        QCOMPARE(s->phase(), Phase::connecting());
        s.env.clock.advance(1ms);
        const QString reason = QStringLiteral("Couldn't reach the server: it didn't say hello within 15 seconds.");
        QCOMPARE(s->phase(), Phase::failed(reason));
        QVERIFY(s.sockets.at(0)->closed);
        s.env.clock.advance(1500ms);
        settle();
        QCOMPARE(s.sockets.size(), 2);
        QCOMPARE(s->retryNote(), std::optional("Trying again (1 of 5) after: " + reason));

        // One that says hello is waited for no longer; a snapshot ends the note.
        s.sockets.at(1)->onOpen();
        settle();
        QVERIFY(deliver(s, s.sockets.at(1), QStringLiteral(R"({"hello":{"worldTimeSec":5}})")));
        s.env.clock.advance(EngineSession::helloWait * 2);
        QCOMPARE(s.sockets.size(), 2);
        QVERIFY(deliver(s, s.sockets.at(1), snapshotJson(6, 1)));
        QCOMPARE(s->retryNote(), std::nullopt);
        QCOMPARE(s->lastFailure(), std::nullopt);

        // Live, a quiet engine is noticed after a few seconds.
        QCOMPARE(s->silentSec(), std::nullopt);
        s.env.clock.advance(6s);
        QVERIFY(s->silentSec() && *s->silentSec() >= 6);
    }

    void closeWithoutPositionStillRestarts()
    {
        RecordingSession s;
        scriptCore(s.env.core);
        s->setLastClaim(QStringLiteral("P9"));
        s->startThisMac();
        settle();
        s.sockets.at(0)->onClose(closeReason);
        QCOMPARE(s->reclaiming(), std::nullopt);
        QCOMPARE(s->reclaimNotice(), s->lastMessage());
        s.env.clock.advance(1500ms);
        settle();
        QCOMPARE(s.sockets.size(), 2);
        // A stop during the pause cancels the restart.
        s.sockets.at(1)->onClose(closeReason);
        s->stopEngine();
        s.env.clock.advance(2s);
        settle();
        QCOMPARE(s.sockets.size(), 2);
        QCOMPARE(s->phase(), Phase::idle());
    }

    void onlineIsNotRetriedAndClaimsAfterSignIn()
    {
        RecordingSession s;
        scriptCore(s.env.core);
        s.env.store.setValue(QStringLiteral("engineURL"), QStringLiteral("ws://127.0.0.1:7070"));
        s->connectOnline();
        QCOMPARE(s.socketUrls, QList<QUrl>{QUrl("ws://127.0.0.1:7070")});
        FakeSocket *first = s.sockets.at(0);
        first->onOpen();
        settle();
        QCOMPARE(s.env.core.argsOf(CoreCall::hello).last(), (CoreArgs{QStringLiteral("Mac"), QString()}));
        s->setLastClaim(QStringLiteral("P1"));
        QVERIFY(deliver(s, first, seatJson({}, 0, "sign in required")));
        QCOMPARE(s->claimAfterSignIn(), std::optional<QString>("P1"));
        QVERIFY(s.account->sheetShown());

        // Signing in reconnects with the token and claims right after the new hello.
        s.account->signIn(QStringLiteral("secret-token"));
        s.account->onChange();
        QCOMPARE(s->claimAfterSignIn(), std::nullopt);
        settle();
        QCOMPARE(s.sockets.size(), 2);
        FakeSocket *second = s.sockets.at(1);
        second->onOpen();
        settle();
        QCOMPARE(s.env.core.argsOf(CoreCall::hello).last(), (CoreArgs{QStringLiteral("Mac"), QStringLiteral("secret-token")}));
        QCOMPARE(sentKinds(second), (QStringList{"hello", "claim"}));
        QCOMPARE(s->lastClaim(), std::optional<QString>("P1"));

        second->onClose(closeReason);
        QCOMPARE(s->phase(), Phase::failed(closeReason));
        QCOMPARE(s->macRetries(), 0);
        s.env.clock.advance(5s);
        settle();
        QCOMPARE(s.sockets.size(), 2);

        // Off the online endpoint the account's changes do nothing.
        s->startOnDevice(15);
        s.account->onChange();
        settle();
        QCOMPARE(s.sockets.size(), 2);
    }

    // The live network's refusal speaks for the token its connection said hello with.
    void refusalOfAReplacedTokenExpiresNothing()
    {
        RecordingSession s;
        scriptCore(s.env.core);
        s.env.store.setValue(QStringLiteral("engineURL"), QStringLiteral("ws://127.0.0.1:7070"));
        s.account->signIn(QStringLiteral("old"));
        s->connectOnline();
        FakeSocket *first = s.sockets.at(0);
        first->onOpen();
        settle();
        s->setLastClaim(QStringLiteral("P1"));
        // Signed in again before the old connection's refusal was read.
        s.account->signIn(QStringLiteral("new"));
        QVERIFY(deliver(s, first, seatJson({}, 0, "sign in required")));
        QCOMPARE(s.account->expired, 0);
        QCOMPARE(s.account->token(), std::optional<QString>("new"));
        QVERIFY(!s.account->sheetShown());
        QCOMPARE(s->claimAfterSignIn(), std::nullopt);
        // For the token it said hello with, the refusal ends the sign-in.
        s.account->signIn(QStringLiteral("old"));
        QVERIFY(deliver(s, first, seatJson({}, 0, "Sign in required.")));
        QCOMPARE(s.account->expired, 1);
        QCOMPARE(s.account->token(), std::nullopt);
        QVERIFY(s.account->sheetShown());
        QCOMPARE(s->claimAfterSignIn(), std::optional<QString>("P1"));
    }

    void framesOfAReplacedSocketAreDropped()
    {
        RecordingSession s;
        scriptCore(s.env.core);
        s.env.core.neverAnswer(CoreCall::decodeServer);
        s->startThisMac();
        settle();
        FakeSocket *first = s.sockets.at(0);
        first->onFrame(snapshotJson(5, 3).toUtf8());
        s->startThisMac();
        settle();
        QSignalSpy handled(s.session.get(), &EngineSession::serverMessageHandled);
        s.env.core.release(CoreCall::decodeServer, snapshotJson(5, 3));
        settle();
        QVERIFY(!handled.wait(200));
        QVERIFY(s->aircraft().isEmpty());
    }

    void decodedForAReplacedEngineChangeNothing_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("snapshot") << snapshotJson(5, 3);
        QTest::newRow("seat") << seatJson({"S1"});
    }

    void decodedForAReplacedEngineChangeNothing()
    {
        // Already decoded when the player switches engines: not applied to the new one.
        QFETCH(QString, json);
        RecordingSession s;
        scriptCore(s.env.core);
        s->startOnDevice(15);
        settle();
        s->receiveServerJSON(json);
        s->startThisMac();
        QSignalSpy handled(s.session.get(), &EngineSession::serverMessageHandled);
        QVERIFY(!handled.wait(300));
        QVERIFY(s->aircraft().isEmpty());
        QVERIFY(s->mySectorIds().isEmpty());
        QVERIFY(!s->phase().is(Phase::Kind::live));

        // What the in-process core still posts after the switch belongs to the world left.
        s.env.core.postServerJSON(json);
        QVERIFY(!handled.wait(300));
        QVERIFY(s->aircraft().isEmpty());
        QVERIFY(s->mySectorIds().isEmpty());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestSessionLifecycle)
#include "tst_sessionlifecycle.moc"
