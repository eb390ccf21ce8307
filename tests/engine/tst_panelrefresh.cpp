/*
 * Checks when the side panels ask the core for chart lists, overlays and the tower's traffic
 * picture, and what the answers leave in the charts and tower models. A snapshot sets the world
 * time and calls refreshPanels(), which may send requests to a fake core; settle() then lets the
 * answers arrive, and a test can hold them back to have them come late or out of order. The
 * recorded calls show the gating, the models show the results. Further tests cover giving the
 * position back, change notifications, the cab notice and the strip's outgoing request.
 */
#include "SeatFixture.h"
#include "SessionMessageKit.h"

#include "engine/ChartsModel.h"
#include "engine/TowerModel.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace tst_panelrefresh {

namespace {

const QString kCharts = QStringLiteral(
    R"({"colors":{"STAR":"#5ee6ff"},"charts":[{"id":"S1","kind":"STAR","icao":"KLAX","name":"ANJLL4"}]})");
// The label has neither "alt" nor "note", and the overlay no "title"; these keys may be left out.
const QString kOverlays = QStringLiteral(
    R"([{"kind":"STAR","color":"#5ee6ff","width":1.5,"dash":[],"lines":[[[33.9,-118.4],[33.95,-118.2]]],)"
    R"("labels":[{"at":[33.9,-118.4],"name":"ANJLL","strong":true}]}])");
const QString kFinal = QStringLiteral(
    R"({"icao":"KSAN","airport":[32.73,-117.19],"runways":[{"ident":"27","threshold":[32.73,-117.17],"hdgTrue":275,"lengthNm":1.5}],)"
    R"("traffic":[{"callsign":"AAL1","arrival":true,"clearedToLand":false,"nmOut":6.2}]})");

// The player's airspace of the seat fixture, plus KLAX's tower "LTW" and an arrival "AAL1"
// of the radar position bound for KSMO.
struct Panels
{
    SessionEnv env;
    // Made by env, so env must stay declared above it; members are built in declaration order and
    // destroyed in reverse.
    std::unique_ptr<EngineSession> session = env.makeSession();

    explicit Panels(const QString &mine)
    {
        seat::take(*session, mine);
        Catalog c = seat::catalog();
        c.sectors.insert(QStringLiteral("LTW"), seat::facts(QStringLiteral("tower"), {QStringLiteral("KLAX")}));
        session->setCatalog(c);
        QList<OpenPosition> positions = session->positions();
        positions.append(seat::position(QStringLiteral("P_LTW"), QStringLiteral("Los Angeles Tower"), {QStringLiteral("LTW")}));
        session->setPositions(positions);
        AircraftState a = aircraftNamed(QStringLiteral("AAL1"));
        a.ownerSectorId = QStringLiteral("ME");
        // Puts KSMO into the radar seat's chart request: charts ["KLAX","KSMO"].
        a.destination = QStringLiteral("KSMO");
        AircraftState b = aircraftNamed(QStringLiteral("SWA2"));
        b.ownerSectorId = QStringLiteral("NB"); // not the player's: its destination is no field of theirs
        b.destination = QStringLiteral("KPHX");
        session->setAircraft({a, b});
        env.core.answer(CoreCall::charts, kCharts);
        env.core.answer(CoreCall::overlays, kOverlays);
        env.core.answer(CoreCall::towerFinal, kFinal);
    }
    // Time first, then the refresh, because the requests are gated by the whole second of the
    // world time.
    void snapshot(double t)
    {
        session->setWorldTimeSec(t);
        session->refreshPanels();
    }
    ChartsModel &charts() const { return session->charts(); }
    TowerModel &tower() const { return session->tower(); }
    // The panel calls made, one line each: the method and its text arguments.
    QStringList panelCalls() const
    {
        QStringList out;
        for (const auto &c : env.core.calls) {
            if (c.method != CoreCall::charts && c.method != CoreCall::overlays && c.method != CoreCall::towerFinal)
                continue;
            // An empty argument still takes its place, hence the double space in some expected
            // lines: ids ["S1"], no callsign and no approach give overlays ["S1"]  null.
            QStringList parts{c.method};
            for (qsizetype i = 0; i < c.args.size(); ++i)
                parts.append(FakeCoreRuntime::text(c.args, i));
            out.append(parts.join(QLatin1Char(' ')));
        }
        return out;
    }
};

} // namespace

class TestPanelRefresh : public QObject
{
    Q_OBJECT
private slots:
    // Steps: "t=…" a snapshot at that world time, "|" the core answers, "sel=X" selects an
    // aircraft on the scope ("sel=" none), "tick=/untick=" a chart, "look=RWY/TYPE" the dock's
    // approach, "hold=/release=" a method's answers, "seat=X" the held sector.
    void gating_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("calls");

