/*
 * Drives an EngineSession against a scripted core and a settable clock, and checks when its
 * queries for alerts, airport surface, seat marks and focus ring go out and which answers it
 * keeps. Scope puts the session at a seat with canned answers, and snapshot() runs the refreshes
 * that follow a world snapshot. Requests stay open until settle() delivers their answers, so a
 * test can change the seat, the selection or the clock between asking and answering. The last test
 * runs SecondGate and AnswerGuard on their own.
 */
#include "SeatFixture.h"

#include "engine/AnswerGuard.h"
#include "engine/SecondGate.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Differs from kAlertsNew in both lists, so the stored alerts tell which of the two texts was
// kept.
const QString kAlertsOld = QStringLiteral(R"({"conflicts":[],"msaw":["OLD1"]})");
const QString kAlertsNew = QStringLiteral(R"({"conflicts":[{"a":"AAL1","b":"UAL2","inSec":40}],"msaw":[]})");
const QString kSurfaceKSAN = QStringLiteral(
    R"({"icao":"KSAN","center":[32.73,-117.19],"aprons":[],"hangars":[],"terminals":[],"taxiways":[],"taxilanes":[],)"
    R"("standLines":[],"runways":[],"holdBars":[],"spots":[],"stands":[],"labels":[]})");
const QString kFrame = QStringLiteral(R"({"runways":{"27":"departure"},"summary":"2 taxiing","traffic":[],"selectedPath":[]})");

struct Scope
{
    // Must be declared before the session: the session is made from it, and members are destroyed
    // in reverse order, so the session goes first.
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();

    // The answers set here are defaults; tests replace them per call with answer(),
    // answerNothing() or neverAnswer(). The layout and frame answers matter only at the TWR and
    // GND seats.
    explicit Scope(const QString &mine = QStringLiteral("ME"))
    {
        seat::take(*session, mine);
        env.core.answer(CoreCall::alerts, kAlertsNew);
        env.core.answer(CoreCall::surfaceMap, kSurfaceKSAN);
        env.core.answer(CoreCall::surfaceFrame, kFrame);
    }
    int count(const QString &method) const { return env.core.count(method); }
    // A snapshot at world time t: the handler's refreshes.
    void snapshot(double t)
    {
        // Set before the refreshes, which go by this time to tell whether a new second has begun.
        // It is separate from env.clock, which measures how long a request has been open.
        session->setWorldTimeSec(t);
        session->refreshAlerts();
        session->refreshSurface();
    }
};

} // namespace

