// An engine that sends more than the session can read: big snapshots at rate through a socket
// and the core, or faster than the decoder; and a lobby that reads a picture a second. What waits stays bounded, superseded snapshots are
// dropped before anything reads them, and every other message keeps its place.

#include "SessionMessageKit.h"
#include "engine/HostedSocket.h"

#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// The frame our engine sends: a version byte, then the message's JSON text.
QByteArray frameOf(const QByteArray &json)
{
    return QByteArray(1, '\x01') + json;
}

// A bare snapshot of `count` aircraft, all the player's (sector S1), at `worldTime`.
QByteArray bigSnapshot(double worldTime, int count)
{
    QByteArray json = R"({"snapshot":{"worldTimeSec":)" + QByteArray::number(worldTime) + R"(,"aircraft":[)";
    for (int i = 0; i < count; ++i)
        json += (i ? "," : "") + QByteArray(R"({"id":"a)") + QByteArray::number(i) + R"(","callsign":"TST)"
            + QByteArray::number(i) + R"(","type":"B738","lat":34.1,"lon":-118.2,"altFt":12000,"ownerSectorId":"S1"})";
    return json + "]}}";
}

// The core's reader for such frames: the JSON after the version byte; nothing for another version.
void readFrames(FakeCoreRuntime &core)
{
    core.answer(CoreCall::decodeServer, [](const CoreArgs &args) -> CoreAnswer {
        const QByteArray frame = QByteArray::fromBase64(FakeCoreRuntime::text(args, 0).toLatin1());
        if (!frame.startsWith('\x01'))
            return std::nullopt;
        return QString::fromUtf8(frame.sliced(1));
    });
}

// Order in which messages were applied: "t<world time>" per snapshot, the text of every
// transmission, "seat" per seat.
struct Applied
{
    QStringList order;
    Applied(EngineSession &session, QObject *context)
    {
        QObject::connect(&session, &EngineSession::worldTimeSecChanged, context,
                         [this, &session] { order << QStringLiteral("t%1").arg(session.worldTimeSec()); });
        QObject::connect(&session, &EngineSession::radioChanged, context,
                         [this, &session] {
                             if (!session.radio().isEmpty())
                                 order << session.radio().last().text;
                         });
        QObject::connect(&session, &EngineSession::mySectorIdsChanged, context, [this] { order << QStringLiteral("seat"); });
    }
};

// A session online to an engine on a local WebSocket server, read on the socket's own thread,
// whose decoding the test drives.
struct ServedSession
{
    QWebSocketServer server{QStringLiteral("engine"), QWebSocketServer::NonSecureMode};
    bool listening = server.listen(QHostAddress::LocalHost, 0);
    QPointer<QWebSocket> peer;
    RecordingSession session{[this](SessionParts &p) {
        p.socket = [](const QUrl &url) -> EngineSocket * { return new HostedSocket(url); };
        p.store->setValue(QStringLiteral("engineURL"), QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort()));
    }};

    ServedSession()
    {
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            peer = server.nextPendingConnection();
            peer->setParent(&server); // the server hands its sockets over; they go with it
        });
        readFrames(session.env.core);
        session.env.core.neverAnswer(CoreCall::decodeServer);
        session->connectOnline();
    }
};

} // namespace

class TestSessionFlood : public QObject
{
    Q_OBJECT
private slots:
    // 20,000-aircraft snapshots arrive four to a turn while the core reads one frame at a time:
    // one frame is at the core, at most one waits, and the picture ends on the newest.
    void bigSnapshotsAtRateWaitBoundedBehindTheCore()
    {
        RecordingSession s;
        readFrames(s.env.core);
        s->connectOnline();
        // At a seat every picture is read as soon as the core is free.
        QVERIFY(s.apply(seatJson({"S2"})));
        QVERIFY(!s.sockets.isEmpty());
        FakeSocket *socket = s.sockets.last();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("beyond"));
        s.env.core.neverAnswer(CoreCall::decodeServer);