        const QString list = QStringLiteral(R"(charts ["KLAX","KSMO"])");
        const QString san = QStringLiteral(R"(charts ["KSAN"])");
        // An approach looked at is not enough for an overlay request, and the list is asked once
        // in three seconds since its fields stay the same.
        QTest::newRow("radar seat, nothing ticked or selected, an approach looked at")
            << "ME" << "look=24R/ILS t=10.2 | t=11.3 | t=12.1 |" << QStringList{list};
        QTest::newRow("a selection asks with its callsign")
            << "ME" << "sel=AAL1 t=10.2 |" << QStringList{list, "overlays [] AAL1 null"};
        QTest::newRow("selection and the approach looked at")
            << "ME" << "look=24R/ILS sel=AAL1 t=10.2 |"
            << QStringList{list, R"(overlays [] AAL1 {"runway":"24R","type":"ILS"})"};
        // The ticked chart brings the request about; the empty place after ["S1"] shows that AAL1
        // was left out.
        QTest::newRow("a tower seat sends no selection")
            << "TWR" << "sel=AAL1 tick=S1 t=10.2 |" << QStringList{san, R"(overlays ["S1"]  null)", "towerFinal KSAN"};
        // With the selection left out and nothing ticked there is no overlay to ask for either, so
        // the list is the only call.
        QTest::newRow("a ground seat sends no selection and asks no picture")
            << "GND" << "sel=AAL1 t=10.2 | t=11.2 |" << QStringList{san};
        // 10.2 and 10.6 both fall in second 10.
        QTest::newRow("unchanged inputs, same second: asked once")
            << "ME" << "tick=S1 t=10.2 | t=10.6 |" << QStringList{list, R"(overlays ["S1"]  null)"};
        // S2 goes on and off, so the ticks end as they were. Each toggle still drops the
        // remembered key, and the request goes out again inside second 10.
        QTest::newRow("tick and untick within the second asks again")
            << "ME" << "tick=S1 t=10.2 | tick=S2 untick=S2 t=10.6 |"
            << QStringList{list, R"(overlays ["S1"]  null)", R"(overlays ["S1"]  null)"};
        QTest::newRow("each new second asks again")
            << "ME" << "tick=S1 t=10.2 | t=11.0 |" << QStringList{list, R"(overlays ["S1"]  null)", R"(overlays ["S1"]  null)"};
        // Nothing is queued while an answer is out: the snapshots at 11.2 and 12.2 send no overlay
        // request, and the one at 12.5 sends a single request with the selection of that moment.
        QTest::newRow("a held answer suppresses requests")
            << "ME" << "hold=overlays tick=S1 t=10.2 t=11.2 sel=AAL1 t=12.2 release=overlays | t=12.5 |"
            << QStringList{list, R"(overlays ["S1"]  null)", R"(overlays ["S1"] AAL1 null)"};
        QTest::newRow("deselecting empties without asking")
            << "ME" << "sel=AAL1 t=10.2 | sel= t=10.4 | t=11.4 |" << QStringList{list, "overlays [] AAL1 null"};
        // The four snapshots cover seconds 10 and 11, two each, so two pictures are asked for.
        QTest::newRow("one picture per second")
            << "TWR" << "t=10.2 | t=10.7 | t=11.1 | t=11.9 |" << QStringList{san, "towerFinal KSAN", "towerFinal KSAN"};
        // The snapshots held back do not use up their second: 12.6 asks although 12.2 was in
        // second 12 too.
        QTest::newRow("a slow picture holds the next back")
            << "TWR" << "hold=towerFinal t=10.2 t=11.2 t=12.2 release=towerFinal | t=12.6 |"
            << QStringList{san, "towerFinal KSAN", "towerFinal KSAN"};
        // -0.7, -0.2 and 0.4 all give second 0 and one request. Rounding down would give -1, -1
        // and 0, and so two.
        QTest::newRow("the second is cut toward zero")
            << "TWR" << "t=-0.7 | t=-0.2 | t=0.4 |" << QStringList{san, "towerFinal KSAN"};
        // Both seats belong to KSAN, so the list isn't asked again either.
        QTest::newRow("to a ground seat: no more pictures")
            << "TWR" << "t=10.2 | seat=GND t=11.2 | t=12.2 |" << QStringList{san, "towerFinal KSAN"};
        QTest::newRow("unchanged fields ask the list once")
            << "ME" << "t=10.2 | t=11.2 | t=12.2 |" << QStringList{list};
        QTest::newRow("no position held asks nothing")
            << "" << "sel=AAL1 tick=S1 t=10.2 | t=11.2 |" << QStringList{};
        // Not even the chart list goes out, which a finite time would have brought.
        QTest::newRow("a world time that is not finite asks nothing")
            << "TWR" << "tick=S1 t=nan | t=inf | t=-inf |" << QStringList{};
    }

