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
        s->startThisMac();
        settle();
        QVERIFY(deliver(s, s.sockets.at(0), positionsJson({{"P1", "SoCal Approach", {"S1"}}})));
        QVERIFY(deliver(s, s.sockets.at(0), seatJson({"S1"})));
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
        QCOMPARE(s->lastMessage(),
                 std::optional<QString>("Couldn't take SoCal Approach back: The engine stopped answering."));
        QCOMPARE(s->reclaiming(), std::nullopt);
        QVERIFY(s->mySectorIds().isEmpty());
        s.env.clock.advance(5s);
        settle();
        QCOMPARE(s.sockets.size(), 6);
        QCOMPARE(s->phase(), Phase::failed(closeReason));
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

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestSessionLifecycle)
#include "tst_sessionlifecycle.moc"