        constexpr int frames = 40;
        qsizetype mostWaiting = 0;
        for (int i = 1; i <= frames; ++i) {
            socket->onFrame(frameOf(bigSnapshot(i, 20'000)));
            mostWaiting = std::max(mostWaiting, s->waitingMessages());
            QCOMPARE(s.env.core.heldCount(CoreCall::decodeServer), 1);
            if (i % 4 == 0)
                QCoreApplication::processEvents();
        }
        QCOMPARE(mostWaiting, 1);

        // The core answers: the first frame, then only the newest of the rest.
        readFrames(s.env.core);
        QSignalSpy handled(s.session.get(), &EngineSession::serverMessageHandled);
        // The one line asked for above: the second picture's is held back by the log's pace.
        s.env.core.release(CoreCall::decodeServer,
                           QString::fromUtf8(bigSnapshot(1, 20'000)));
        QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 2, 20000);
        QCOMPARE(s.env.core.count(CoreCall::decodeServer), 2);
        QCOMPARE(s->worldTimeSec(), double(frames));
        QCOMPARE(s->aircraft().size(), WorldSnapshot::kMaxAircraft);
        QCOMPARE(s->waitingMessages(), 0);
    }

    // Messages of other kinds between the snapshots are neither dropped nor reordered; only
    // snapshots that a newer one replaced before their turn are gone.
    void onlySupersededSnapshotsAreDropped()
    {
        RecordingSession s;
        readFrames(s.env.core);
        s->connectOnline();
        // At a seat every picture is read as soon as the core is free.
        QVERIFY(s.apply(seatJson({"S2"})));
        FakeSocket *socket = s.sockets.last();
        Applied applied(*s, this);
        s.env.core.neverAnswer(CoreCall::decodeServer);

        const QList<QByteArray> sent{snapshotJson(1).toUtf8(), snapshotJson(2).toUtf8(),
                                     transmissionJson("S9", "AAL1", "pilot", "one").toUtf8(),
                                     snapshotJson(3).toUtf8(), seatJson({"S1"}).toUtf8(), snapshotJson(4).toUtf8(),
                                     transmissionJson("S9", "AAL1", "pilot", "two").toUtf8(),
                                     // A snapshot that carries more than the world is never skipped.
                                     R"({"snapshot":{"worldTimeSec":5},"transmission":{"text":"three"}})",
                                     snapshotJson(6).toUtf8(), snapshotJson(7).toUtf8()};
        for (const QByteArray &json : sent)
            socket->onFrame(frameOf(json));
        // One frame at the core; of the waiting snapshots only the newest bare one is left.
        QCOMPARE(s->waitingMessages(), 5);
        readFrames(s.env.core);
        s.env.core.release(CoreCall::decodeServer, QString::fromUtf8(sent.first()));
        QTRY_VERIFY_WITH_TIMEOUT(applied.order.endsWith("t7"), 5000);
        settle();
        // The first picture may still wait for the decoder when the last comes; then it is gone too.
        if (applied.order.first() == "t1")
            applied.order.removeFirst();
        QCOMPARE(applied.order, (QStringList{"one", "seat", "two", "t5", "three", "t7"}));
    }

    // Messages that are never superseded, sent faster than the core reads them (here it reads
    // none): what waits stays bounded, and the connection ends with its reason before it would
    // hold the whole flood.
    void endlessOtherMessagesEndTheConnection()
    {
        RecordingSession s;
        readFrames(s.env.core);
        s->connectOnline();
        QVERIFY(s.apply(seatJson({"S2"})));
        FakeSocket *socket = s.sockets.last();
        s.env.core.neverAnswer(CoreCall::decodeServer);
        const QByteArray frame = frameOf(transmissionJson("S9", "AAL1", "pilot", "again").toUtf8());
        qsizetype sent = 0;
        qsizetype mostWaiting = 0;
        while (!socket->closed && sent < FrameInbox::kMaxWaiting * 2) {
            socket->onFrame(frame);
            ++sent;
            mostWaiting = std::max(mostWaiting, s->waitingMessages());
        }
        QVERIFY(socket->closed);
        QVERIFY2(mostWaiting <= FrameInbox::kMaxWaiting + 1, qPrintable(QString::number(mostWaiting)));
        QCOMPARE(s->waitingMessages(), 0);
        QVERIFY(s->lastFailure());
        QVERIFY2(s->lastFailure()->contains(QStringLiteral("faster than they could be read")), qPrintable(*s->lastFailure()));
    }

    // A flood of big messages that are never superseded ends the connection as soon as their
    // bytes pass the bound, read on the socket's own thread: the session hears why.
    void realSocketEndsABigMessageFlood()
    {
        ServedSession served;
        QVERIFY(served.listening);
        QPointer<QWebSocket> &peer = served.peer;
        RecordingSession &s = served.session;
        QVERIFY(s.apply(seatJson({"S2"})));
        QTRY_VERIFY_WITH_TIMEOUT(peer, 10000);
        // Transmissions of 4 MiB each: the bound is passed by bytes long before by count.
        const QByteArray big = frameOf(transmissionJson("S9", "AAL1", "pilot", QString(4 << 20, u'x')).toUtf8());
        const int count = int(FrameInbox::kMaxWaitingBytes / big.size()) + 8;
        for (int i = 0; i < count && peer && peer->state() == QAbstractSocket::ConnectedState; ++i) {
            peer->sendBinaryMessage(big);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(s->lastFailure() && s->lastFailure()->contains(QStringLiteral("faster than they could be read")),
                                 20000);
        QVERIFY(s->waitingMessages() <= 1);
    }

    // The same through a real connection, read on the socket's own thread: the waiting snapshots
    // are superseded there, and what reaches the core keeps the order the engine sent.
    void realSocketKeepsOrderAndDropsOnlySupersededSnapshots()
    {
        ServedSession served;
        QVERIFY(served.listening);
        QPointer<QWebSocket> &peer = served.peer;
        RecordingSession &s = served.session;
        // At a seat every picture is read as soon as the core is free.
        QVERIFY(s.apply(seatJson({"S2"})));
        Applied applied(*s, this);
        QTRY_VERIFY_WITH_TIMEOUT(peer, 10000);

        const QList<QByteArray> sent{snapshotJson(1).toUtf8(), snapshotJson(2).toUtf8(),
                                     transmissionJson("S9", "AAL1", "pilot", "one").toUtf8(),
                                     snapshotJson(3).toUtf8(), seatJson({"S1"}).toUtf8(), snapshotJson(4).toUtf8(),
                                     transmissionJson("S9", "AAL1", "pilot", "two").toUtf8(),
                                     R"({"snapshot":{"worldTimeSec":5},"transmission":{"text":"three"}})",
                                     snapshotJson(6).toUtf8(), snapshotJson(7).toUtf8()};
        // The first frame is at the core before the rest are sent.
        peer->sendBinaryMessage(frameOf(sent.first()));
        QTRY_COMPARE_WITH_TIMEOUT(s.env.core.heldCount(CoreCall::decodeServer), 1, 10000);
        for (qsizetype i = 1; i < sent.size(); ++i)
            peer->sendBinaryMessage(frameOf(sent[i]));
        // A frame that is not our engine's keeps its place and never supersedes anything.
        peer->sendBinaryMessage(QByteArray("\x02{\"snapshot\":{}}"));
        QTRY_COMPARE_WITH_TIMEOUT(s->waitingMessages(), 6, 10000);
        QCOMPARE(s.env.core.heldCount(CoreCall::decodeServer), 1);

        readFrames(s.env.core);
        s.env.core.release(CoreCall::decodeServer, QString::fromUtf8(sent.first()));
        QTRY_VERIFY_WITH_TIMEOUT(applied.order.endsWith("t7"), 10000);
        settle();
        if (applied.order.first() == "t1")
            applied.order.removeFirst();
        QCOMPARE(applied.order, (QStringList{"one", "seat", "two", "t5", "three", "t7"}));
        // Every frame that was not superseded went to the core, the foreign one last.
        QCOMPARE(s.env.core.count(CoreCall::decodeServer), 7);
        QCOMPARE(s->waitingMessages(), 0);
    }

    // Without a seat a picture a second is read: the newest waits meanwhile, other messages pass
    // it, and a seat gained reads the waiting one at once.
    void lobbyReadsAPictureASecond()
    {
        RecordingSession s;
        readFrames(s.env.core);
        s->connectOnline();
        FakeSocket *socket = s.sockets.last();
        Applied applied(*s, this);

        socket->onFrame(frameOf(snapshotJson(1).toUtf8()));
        QTRY_COMPARE_WITH_TIMEOUT(applied.order, QStringList{"t1"}, 5000);
        for (const QString &json : {snapshotJson(2), transmissionJson("S9", "AAL1", "pilot", "one"), snapshotJson(3)})
            socket->onFrame(frameOf(json.toUtf8()));
        QTRY_COMPARE_WITH_TIMEOUT(applied.order, (QStringList{"t1", "one"}), 5000);
        settle();
        QCOMPARE(applied.order, (QStringList{"t1", "one"}));
        QCOMPARE(s->waitingMessages(), 1);

        s.env.clock.advance(std::chrono::milliseconds(999));
        settle();
        QCOMPARE(applied.order, (QStringList{"t1", "one"}));
        s.env.clock.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE_WITH_TIMEOUT(applied.order, (QStringList{"t1", "one", "t3"}), 5000);

        socket->onFrame(frameOf(snapshotJson(4).toUtf8()));
        settle();
        QCOMPARE(applied.order.last(), QString("t3"));
        QVERIFY(s.apply(seatJson({"S1"})));
        QTRY_COMPARE_WITH_TIMEOUT(applied.order, (QStringList{"t1", "one", "t3", "seat", "t4"}), 5000);
    }

    // Text the in-process core posts faster than it can be decoded: one decode at a time,
    // the waiting snapshot replaced by each newer one, the rest in order. All of it is handed
    // over before the first decode can come back to the main thread.
    void decoderBacklogKeepsOnlyTheNewestSnapshot()
    {
        RecordingSession s;
        Applied applied(*s, this);
        for (int t = 1; t <= 50; ++t) {
            s->receiveServerJSON(snapshotJson(t, 3));
            if (t == 20)
                s->receiveServerJSON(transmissionJson("S9", "AAL1", "pilot", "mid"));
        }
        s->receiveServerJSON(transmissionJson("S9", "AAL1", "pilot", "last"));
        QTRY_VERIFY_WITH_TIMEOUT(applied.order.endsWith("last"), 5000);
        settle();
        // At most the one picture the decoder took before the rest came in is applied before
        // "mid"; every later one waited beside t50.
        QStringList order = applied.order;
        if (order.size() == 4) {
            const QString first = order.takeFirst();
            QVERIFY2(first.startsWith('t') && first.sliced(1).toInt() <= 20, qPrintable(first));
        }
        QCOMPARE(order, (QStringList{"mid", "t50", "last"}));
        QCOMPARE(s->aircraft().size(), 3);
        QCOMPARE(s->waitingMessages(), 0);
    }

    // A stop drops what waits to be decoded, also what the decoder is sorting at that moment:
    // nothing of the engine left behind is applied afterwards.
    void stopDropsWhatWaitsToBeDecoded()
    {
        RecordingSession s;
        for (int t = 1; t <= 30; ++t)
            s->receiveServerJSON(snapshotJson(t, 3));
        s->receiveServerJSON(transmissionJson("S9", "AAL1", "pilot", "before"));
        s->stopEngine();
        QCOMPARE(s->waitingMessages(), 0);
        Applied applied(*s, this);
        s->receiveServerJSON(transmissionJson("S9", "AAL1", "pilot", "after"));
        QTRY_VERIFY_WITH_TIMEOUT(applied.order.contains("after"), 5000);
        settle();
        QCOMPARE(applied.order, QStringList{"after"});
    }
};

QTEST_MAIN(TestSessionFlood)
#include "tst_sessionflood.moc"