    void gating()
    {
        QFETCH(QString, mine);
        QFETCH(QString, steps);
        QFETCH(QStringList, calls);
        Panels p(mine);
        // Tick and untick both call toggle(), so the word only tells the reader which way it goes.
        // A release of anything but overlays answers with the tower picture.
        for (const QString &step : steps.split(' ', Qt::SkipEmptyParts)) {
            // Everything after the first '=', so "sel=" gives an empty callsign, which deselects,
            // and "look=24R/ILS" gives a value split again at the slash.
            const QString value = step.section('=', 1);
            if (step == "|")
                settle();
            else if (step.startsWith("t="))
                p.snapshot(value.toDouble());
            else if (step.startsWith("sel="))
                p.session->selectSurfaceAircraft(value);
            else if (step.startsWith("tick=") || step.startsWith("untick="))
                p.charts().toggle(value);
            else if (step.startsWith("look="))
                p.charts().setLookingAt(ChartsModel::Approach{value.section('/', 0, 0), value.section('/', 1)});
            else if (step.startsWith("hold="))
                p.env.core.neverAnswer(value);
            else if (step.startsWith("release="))
                p.env.core.release(value, value == CoreCall::overlays ? kOverlays : kFinal);
            else if (step.startsWith("seat="))
                p.session->setMySectorIds({value});
            else
                QFAIL(qPrintable("unknown step " + step));
        }
        // Compares order as well as content: within one snapshot the list comes first, then
        // overlays, then the picture.
        QCOMPARE(p.panelCalls(), calls);
    }

    // What the answers leave in the models, as the views read them.
    void answersFillTheModels()
    {
        Panels p(QStringLiteral("TWR"));
        QSignalSpy finalChanged(&p.tower(), &TowerModel::finalChanged);
        p.charts().toggle(QStringLiteral("S1"));
        p.snapshot(10.2);
        // The request is out but its answer waits for settle(), so the flag can be seen up.
        QVERIFY(p.charts().asking());
        QVERIFY(p.tower().asking());
        // The second is noted when asking, not when the answer comes; 10.2 gives 10.
        QCOMPARE(p.charts().overlaysSec(), 10);
        QCOMPARE(p.tower().sec(), 10);
        settle();
        QVERIFY(!p.charts().asking());
        QVERIFY(!p.tower().asking());
        QCOMPARE(p.charts().fieldsKey(), QStringLiteral("KSAN"));
        QCOMPARE(p.charts().list().size(), 1);
        QCOMPARE(p.charts().colors().value("STAR"), QStringLiteral("#5ee6ff"));
        QCOMPARE(p.charts().overlays().size(), 1);
        // Ticked ids, callsign and approach, joined by bars: S1, no callsign from a tower seat,
        // and null for no approach.
        QCOMPARE(p.charts().overlaysKey(), QStringLiteral("S1||null"));
        QVERIFY(p.tower().final());
        QCOMPARE(p.tower().final()->traffic.first().callsign, QStringLiteral("AAL1"));

        // The same picture again still notifies: the inset redraws every second.
        p.snapshot(11.2);
        settle();
        QCOMPARE(finalChanged.count(), 2);

        // Off the tower seat the picture goes at the next snapshot.
        p.session->setMySectorIds({QStringLiteral("GND")});
        p.snapshot(12.2);
        // No settle() is needed, because clearing the picture waits for no answer.
        QVERIFY(!p.tower().final());
    }

