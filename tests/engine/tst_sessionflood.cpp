// An engine that sends more than the session can read: big snapshots at rate through a socket
// and the core, or faster than the decoder. What waits stays bounded, superseded snapshots are
// dropped before anything reads them, and every other message keeps its place.

#include "SessionMessageKit.h"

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

// The core's reader for such frames: the JSON after the version byte.
void readFrames(FakeCoreRuntime &core)
{
    core.answer(CoreCall::decodeServer, [](const CoreArgs &args) -> CoreAnswer {
        const QByteArray frame = QByteArray::fromBase64(FakeCoreRuntime::text(args, 0).toLatin1());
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
                         [this, &session] { order << session.radio().last().text; });
        QObject::connect(&session, &EngineSession::mySectorIdsChanged, context, [this] { order << QStringLiteral("seat"); });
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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("beyond"));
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
        QTRY_COMPARE_WITH_TIMEOUT(applied.order.size(), 7, 5000);
        settle();
        QCOMPARE(applied.order, (QStringList{"t1", "one", "seat", "two", "t5", "three", "t7"}));
    }

    // Text the in-process core posts faster than it can be decoded: one decode at a time,
    // the waiting snapshot replaced by each newer one, the rest in order.
    void decoderBacklogKeepsOnlyTheNewestSnapshot()
    {
        RecordingSession s;
        Applied applied(*s, this);
        // All of it arrives before the first decode can come back to the main thread.
        s->receiveServerJSON(snapshotJson(1, 3));
        for (int t = 2; t <= 50; ++t) {
            s->receiveServerJSON(snapshotJson(t, 3));
            if (t == 20)
                s->receiveServerJSON(transmissionJson("S9", "AAL1", "pilot", "mid"));
            QVERIFY(s->waitingMessages() <= 2);
        }
        s->receiveServerJSON(transmissionJson("S9", "AAL1", "pilot", "last"));
        QCOMPARE(s->waitingMessages(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(applied.order.size(), 4, 5000);
        settle();
        QCOMPARE(applied.order, (QStringList{"t1", "mid", "t50", "last"}));
        QCOMPARE(s->aircraft().size(), 3);
    }
};

QTEST_MAIN(TestSessionFlood)
#include "tst_sessionflood.moc"