class TestScopeQueries : public QObject
{
    Q_OBJECT
private slots:
    // Snapshots at these world times, "|" delivering the core's answers: how many "alerts"
    // requests go out.
    void alertsAtMostOncePerSecond_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("requests");
        QTest::newRow("two snapshots in one second") << "10.2 10.8" << 1;
        // 11.1 is a new second, but the request made at 10.2 has no answer yet, so nothing is
        // sent.
        QTest::newRow("next second while the first is open") << "10.2 11.1" << 1;
        // The refusal at 11.1 must not use up second 11: after the answer arrives, 11.5 lies in
        // that same second and still asks.
        QTest::newRow("the one after asks") << "10.2 11.1 | 11.5" << 2;
        QTest::newRow("answered, same second") << "10.2 | 10.9" << 1;
        QTest::newRow("answered, next seconds") << "10.2 | 11.0 | 12.5" << 3;
        // Both times truncate to second 0, so only the first asks. Rounding down would give
        // seconds -1 and 0, and two requests.
        QTest::newRow("negative time truncates toward zero") << "-0.5 | 0.5" << 1;
    }

    void alertsAtMostOncePerSecond()
    {
        QFETCH(QString, steps);
        QFETCH(int, requests);
        Scope s;
        for (const QString &step : steps.split(' ', Qt::SkipEmptyParts)) {
            if (step == "|")
                settle();
            else
                s.snapshot(step.toDouble());
        }
        // Steps that do not end in "|" are counted with the last request still open; the count is
        // of requests sent, not of answers received.
        QCOMPARE(s.count(CoreCall::alerts), requests);
        QCOMPARE(seat::arg(s.env.core, CoreCall::alerts, 0, 0), QStringLiteral(R"(["ME"])"));
    }

    void alertsStoredAndCleared()
    {
        Scope s;
        QSignalSpy changed(s.session.get(), &EngineSession::alertsChanged);
        s.snapshot(10);
        QVERIFY(s.session->alertsAsked());
        settle();
        QVERIFY(!s.session->alertsAsked());
        QCOMPARE(s.session->alerts().conflicts.size(), 1);
        QCOMPARE(s.session->alertSec(), 10);

        // A missing answer keeps what was there.
        s.env.core.answerNothing(CoreCall::alerts);
        // A new second, so this request really goes out and comes back without an answer.
        s.snapshot(11);
        settle();
        QCOMPARE(s.session->alerts().conflicts.size(), 1);

        // No sectors: empty at the next open second, without asking.
        s.session->setMySectorIds({});
        s.snapshot(12);
        QVERIFY(s.session->alerts() == ScopeAlerts::empty());
        // The two requests are those of seconds 10 and 11; the snapshot at 12 added none.
        QCOMPARE(s.count(CoreCall::alerts), 2);
        // One change when the conflict was stored and one when the list was emptied. The missing
        // answer signals nothing.
        QCOMPARE(changed.count(), 2);
    }

    // A request that never answers must not block alerts for good, and its late answer is dropped.
    void alertsHungRequestGivesWay()
    {
        Scope s;
        QSignalSpy changed(s.session.get(), &EngineSession::alertsChanged);
        s.env.core.neverAnswer(CoreCall::alerts);
        s.snapshot(10);
        // World time enters a new second, but only one second has passed on the clock, which is
        // short of the limit for an open request.
        s.env.clock.seconds += 1;
        s.snapshot(11);
        QCOMPARE(s.count(CoreCall::alerts), 1); // still waiting
        // The clock now stands 1 + defaultLimitSec after the first request, so the gate gives up
        // on it and the next snapshot may ask again.
        s.env.clock.seconds += InFlight::defaultLimitSec;
        s.snapshot(12);
        QCOMPARE(s.count(CoreCall::alerts), 2);
        // Both answer now: the overdue one is dropped, only the second is kept.
        s.env.core.release(CoreCall::alerts, kAlertsOld);
        settle();
        QCOMPARE(changed.count(), 1);
        // OLD1 can only come from the released text, as the default answer has an empty msaw list.
        QCOMPARE(s.session->alerts().msaw, QStringList{"OLD1"});
        QVERIFY(!s.session->alertsAsked());
    }

    void alertsForAnotherPositionDropped()
    {
        Scope s;
        s.snapshot(10);
        // The seat changes from ME to NB between asking and answering, so the answer describes
        // sectors that are no longer held.
        s.session->setMySectorIds({QStringLiteral("NB")});
        settle();
        QVERIFY(s.session->alerts() == ScopeAlerts::empty());
        // Second 11 asks for NB, and now the same text is kept: dropping the earlier answer did
        // not leave its request open.
        s.snapshot(11);
        settle();
        QCOMPARE(s.session->alerts().conflicts.size(), 1);
    }

    void surfaceLayoutWaitsForTheMap()
    {
        Scope s(QStringLiteral("GND"));
        s.snapshot(10);
        QCOMPARE(s.count(CoreCall::surfaceMap), 0);
        s.session->setMap(std::make_shared<MapGeometry>());
        s.snapshot(10.5);
        QCOMPARE(s.count(CoreCall::surfaceMap), 1);
        // Holds the airport code of the layout under way and is empty otherwise; while it is set,
        // further snapshots do not ask again.
        QCOMPARE(s.session->surfaceLoading(), std::optional<QString>("KSAN"));
        s.snapshot(10.7); // already loading
        QCOMPARE(s.count(CoreCall::surfaceMap), 1);
        settle();
        QVERIFY(s.session->surface());
        QCOMPARE(s.session->surface()->icao, QStringLiteral("KSAN"));
        QVERIFY(!s.session->surfaceLoading());
    }

    void surfaceFrameKind_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<qint64>("kind");
        QTest::newRow("tower") << "TWR" << qint64(6);
        QTest::newRow("ground") << "GND" << qint64(0);
    }

    void surfaceFrameKind()
    {
        QFETCH(QString, mine);
        QFETCH(qint64, kind);
        Scope s(mine);
        s.session->setMap(std::make_shared<MapGeometry>());
        s.snapshot(10);
        settle();
        // A frame request names the airport of the layout, so the layout has to be delivered
        // first.
        s.snapshot(10.4);
        s.snapshot(10.6); // same second
        QCOMPARE(s.count(CoreCall::surfaceFrame), 1);
        const CoreArgs args = s.env.core.argsOf(CoreCall::surfaceFrame).first();
        QCOMPARE(std::get<QString>(args.at(0)), QStringLiteral("KSAN"));
        // The seat decides the kind: the same snapshots send 6 from TWR and 0 from GND.
        QCOMPARE(std::get<qint64>(args.at(1)), kind);
        QCOMPARE(std::get<QString>(args.at(2)), QString());
        settle();
        QCOMPARE(s.session->surfaceInfo().summary, QStringLiteral("2 taxiing"));

        // A radar seat empties both.
        s.session->setMySectorIds({QStringLiteral("ME")});
        s.snapshot(11);
        QVERIFY(!s.session->surface());
        QVERIFY(s.session->surfaceInfo() == SurfaceFrameInfo::empty());
    }

    void surfaceSelection()
    {
        Scope s(QStringLiteral("TWR"));
        s.session->setMap(std::make_shared<MapGeometry>());
        s.snapshot(10);
        settle();
        s.snapshot(10.2);
        settle();
        QCOMPARE(s.count(CoreCall::surfaceFrame), 1);

        // Second 10 has already had its frame. A new selection asks at once, without a snapshot
        // and without waiting for second 11.
        s.session->selectSurfaceAircraft(QStringLiteral("AAL1"));
        QCOMPARE(s.count(CoreCall::surfaceFrame), 2);
        QCOMPARE(seat::arg(s.env.core, CoreCall::surfaceFrame, 1, 2), QStringLiteral("AAL1"));
        settle();
        // Selecting the aircraft that is already selected changes nothing, so no request follows.
        s.session->selectSurfaceAircraft(QStringLiteral("AAL1"));
        QCOMPARE(s.count(CoreCall::surfaceFrame), 2);
        QCOMPARE(s.session->surfaceInfo().summary, QStringLiteral("2 taxiing"));

        // Clearing the selection asks at once too. While that frame is on its way a new
        // selection comes: the frame carries the old path and is dropped, and the new
        // selection's frame is asked for as soon as it is.
        s.env.core.answer(CoreCall::surfaceFrame,
                                  QStringLiteral(R"({"runways":{},"summary":"stale","traffic":[],"selectedPath":[]})"));
        s.session->selectSurfaceAircraft(QString());
        QCOMPARE(s.count(CoreCall::surfaceFrame), 3);
        QCOMPARE(seat::arg(s.env.core, CoreCall::surfaceFrame, 2, 2), QString());
        s.session->selectSurfaceAircraft(QStringLiteral("UAL2"));
        QCOMPARE(s.count(CoreCall::surfaceFrame), 3);
        // The fourth request comes back without an answer. The summary checked below must
        // therefore be left from an earlier frame: "stale" was dropped and the failed request
        // erased nothing.
        s.env.core.answerNothing(CoreCall::surfaceFrame);
        settle();
        // Sent from within settle(), when the third frame came back; no snapshot was needed.
        QCOMPARE(s.count(CoreCall::surfaceFrame), 4);
        QCOMPARE(seat::arg(s.env.core, CoreCall::surfaceFrame, 3, 2), QStringLiteral("UAL2"));
        QCOMPARE(s.session->surfaceInfo().summary, QStringLiteral("2 taxiing"));
        // A missing answer also closes its request, or the next frame would have to wait for the
        // time limit.
        QVERIFY(!s.session->surfaceAsked());
    }

    void surfaceMissingLayoutRetried()
    {
        Scope s(QStringLiteral("GND"));
        s.session->setMap(std::make_shared<MapGeometry>());
        s.env.core.answerNothing(CoreCall::surfaceMap);
        s.snapshot(10);
        settle();
        QCOMPARE(s.session->lastMessage(), std::optional<QString>("No airport surface for KSAN yet."));
        QVERIFY(!s.session->surfaceLoading());
        // Still second 10: a failed layout is asked for again at the next snapshot, not held to
        // one request per second as alerts are.
        s.snapshot(10.3);
        QCOMPARE(s.count(CoreCall::surfaceMap), 2);
    }

    void surfaceStaleLayoutAndHungFrame()
    {
        Scope s(QStringLiteral("GND"));
        s.session->setMap(std::make_shared<MapGeometry>());
        s.snapshot(10);
        // The seat moves to a radar position before the layout arrives: it is not kept.
        s.session->setMySectorIds({QStringLiteral("ME")});
        settle();
        QVERIFY(!s.session->surface());
        // The loading mark has to go even though the layout was dropped. Left set, it would keep
        // the return to GND below from asking again.
        QVERIFY(!s.session->surfaceLoading());

        s.session->setMySectorIds({QStringLiteral("GND")});
        s.snapshot(11);
        settle();
        QVERIFY(s.session->surface());
        s.env.core.neverAnswer(CoreCall::surfaceFrame);
        s.snapshot(12); // a frame request that never answers
        s.env.clock.seconds += 1;
        s.snapshot(13);
        QCOMPARE(s.count(CoreCall::surfaceFrame), 1);
        // Frames follow the same limit as alerts: the request from second 12 blocks at 13, after
        // one clock second, and is given up by 14.
        s.env.clock.seconds += InFlight::defaultLimitSec;
        s.snapshot(14);
        QCOMPARE(s.count(CoreCall::surfaceFrame), 2);
        // Created only now, so it counts just what release() brings: of the two held frames, one
        // is applied.
        QSignalSpy changed(s.session.get(), &EngineSession::surfaceInfoChanged);
        s.env.core.release(CoreCall::surfaceFrame, kFrame);
        settle();
        QCOMPARE(changed.count(), 1);
        QVERIFY(!s.session->surfaceAsked());
    }

    void seatMarksKey_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("keyChanges");
        QTest::newRow("frequency") << "freq" << false;
        QTest::newRow("worker") << "workedBy" << false;
        QTest::newRow("aircraft count") << "count" << false;
        QTest::newRow("label") << "label" << true;
        QTest::newRow("sector ids") << "sectors" << true;
        QTest::newRow("sector ids regrouped") << "regroup" << true;
        QTest::newRow("my sectors") << "mine" << true;
    }

    void seatMarksKey()
    {
        QFETCH(QString, change);
        QFETCH(bool, keyChanges);
        Scope s;
        // Sends the first request and sets the key that the changed inputs are compared with.
        s.session->refreshSeatMarks();
        const QString before = s.session->seatMarksKey();
        QList<OpenPosition> positions = s.session->positions();
        // This edits a local copy of the list; the session sees the change only through
        // setPositions().
        OpenPosition &p = positions[1];
        if (change == "freq")
            p.freq = "199.999";
        else if (change == "workedBy")
            p.workedBy = "human";
        else if (change == "count")
            p.aircraftCount = 12;
        else if (change == "label")
            p.label = "Renamed";
        else if (change == "sectors")
            p.sectorIds.append("NB2");
        else if (change == "regroup") {
            // Position 2 takes both ids and position 3 is left with none. The key has to reflect
            // which position holds which ids, not just the set of ids in use.
            positions[2].sectorIds = {"TWR", "GND"};
            positions[3].sectorIds = {};
        }
        s.session->setPositions(positions);
        if (change == "mine")
            s.session->setMySectorIds({"ME", "NB"});
        s.session->refreshSeatMarks();
        QCOMPARE(s.session->seatMarksKey() != before, keyChanges);
        // The first request is never settled here, so a changed key asks at once even while an
        // earlier request is open. An unchanged key sends nothing more.
        QCOMPARE(s.env.core.count(CoreCall::seatMarks), keyChanges ? 2 : 1);
    }

    void seatMarksAnswers()
    {
        Scope s;
        s.env.core.answer(CoreCall::seatMarks,
                                  QStringLiteral(R"({"labels":[{"pos":[33,-118],"text":"SCT","mine":true}],"volumes":[]})"));
        s.session->refreshSeatMarks();
        const auto args = s.env.core.argsOf(CoreCall::seatMarks).first();
        QCOMPARE(std::get<QString>(args.at(0)), QStringLiteral(R"(["ME"])"));
        const QJsonArray positions = QJsonDocument::fromJson(std::get<QString>(args.at(1)).toUtf8()).array();
        QCOMPARE(positions.size(), 4);
        // QJsonObject returns its keys sorted, hence this order. freq is sent although a new
        // frequency alone does not ask again; workedBy and aircraftCount are not sent at all.
        QCOMPARE(positions.at(0).toObject().keys(), (QStringList{"freq", "id", "label", "sectorIds"}));
        settle();
        QCOMPARE(s.session->seatMarks().labels.size(), 1);

        // An answer for inputs that have changed meanwhile is dropped; a failed one keeps the marks.
        s.env.core.answer(CoreCall::seatMarks, QStringLiteral(R"({"labels":[],"volumes":[]})"));
        // The NB answer would remove the label, but the seat is back at ME before it arrives, and
        // the ME request gets no answer. The single label left shows that neither touched the
        // marks.
        s.session->setMySectorIds({"NB"});
        s.session->refreshSeatMarks();
        s.env.core.answerNothing(CoreCall::seatMarks);
        s.session->setMySectorIds({"ME"});
        s.session->refreshSeatMarks();
        settle();
        QCOMPARE(s.session->seatMarks().labels.size(), 1);

        // Losing every sector empties the marks at once, without asking.
        s.session->setMySectorIds({});
        s.session->refreshSeatMarks();
        QVERIFY(s.session->seatMarks() == SeatMarks::empty());
        // The requests were for ME, NB and ME again; an empty seat sends none.
        QCOMPARE(s.env.core.count(CoreCall::seatMarks), 3);
    }

    void focusRing()
    {
        Scope s;
        s.env.core.answer(CoreCall::focusRing, QStringLiteral(R"({"lat":33.9,"lon":-118.4,"radiusNm":42})"));
        s.session->refreshFocusRing({"ME"});
        QCOMPARE(seat::arg(s.env.core, CoreCall::focusRing, 0, 0), QStringLiteral(R"(["ME"])"));
        settle();
        QVERIFY(s.session->focusRing());
        QCOMPARE(s.session->focusRing()->radiusNm, 42.0);

        // JSON null is an answer in its own right, and it takes away the ring shown before.
        s.env.core.answer(CoreCall::focusRing, QStringLiteral("null"));
        s.session->refreshFocusRing({"NB"});
        settle();
        QVERIFY(!s.session->focusRing());

        // A ring asked for sectors since given up arrives after the list emptied: no ring.
        s.env.core.answer(CoreCall::focusRing, QStringLiteral(R"({"lat":1,"lon":2,"radiusNm":3})"));
        s.session->refreshFocusRing({"ME"});
        // An empty list sends no request, so the count below stays at 3, yet it must still outdate
        // the open one for ME.
        s.session->refreshFocusRing({});
        settle();
        QVERIFY(!s.session->focusRing());
        QCOMPARE(s.env.core.count(CoreCall::focusRing), 3);
    }

    void seatGoneWithoutASeatMessage_data()
    {
        QTest::addColumn<bool>("stop"); // else a reclaim given up
        QTest::newRow("engine stopped") << true;
        QTest::newRow("reclaim given up") << false;
    }

    void seatGoneWithoutASeatMessage()
    {
        QFETCH(bool, stop);
        Scope s;
        // Both requests are held back so that they outlive the seat they were made for.
        s.env.core.neverAnswer(CoreCall::focusRing);
        s.env.core.neverAnswer(CoreCall::seatMarks);
        s.session->refreshFocusRing({"ME"});
        s.session->refreshSeatMarks();
        // Neither way out calls a refresh from the test, so the session itself has to outdate the
        // open requests when it empties its sectors.
        if (stop) {
            s.session->stopEngine();
        } else {
            s.session->setReclaiming(QStringLiteral("P_ME"));
            s.session->abandonReclaim(QStringLiteral("it was released"));
        }
        QVERIFY(s.session->mySectorIds().isEmpty());
        // The answers asked for the seat arrive after it went: neither is shown.
        s.env.core.release(CoreCall::focusRing, QStringLiteral(R"({"lat":33.9,"lon":-118.4,"radiusNm":42})"));
        s.env.core.release(CoreCall::seatMarks,
                           QStringLiteral(R"({"labels":[{"pos":[33,-118],"text":"SCT","mine":true}],"volumes":[]})"));
        settle();
        QVERIFY(!s.session->focusRing());
        QVERIFY(s.session->seatMarks() == SeatMarks::empty());
    }

    void gates()
    {
        // The limit is 5 clock seconds. due() and start() take the world second first and the
        // clock second after it; start() returns the ticket that finish() expects.
        SecondGate gate(5);
        QVERIFY(gate.due(3, 0));
        const quint64 first = gate.start(3, 0);
        // Second 4 is new, but the first request has been open for only 1 of its 5 seconds.
        QVERIFY(!gate.due(4, 1));
        QVERIFY(gate.due(4, 5)); // gave up on the first
        const quint64 second = gate.start(4, 5);
        // The late ticket is refused and must not close the second request, which is why asked()
        // still holds afterwards.
        QVERIFY(!gate.finish(first));
        QVERIFY(gate.asked());
        QVERIFY(gate.finish(second));
        // Nothing is open any more, but second 4 was used up by the second start().
        QVERIFY(!gate.due(4, 6));
        // Lifts the once-per-second rule, so the same second 4 is due again.
        gate.forceNext();
        QVERIFY(gate.due(4, 6));

        AnswerGuard guard;
        // The ticket stays current while it is the newest one and the key given later equals the
        // key it was asked with.
        const auto a = guard.ask("k1");
        QVERIFY(guard.current(a, "k1"));
        QVERIFY(!guard.current(a, "k2"));
        // Asking again outdates the earlier ticket even though the key is the same, so of two
        // equal questions only the later answer counts.
        const auto b = guard.ask("k1");
        QVERIFY(!guard.current(a, "k1"));
        // Outdates the newest ticket without asking anything new, as is needed when the inputs are
        // gone altogether.
        guard.invalidate();
        QVERIFY(!guard.current(b, "k1"));
    }
};

QTEST_GUILESS_MAIN(TestScopeQueries)
#include "tst_scopequeries.moc"