    // Broken answers drop the whole answer, silently; what stays and what goes.
    void badAnswers()
    {
        Panels p(QStringLiteral("TWR"));
        p.charts().toggle(QStringLiteral("S1"));
        p.snapshot(10.2);
        settle();
        const QList<ChartOverlay> before = p.charts().overlays();
        QVERIFY(p.tower().final());

        // An overlay without "labels": the old overlays stay, the flag drops, the next second asks.
        p.env.core.answer(CoreCall::overlays, QStringLiteral(
            R"([{"kind":"STAR","color":"#fff","width":1,"dash":[],"lines":[]}])"));
        p.env.core.answerNothing(CoreCall::towerFinal);
        p.snapshot(11.2);
        settle();
        QCOMPARE(p.charts().overlays(), before);
        QVERIFY(!p.charts().asking());
        QVERIFY(p.tower().final()); // no answer keeps the last good picture
        p.snapshot(12.2);
        // One request each at 10.2, 11.2 and 12.2: a broken answer ends its request and does not
        // stop the next second's.
        QCOMPARE(p.env.core.count(CoreCall::overlays), 3);

        // A picture that does not decode clears it.
        p.env.core.answer(CoreCall::towerFinal, QStringLiteral(R"({"icao":"KSAN","airport":[32.7,-117.1],"runways":[]})"));
        // Finishes the request sent at 12.2; left in flight it would hold back the one at 13.2.
        settle();
        p.snapshot(13.2);
        settle();
        // Unlike the overlays, which keep their old value after a broken answer.
        QVERIFY(!p.tower().final());
        QVERIFY(!p.tower().asking());
    }

    // An older "charts" answer arriving after a newer one never replaces the newer list.
    void chartsAnswersOutOfOrder()
    {
        Panels p(QStringLiteral("ME"));
        p.env.core.neverAnswer(CoreCall::charts);
        p.snapshot(10.2); // KLAX,KSMO
        AircraftState a = p.session->aircraft().first();
        a.destination = QStringLiteral("KSAN");
        p.session->setAircraft({a});
        p.snapshot(11.2); // KLAX,KSAN
        // List requests are not held back by one in flight, as overlays and pictures are, so two
        // answers can be out and cross.
        QCOMPARE(p.env.core.heldCount(CoreCall::charts), 2);
        QVERIFY(p.env.core.releaseNewest(CoreCall::charts, QStringLiteral(
            R"({"colors":{},"charts":[{"id":"SAN1","kind":"STAR","icao":"KSAN","name":"BARET5"}]})")));
        settle();
        QCOMPARE(p.charts().list().first().id, QStringLiteral("SAN1"));
        p.env.core.release(CoreCall::charts, QStringLiteral(
            R"({"colors":{},"charts":[{"id":"SMO1","kind":"STAR","icao":"KSMO","name":"OLD"}]})"));
        settle();
        QCOMPARE(p.charts().list().first().id, QStringLiteral("SAN1"));
        QCOMPARE(p.charts().fieldsKey(), QStringLiteral("KLAX,KSAN"));
    }

    // Answers still out when the position is given back, or the airfield changes, fill nothing;
    // they still end the request in flight, so the next position asks at once.
    void lateAnswersDropped_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("position given back") << "release";
        QTest::newRow("another airfield") << "LTW";
    }

    void lateAnswersDropped()
    {
        QFETCH(QString, change);
        RecordingSession r;
        EngineSession &s = *r.session;
        FakeCoreRuntime &core = r.env.core;
        seat::take(s, QStringLiteral("TWR"));
        Catalog c = seat::catalog();
        // A second tower, at KLAX, so that moving there from TWR changes the airfield from KSAN.
        c.sectors.insert(QStringLiteral("LTW"), seat::facts(QStringLiteral("tower"), {QStringLiteral("KLAX")}));
        s.setCatalog(c);
        QList<OpenPosition> positions = s.positions();
        positions.append(seat::position(QStringLiteral("P_LTW"), QStringLiteral("Los Angeles Tower"), {QStringLiteral("LTW")}));
        s.setPositions(positions);
        core.answer(CoreCall::charts, kCharts);
        core.neverAnswer(CoreCall::overlays);
        core.neverAnswer(CoreCall::towerFinal);
        s.charts().toggle(QStringLiteral("S1"));
        s.setWorldTimeSec(10.2);
        s.refreshPanels();
        // Delivers the chart list only; the other two answers stay held.
        settle();

        // One row gives the position up through an empty seat message, the other moves straight to
        // LTW. The refresh at 10.6 sends no picture request, as the one from 10.2 is still in
        // flight.
        if (change == "release") {
            QVERIFY(r.apply(seatJson({})));
        } else {
            s.setMySectorIds({change});
            s.setWorldTimeSec(10.6);
            s.refreshPanels();
        }
        core.release(CoreCall::overlays, kOverlays);
        core.release(CoreCall::towerFinal, kFinal);
        settle();
        QVERIFY(s.charts().overlays().isEmpty());
        QVERIFY(!s.tower().final());
        QVERIFY(!s.charts().asking());
        QVERIFY(!s.tower().asking());

        // Taken again (or kept), the next snapshot asks at once and its answers count.
        s.setMySectorIds({QStringLiteral("LTW")});
        // setOn() rather than toggle(), which would untick S1 in a row where it is still on.
        s.charts().setOn({QStringLiteral("S1")});
        core.answer(CoreCall::overlays, kOverlays);
        core.answer(CoreCall::towerFinal, kFinal);
        s.setWorldTimeSec(11.2);
        s.refreshPanels();
        settle();
        // One for KSAN at 10.2 and one for KLAX at 11.2.
        QCOMPARE(core.argsOf(CoreCall::towerFinal).size(), 2);
        QCOMPARE(FakeCoreRuntime::text(core.argsOf(CoreCall::towerFinal).last(), 0), QStringLiteral("KLAX"));
        QCOMPARE(s.charts().overlays().size(), 1);
        QVERIFY(s.tower().final());
    }

    // Giving the position back empties both models and returns the inset to rest.
    void resetOnGivingBack()
    {
        RecordingSession r;
        EngineSession &s = *r.session;
        seat::take(s, QStringLiteral("TWR"));
        r.env.core.answer(CoreCall::charts, kCharts);
        r.env.core.answer(CoreCall::towerFinal, kFinal);
        s.charts().toggle(QStringLiteral("S1"));
        s.charts().setLookingAt(ChartsModel::Approach{"27", "ILS"});
        // Zoom and pan are moved off their rest values, 1.0 and the origin, or the reset below
        // would prove nothing.
        s.tower().setZoom(2.5);
        s.tower().setPanNm({1, -2});
        // Leaves out both next departures, the reservation and the held seconds, and still
        // decodes, as the check of cab() shows.
        s.tower().applyCabJson(QStringLiteral(
            R"({"airport":"KSAN","mySectorId":"TWR","myRunways":["27"],"partnerSectorId":"TW2","partnerShortLabel":"North",)"
            R"("partnerFreq":"118.300","partnerRunways":["9"]})"));
        s.setWorldTimeSec(10.2);
        s.refreshPanels();
        settle();
        QVERIFY(!s.charts().list().isEmpty());
        QVERIFY(s.tower().cab());

        QVERIFY(r.apply(seatJson({})));
        QVERIFY(s.charts().list().isEmpty());
        QVERIFY(s.charts().on().isEmpty());
        QVERIFY(!s.charts().lookingAt());
        QVERIFY(s.charts().fieldsKey().isEmpty());
        QVERIFY(!s.tower().final());
        QVERIFY(!s.tower().cab());
        QCOMPARE(s.tower().zoom(), 1.0);
        QCOMPARE(s.tower().panNm(), QPointF());

        // The next position asks for its list at its first snapshot.
        s.setMySectorIds({QStringLiteral("TWR")});
        s.setWorldTimeSec(11.2);
        s.refreshPanels();
        // Counted without settle(), since the request itself matters. With the fields key emptied,
        // the same KSAN is asked for again.
        QCOMPARE(r.env.core.count(CoreCall::charts), 2);
    }

    // Writing the ticks or the approach looked at, even unchanged, clears the overlay key;
    // the list fields notify only on a real change.
    void notifications()
    {
        ChartsModel m;
        QSignalSpy on(&m, &ChartsModel::onChanged);
        QSignalSpy looking(&m, &ChartsModel::lookingAtChanged);
        QSignalSpy key(&m, &ChartsModel::overlaysKeyChanged);
        FakeCoreRuntime core;
        // Answers arrive inside update(), so the key can be checked right after it.
        core.synchronous = true;
        core.answer(CoreCall::overlays, QStringLiteral("[]"));
        m.setOn({QStringLiteral("A")});
        m.update(core, {}, {}, 5);
        QCOMPARE(m.overlaysKey(), QStringLiteral("A||null"));
        m.setOn({QStringLiteral("A")});
        // The second, equal write brings no onChanged, yet the key is gone, which forces a new
        // request.
        QCOMPARE(on.count(), 1);
        QVERIFY(m.overlaysKey().isEmpty());
        m.update(core, {}, {}, 5);
        m.setLookingAt(std::nullopt);
        m.setLookingAt(std::nullopt);
        // Here each write notifies, even from none to none, unlike the ticks.
        QCOMPARE(looking.count(), 2);
        QVERIFY(m.overlaysKey().isEmpty());
        // Filled and cleared twice over: update, setOn, update, first setLookingAt. The writes
        // that find the key already empty don't notify.
        QCOMPARE(key.count(), 4);

        TowerModel t;
        QSignalSpy cab(&t, &TowerModel::cabChanged);
        QSignalSpy zoom(&t, &TowerModel::zoomChanged);
        t.applyCabJson({});
        t.applyCabJson({});
        t.setZoom(1.0);
        t.setZoom(2.0);
        // The cab notifies on both calls though there is no snapshot either time. The zoom starts
        // at 1.0, so only the step to 2.0 notifies.
        QCOMPARE(cab.count(), 2);
        QCOMPARE(zoom.count(), 1);
    }

    // The "tower_cab" notice sets the cab snapshot; a snapshot without "partnerFreq" clears it.
    void towerCabNotice()
    {
        RecordingSession r;
        const QString cab = QStringLiteral(
            R"({"airport":"KSAN","mySectorId":"TWR","myRunways":["27"],"partnerSectorId":"TW2","partnerShortLabel":"North",)"
            R"("partnerFreq":"118.300","partnerRunways":["9"],"partnerHeldSec":45})");
        // The cab JSON travels as a string inside the notice, so it is encoded twice.
        const auto notice = [](const QString &text) {
            return QString::fromUtf8(QJsonDocument(QJsonObject{{"notice", QJsonObject{{"kind", "tower_cab"}, {"text", text}}}})
                                         .toJson(QJsonDocument::Compact));
        };
        QVERIFY(r.apply(notice(cab)));
        QVERIFY(r->tower().cab());
        QCOMPARE(r->tower().cab()->partnerHeldSec, std::optional<qint64>(45));
        QVERIFY(!r->lastMessage()); // the snapshot is no message for the player
        QJsonObject o = jsonObject(cab);
        o.remove("partnerFreq");
        QVERIFY(r.apply(notice(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)))));
        QVERIFY(!r->tower().cab());
    }

    // The strip's request goes out as one numbered coordination message; during the relief
    // briefing it is refused and takes no number.
    void sendTowerCab()
    {
        RecordingSession r;
        FakeSocket *socket = r.attachSocket();
        r->setWorldTimeSec(100);
        r->setReliefUntilSec(130);
        const QJsonObject payload{{"action", "request"}, {"callsign", "AAL1"}, {"runway", "27"}};
        const qint64 seq = r->nextSeq();
        QCOMPARE(r->sendTowerCab(payload), std::optional<QString>("You're still taking the briefing."));
        QCOMPARE(r->nextSeq(), seq);
        settle();
        QVERIFY(socket->sent.isEmpty());

        // The end time itself no longer counts as briefing: at exactly 130 the request goes
        // through.
        r->setWorldTimeSec(130);
        QCOMPARE(r->sendTowerCab(payload), std::nullopt);
        QCOMPARE(r->nextSeq(), seq + 1);
        settle();
        QCOMPARE(socket->sentObjects().size(), 1);
        const QJsonObject coordinate = socket->sentObjects().first().value("coordinate").toObject();
        QCOMPARE(coordinate.value("seq").toInteger(), seq);
        // The payload is wrapped under "towerCab" and sent as a string. QJsonObject keeps its keys
        // sorted, so the text is the same whatever order the payload was built in.
        QCOMPARE(coordinate.value("json").toString(),
                 QStringLiteral(R"({"towerCab":{"action":"request","callsign":"AAL1","runway":"27"}})"));
    }
};

} // namespace tst_panelrefresh

QTEST_GUILESS_MAIN(tst_panelrefresh::TestPanelRefresh)
#include "tst_panelrefresh.moc"
