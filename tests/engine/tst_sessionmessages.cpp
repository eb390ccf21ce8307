// Server-message handling of the session: order of members, phase, seat, reclaim, sign-in,
// radio histories and check-ins, notices and score lines, hello reconciliation.

#include "engine/Profile.h"
#include "SessionMessageKit.h"

#include "engine/MissionController.h"
#include "engine/RadioVoice.h"

#include <QSignalSpy>

using Phase = EngineSession::Phase;

namespace {

// Turns sent messages into short names, so a test can compare their order and number in one list.
// A claim becomes "claim", and {"localControl":{"setSpeed":4}} becomes "localControl.setSpeed".
QStringList kinds(const QList<QJsonObject> &messages)
{
    QStringList out;
    for (const QJsonObject &m : messages) {
        // QJsonObject returns its keys sorted, so a message with several members would be named by
        // the alphabetically first one. value(0) gives empty text for an object without members,
        // where at(0) would assert.
        QString k = m.keys().value(0);
        if (k == QLatin1String("localControl"))
            k += QLatin1Char('.') + m.value(k).toObject().keys().value(0);
        out.append(k);
    }
    return out;
}

} // namespace

// Writes down the mission of each shift it is asked to record.
struct ShiftLog : Profile
{
    // One entry per recorded shift, with nullopt for a shift without a mission, so comparing the
    // list checks the number of shifts as well as their ids.
    QList<std::optional<QString>> missions;
    void recordShift(const QString &, const std::optional<QString> &missionId, double) override { missions << missionId; }
};

// A slot ending in _data supplies rows to the slot it is named after, which runs once per row.
// Every slot builds its own RecordingSession, so no session state passes from one test to the
// next. Through the kit, "s->" reaches the session and "s." reaches the recorders and helpers
// around it.
class TestSessionMessages : public QObject
{
    Q_OBJECT
private slots:
    // The order shown is hello, then snapshot, then seat, whatever order the text has. The hello
    // sets the time to 100, the snapshot moves it to 100.5 while S1 is still held, and only then
    // does the empty seat end the shift with 0.5 s.
    void membersApplyInFixedOrder()
    {
        RecordingSession s;
        QVERIFY(s.apply(positionsJson({{"P1", "Approach", {"S1"}}})));
        QVERIFY(s.apply(seatJson({"S1"})));
        QVERIFY(s.apply(snapshotJson(100)));
        // The jump from the starting time to the first snapshot's 100 is not counted as shift
        // time.
        QCOMPARE(s->shiftSec(), 0.0);
        // The seat goes in the same message as the snapshot: the snapshot still counts the
        // half second for the seat held before the message.
        QVERIFY(s.apply(R"({"seat":{"sectorIds":[]},"snapshot":{"worldTimeSec":100.5,"aircraft":[]},
                           "hello":{"worldTimeSec":100,"simSpeed":2}})"));
        QCOMPARE(s->shiftSec(), 0.5);
        // Losing the seat copies the shift time to lastShiftSec and leaves shiftSec as it was, so
        // both read 0.5.
        QCOMPARE(s->lastShiftSec(), 0.5);
        QCOMPARE(s->worldTimeSec(), 100.5); // the snapshot after the hello
        QCOMPARE(s->simSpeed(), 2.0);
        QVERIFY(s->mySectorIds().isEmpty());
    }

    void unreadableTextChangesNothing_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("not json") << "{nope";
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("snapshot is a number") << R"({"snapshot":5})";
        // Each member is valid JSON here, but the seat is text where an object is expected. A
        // wrong type at this level makes the message unreadable, unlike a wrong type inside a
        // member.
        QTest::newRow("one good member, one bad") << R"({"hello":{"simSpeed":4},"seat":"x"})";
    }
    void unreadableTextChangesNothing()
    {
        QFETCH(QString, json);
        RecordingSession s;
        // Passed in directly, with no result of its own to check. The hello after it shows that
        // decoding goes on once the bad text has been met.
        s->receiveServerJSON(json);
        // The next message is still applied, in order.
        QVERIFY(s.apply(R"({"hello":{"simSpeed":3,"worldTimeSec":7}})"));
        QCOMPARE(s->simSpeed(), 3.0);
        QCOMPARE(s->worldTimeSec(), 7.0);
        // Wrong inner types decode with defaults and are applied.
        QVERIFY(s.apply(R"({"hello":{"simSpeed":"fast","worldTimeSec":[]}})"));
        // Text where a number is expected reads as 0, so the speed drops from 3 to 0 instead of
        // keeping its old value.
        QCOMPARE(s->simSpeed(), 0.0);
    }

    void prewarmHoldsTheLiveSwitch()
    {
        RecordingSession s;
        QVERIFY(s.apply(R"({"prewarm":{"doneMin":3,"totalMin":15}})"));
        QCOMPARE(s->phase(), Phase::warming(3, 15));
        QVERIFY(s->serverWarming());
        // Aircraft arriving at 3 of 15 minutes do not make the session live. They are remembered,
        // though, so the message with 15 of 15 switches at once without waiting for another
        // snapshot.
        QVERIFY(s.apply(snapshotJson(10, 2)));
        QCOMPARE(s->phase(), Phase::warming(3, 15));
        QVERIFY(s.apply(R"({"prewarm":{"doneMin":15,"totalMin":15}})"));
        QCOMPARE(s->phase(), Phase::live());

        // Complete warm-up without aircraft waits for the next snapshot.
        RecordingSession t;
        t->setPhase(Phase::failed("x"));
        QVERIFY(t.apply(R"({"prewarm":{"doneMin":15,"totalMin":15}})"));
        QCOMPARE(t->phase(), Phase::failed("x"));
        // A count above zero is needed to see that going live sets the retries back to 0.
        t->setMacRetries(3);
        QVERIFY(t.apply(snapshotJson(1)));
        QCOMPARE(t->phase(), Phase::live());
        QCOMPARE(t->macRetries(), 0);
    }

    // Only small forward steps count. From 100 to 100.2 adds 0.2 s; the jump of 69.8 s to 170, the
    // repeated 170 and the step back to 160 add nothing, which leaves 200 ms.
    void shiftTimeCountsSmallSteps()
    {
        RecordingSession s;
        QVERIFY(s.apply(seatJson({"S1"})));
        QVERIFY(s.apply(snapshotJson(100)));
        QVERIFY(s.apply(snapshotJson(100.2)));
        QVERIFY(s.apply(snapshotJson(170)));
        QVERIFY(s.apply(snapshotJson(170)));
        QVERIFY(s.apply(snapshotJson(160)));
        // Compared in whole milliseconds because 100.2 - 100 is not exactly 0.2 in binary floating
        // point.
        QCOMPARE(qRound(s->shiftSec() * 1000), 200);
    }

    // Follows one seat from taking it to losing it. The steps build on each other: the radio line,
    // the advice and the message recipient set in the middle are what the loss must clear later.
    void seatLife()
    {
        RecordingSession s;
        QVERIFY(s.apply(R"({"hello":{"worldTimeSec":100}})"));
        // Taken with a relief window: the seat is ours when the relief ends.
        s->setShiftSec(55);
        // The second argument is the world time at which the relief ends. With the world at 100
        // the briefing is running, so the seat counts as ours from 160 rather than 100, and the
        // old 55 s of shift time start again at 0.
        QVERIFY(s.apply(seatJson({"S1"}, 160)));
        QCOMPARE(s->mySectorIds(), QStringList{"S1"});
        QCOMPARE(s->shiftSec(), 0.0);
        QCOMPARE(s->mineSinceSec(), std::optional<double>(160));
        QVERIFY(s->inReliefBriefing());
        // The relief ends: mineSince stays where the relief put it (not later than now? it is).
        QVERIFY(s.apply(snapshotJson(170)));
        QVERIFY(s.apply(seatJson({"S1"}, 160)));
        QCOMPARE(s->mineSinceSec(), std::optional<double>(160));
        // Radio, check-ins and advice of the seat.
        QVERIFY(s.apply(transmissionJson("S1", "AAL1", "pilot", "hello")));
        QVERIFY(s.apply("{\"advice\":{\"callsign\":\"AAL1\",\"json\":\"{\\\"a\\\":1}\"}}"));
        QCOMPARE(s->coach().value("AAL1"), QStringLiteral("{\"a\":1}"));
        QVERIFY(!s->checkedIn().isEmpty());
        s->messages().setTo(QStringLiteral("S9"));
        // Taken as a baseline because earlier steps may have flushed the voice too; only the one
        // flush caused by the loss is checked.
        const int flushes = s.voice->flushes;

        // Lost: everything of the seat goes, the shift is kept as the last one.
        s->setShiftSec(42);
        QVERIFY(s.apply(seatJson({})));
        QVERIFY(s->mySectorIds().isEmpty());
        QCOMPARE(s->lastShiftSec(), 42.0);
        QCOMPARE(s->mineSinceSec(), std::nullopt);
        QVERIFY(s->myRadio().isEmpty() && s->checkedIn().isEmpty() && s->coach().isEmpty());
        // The general radio history outlives the seat; only the lines kept for the player's own
        // sectors are cleared.
        QCOMPARE(s->radio().size(), 1);
        QCOMPARE(s.voice->flushes, flushes + 1);
        QVERIFY(!s->messages().to());

        // Every empty seat clears again, even with no seat held.
        QVERIFY(s.apply(R"({"advice":{"callsign":"X","json":"{}"}})"));
        // A second empty seat clears the advice again but does not end another shift, so
        // lastShiftSec stays at 42.
        QVERIFY(s.apply(seatJson({})));
        QVERIFY(s->coach().isEmpty());
        QCOMPARE(s->lastShiftSec(), 42.0);
        // Advice with empty json removes the callsign.
        QVERIFY(s.apply(R"({"advice":{"callsign":"X","json":"{}"}})"));
        QVERIFY(s.apply(R"({"advice":{"callsign":"X","json":""}})"));
        QVERIFY(s->coach().isEmpty());
    }

    // The seat message reports VFR traffic as off while the session has it on. On taking a seat
    // the session sends its own setting once; adding S2 to a seat already held sends nothing,
    // although the message still says off.
    void seatTakenSyncsTheVfrSwitch()
    {
        RecordingSession s;
        FakeSocket *socket = s.attachSocket();
        QVERIFY(s->vfrTraffic());
        QVERIFY(s.apply(seatJson({"S1"}, 0, {}, false)));
        settle();
        QCOMPARE(socket->sentObjects().size(), 1);
        // The setting travels as JSON text inside the "json" member, not as a nested object, so it
        // is compared as an exact string.
        QCOMPARE(socket->sentObjects().at(0).value("coordinate").toObject().value("json").toString(),
                 QStringLiteral("{\"vfrTraffic\":true}"));
        // Already held: no second sync.
        QVERIFY(s.apply(seatJson({"S1", "S2"}, 0, {}, false)));
        settle();
        QCOMPARE(socket->sentObjects().size(), 1);
    }

    // A pause belongs to the shift: the seat given back (or one taken) while the world stands
    // paused, it runs on at the speed it had before the pause; the online world is not ours.
    void pauseEndsWithTheSeat_data()
    {
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<double>("resumed"); // 0: nothing sent
        QTest::newRow("given back") << int(EngineEndpoint::thisMac) << QStringList{"S1"} << QStringList{} << 4.0;
        QTest::newRow("taken") << int(EngineEndpoint::thisMac) << QStringList{} << QStringList{"S1"} << 4.0;
        // The player held a seat before and after the message, so no shift starts or ends and the
        // world stays paused.
        QTest::newRow("another sector added") << int(EngineEndpoint::thisMac) << QStringList{"S1"} << QStringList{"S1", "S2"} << 0.0;
        QTest::newRow("online") << int(EngineEndpoint::online) << QStringList{"S1"} << QStringList{} << 0.0;
    }
    void pauseEndsWithTheSeat()
    {
        QFETCH(int, endpoint);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(double, resumed);
        RecordingSession s;
        FakeSocket *socket = s.attachSocket(EngineEndpoint::Value(endpoint));
        QVERIFY(s.apply(R"({"hello":{"worldTimeSec":100,"simSpeed":4}})"));
        // The speed of 0 pauses the world without replacing the remembered running speed, which is
        // what the session later resumes with.
        QVERIFY(s.apply(R"({"hello":{"worldTimeSec":100,"simSpeed":0}})"));
        QCOMPARE(s->runSpeed(), 4.0);
        // Set directly rather than by a seat message, so the message under test is the first one
        // to change the seat. Clearing the socket afterwards leaves only what that message causes.
        s->setMySectorIds(before);
        socket->sent.clear();
        QVERIFY(s.apply(seatJson(after)));
        settle();
        QStringList speeds;
        // Taking a seat can send other things as well, such as the VFR setting, so only the speed
        // commands are picked out.
        for (const QJsonObject &o : socket->sentObjects())
            if (o.value("localControl").toObject().contains("setSpeed"))
                speeds << QString::number(o.value("localControl").toObject().value("setSpeed").toDouble());
        QCOMPARE(speeds, resumed ? QStringList{QString::number(resumed)} : QStringList{});
        // The session shows the resumed speed without waiting for the server: no further message
        // has been applied since the seat.
        QCOMPARE(s->simSpeed(), resumed ? resumed : 0.0);
        QCOMPARE(s->runSpeed(), 4.0);
    }

    // When a reclaim succeeds and the seat has a relief window still open, the session claims the
    // position once more. World time is 100 and the relief runs to 130, so P1 is claimed. The id
    // sent as "sectorId" is the position's, not that of a sector.
    void reclaimSucceedsAndClaimsTheReliefAgain()
    {
        RecordingSession s;
        FakeSocket *socket = s.attachSocket();
        QVERIFY(s.apply(positionsJson({{"P1", "SoCal Approach", {"S1", "S2"}}})));
        QVERIFY(s.apply(R"({"hello":{"worldTimeSec":100}})"));
        s->setMySectorIds({"S1"});
        s->setReclaiming(QStringLiteral("P1"));
        QVERIFY(s.apply(seatJson({"S1", "S2"}, 130)));
        settle();
        QCOMPARE(s->reclaiming(), std::nullopt);
        const QList<QJsonObject> sent = socket->sentObjects();
        QCOMPARE(kinds(sent), QStringList{"claim"});
        QCOMPARE(sent.at(0).value("claim").toObject().value("sectorId").toString(), QStringLiteral("P1"));
        QCOMPARE(s->mySectorIds(), (QStringList{"S1", "S2"}));

        // Without a relief window nothing is claimed; without a position the last claim is.
        socket->sent.clear();
        s->setReclaiming(QStringLiteral("P1"));
        QVERIFY(s.apply(seatJson({"S1"}, 0)));
        settle();
        QVERIFY(socket->sent.isEmpty());
        // ZZ belongs to no known position, so the id cannot be looked up from the sectors and the
        // last claim, P7, is used instead. The relief end of 500 is still ahead of the world time
        // of 100.
        s->setMySectorIds({"ZZ"});
        s->setLastClaim(QStringLiteral("P7"));
        s->setReclaiming(QStringLiteral("P7"));
        QVERIFY(s.apply(seatJson({"ZZ"}, 500)));
        settle();
        QCOMPARE(socket->sentObjects().value(0).value("claim").toObject().value("sectorId").toString(), QStringLiteral("P7"));
    }

    void reclaimRefused_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QString>("message");
        QTest::newRow("error: the bare error stays") << seatJson({}, 0, "position taken") << "position taken";
        // An error counts as a refusal even when the message still lists a sector of the position,
        // and the seat's radio lines and check-ins are cleared in that case too.
        QTest::newRow("error with sectors") << seatJson({"S1"}, 0, "nope") << "nope";
        // With neither sectors nor an error there is no text from the server, so the session makes
        // its own from the position's label.
        QTest::newRow("released") << seatJson({}) << "Couldn't take SoCal Approach back: it was released.";
    }
    void reclaimRefused()
    {
        QFETCH(QString, seat);
        QFETCH(QString, message);
        RecordingSession s;
        QVERIFY(s.apply(positionsJson({{"P1", "SoCal Approach", {"S1"}}})));
        s->setMySectorIds({"S1"});
        s->setReclaiming(QStringLiteral("P1"));
        // Gives the seat a radio line and a check-in, so that the empty lists at the end show they
        // were cleared.
        QVERIFY(s.apply(transmissionJson("S1", "AAL1", "pilot", "x")));
        QVERIFY(s.apply(seat));
        QCOMPARE(s->reclaiming(), std::nullopt);
        QCOMPARE(s->lastMessage(), std::optional<QString>(message));
        QVERIFY(s->myRadio().isEmpty() && s->checkedIn().isEmpty());
    }

    // "waits" means the claim is kept until after sign-in, "sheet" that the sign-in sheet opens,
    // and "expired" how often the account was told its token had expired. That count is 1 only
    // when a token was held at the time of the refusal.
    void signInRequired_data()
    {
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<int>("expired");
        QTest::newRow("online, signed out") << int(EngineEndpoint::online) << false << true << true << 0;
        QTest::newRow("online, token refused") << int(EngineEndpoint::online) << true << true << true << 1;
        QTest::newRow("local engine: only shown") << int(EngineEndpoint::thisMac) << false << false << false << 0;
    }
    void signInRequired()
    {
        QFETCH(int, endpoint);
        QFETCH(bool, token);
        QFETCH(bool, waits);
        QFETCH(bool, sheet);
        QFETCH(int, expired);
        RecordingSession s;
        s->setEndpoint(EngineEndpoint::Value(endpoint));
        if (token)
            s.account->signIn(QStringLiteral("tok"));
        s.account->setNotice(QStringLiteral("old"));
        s->setLastClaim(QStringLiteral("P1"));
        // The phrase stands in mixed case and after other words, so it must be found anywhere in
        // the error and regardless of case, while the message shown keeps the server's spelling.
        QVERIFY(s.apply(seatJson({}, 0, "Claim refused: Sign In Required")));
        QCOMPARE(s->lastMessage(), std::optional<QString>("Claim refused: Sign In Required"));
        QCOMPARE(s->claimAfterSignIn(), waits ? std::optional<QString>("P1") : std::nullopt);
        QCOMPARE(s.account->sheetShown(), sheet);
        QCOMPARE(s.account->expired, expired);
        QCOMPARE(s.account->token(), std::nullopt);
        if (sheet && !token)
            QCOMPARE(s.account->notice(), std::nullopt);
    }

    void radioHistoriesAndCheckIns()
    {
        RecordingSession s;
        s->setMySectorIds({"S1"});
        for (int i = 0; i < 85; ++i)
            QVERIFY(s.apply(transmissionJson(i % 2 ? "S1" : "OTHER", QString("C%1").arg(i), "pilot", QString::number(i))));
        QCOMPARE(s->radio().size(), 80);
        QCOMPARE(s->radio().first().text, QStringLiteral("5"));
        QCOMPARE(s->myRadio().size(), 42);
        // 42 + 40 makes 82 lines, so the two oldest, "1" and "3", fall out and "5" comes first
        // here as well.
        for (int i = 0; i < 40; ++i)
            QVERIFY(s.apply(transmissionJson("S1", "X", "controller", "c")));
        QCOMPARE(s->myRadio().size(), 80);
        QCOMPARE(s->myRadio().first().text, QStringLiteral("5"));

        s->setMyRadio({});
        s->setCheckedIn({});
        QVERIFY(s.apply(transmissionJson("S1", "AAL1", "pilot", "checking in")));
        QCOMPARE(s->checkedIn(), QSet<QString>{"AAL1"});
        // A controller's line answers the check-in and removes the callsign. The pilot's next line
        // does not check in again, and a pilot on a sector that is not ours is not added at all.
        QVERIFY(s.apply(transmissionJson("S1", "AAL1", "controller", "radar contact")));
        QVERIFY(s->checkedIn().isEmpty());
        QVERIFY(s.apply(transmissionJson("S1", "AAL1", "pilot", "wilco")));
        QVERIFY(s->checkedIn().isEmpty());
        QVERIFY(s.apply(transmissionJson("OTHER", "UAL2", "pilot", "x")));
        QVERIFY(s->checkedIn().isEmpty());
    }

    // Pilots on our own sector are spoken. A controller's line there is spoken only during the
    // relief briefing, and only while controller voices are switched on.
    void whatIsSpoken()
    {
        RecordingSession s;
        QVERIFY(s.apply(R"({"hello":{"worldTimeSec":100}})"));
        s->setMySectorIds({"S1"});
        QVERIFY(s.apply(transmissionJson("S1", "A", "pilot", "p1")));
        QVERIFY(s.apply(transmissionJson("S1", "A", "controller", "c-no-relief")));
        // World time is 100, so a relief until 200 puts the session in its briefing.
        s->setReliefUntilSec(200);
        QVERIFY(s.apply(transmissionJson("S1", "A", "controller", "c-relief")));
        s->appSettings().setControllerVoices(false);
        QVERIFY(s.apply(transmissionJson("S1", "A", "controller", "c-voices-off")));
        QVERIFY(s.apply(transmissionJson("S2", "B", "pilot", "not-mine")));
        QCOMPARE(s.voice->said, (QStringList{"p1", "c-relief"}));

        // No seat: the tower X-Plane shows is heard only while X-Plane runs.
        s->setMySectorIds({});
        s.xplane->setWatchedSectorId(QStringLiteral("TWR"));
        QVERIFY(s.apply(transmissionJson("TWR", "C", "pilot", "cab-off")));
        s.xplane->running = true;
        QVERIFY(s.apply(transmissionJson("TWR", "C", "pilot", "cab-on")));
        QVERIFY(s.apply(transmissionJson("GND", "C", "pilot", "other-cab")));
        // The first two entries are the lines spoken earlier, while the seat was held.
        QCOMPARE(s.voice->said.mid(2), QStringList{"cab-on"});
        // Silent lines are kept in the history too: five from the time with the seat and three
        // from the time without.
        QCOMPARE(s->radio().size(), 8);
    }

    // Both messages go from SCT to ZLA, yet the outcome decides whose name the entry carries: a
    // "call" is logged under the receiver, a "request" under the sender.
    void landlineLogUnderThePeer()
    {
        RecordingSession s;
        QVERIFY(s.apply(positionsJson({{"P1", "Los Angeles Center", {"ZLA"}}, {"P2", "SoCal Approach", {"SCT"}}})));
        QVERIFY(s.apply(R"({"landline":{"seq":1,"fromSectorId":"SCT","toSectorId":"ZLA","outcome":"call","text":"x"}})"));
        QVERIFY(s.apply(R"({"landline":{"seq":2,"fromSectorId":"SCT","toSectorId":"ZLA","outcome":"request","text":"y"}})"));
        const auto entries = s->messages().log();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).who, abbreviateFacilityName("Los Angeles Center"));
        QCOMPARE(entries.at(1).who, abbreviateFacilityName("SoCal Approach"));
    }

    void noticesAndResults_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("shown"); // "-" for no line
        QTest::newRow("failed command") << R"({"commandResult":{"ok":false,"reason":"unable"}})" << "unable";
        // An empty reason still sets the message, to empty text, which differs from no message. A
        // notice with empty text, in contrast, sets nothing.
        QTest::newRow("failed command, empty reason") << R"({"commandResult":{"ok":false,"reason":""}})" << "";
        QTest::newRow("command ok") << R"({"commandResult":{"ok":true,"reason":"x"}})" << "-";
        QTest::newRow("unlisted kind with callsign") << R"({"notice":{"kind":"info","callsign":"AAL1","text":"t"}})" << "AAL1: t";
        QTest::newRow("unlisted kind, empty text") << R"({"notice":{"kind":"info","callsign":"AAL1","text":""}})" << "-";
        QTest::newRow("mission error") << R"({"notice":{"kind":"mission_error","text":"No mission"}})" << "No mission";
        QTest::newRow("mission status") << R"({"notice":{"kind":"mission","text":"status"}})" << "-";
        QTest::newRow("score sync") << "{\"notice\":{\"kind\":\"score_sync\",\"text\":\"{\\\"breakdown\\\":{}}\"}}" << "-";
        QTest::newRow("tower cab") << R"({"notice":{"kind":"tower_cab","text":"{}"}})" << "-";
        // The notice's text is itself JSON, so its quotes are escaped once for that inner text and
        // once more for the C++ string.
        QTest::newRow("score event") << "{\"notice\":{\"kind\":\"score_event\",\"text\":\"{\\\"event\\\":{\\\"delta\\\":12,\\\"reason\\\":\\\"handoff\\\"}}\"}}"
                                     << "+12 pts \u00B7 handoff";
        QTest::newRow("score event unreadable") << "{\"notice\":{\"kind\":\"score_event\",\"text\":\"{\\\"event\\\":{}}\"}}" << "-";
    }
    void noticesAndResults()
    {
        QFETCH(QString, json);
        QFETCH(QString, shown);
        RecordingSession s;
        // Both flags are set first because a mission error must clear them, while every other row
        // must leave them alone.
        s->missions().setStarting(true);
        s->missions().setActiveId(QStringLiteral("m1"));
        QVERIFY(s.apply(json));
        QCOMPARE(s->lastMessage(), shown == "-" ? std::nullopt : std::optional<QString>(shown));
        const bool missionError = json.contains("mission_error");
        QCOMPARE(s->missions().starting(), !missionError);
        QCOMPARE(s->missions().activeId().has_value(), !missionError);
    }

    // A shift is recorded only from an object carrying a breakdown, under the quit mission's id.
    void scoreSyncRecordsShifts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("breakdown object") << R"({"breakdown":{"totalPoints":5}})" << true;
        // The word stands inside a value here, not as a key, so searching the text for it would
        // wrongly record a shift.
        QTest::newRow("the word in a reason") << QString("{\"reason\":\"no \\\"breakdown\\\" yet\"}") << false;
        QTest::newRow("the word in plain text") << R"(late "breakdown" of AAL1)" << false;
        QTest::newRow("a list") << R"([{"breakdown":{}}])" << false;
    }
    void scoreSyncRecordsShifts()
    {
        QFETCH(QString, text);
        QFETCH(bool, recorded);
        // Declared before the session, so that it is destroyed after it.
        ShiftLog log;
        Profile::install(&log);
        RecordingSession s;
        // The mission is started and quit before the score arrives, so no mission is active by
        // then and the id must come from the one that was quit.
        s->missions().start(QStringLiteral("m1"));
        s->missions().quit();
        QJsonObject notice{{"kind", "score_sync"}, {"text", text}};
        QVERIFY(s.apply(QString::fromUtf8(QJsonDocument(QJsonObject{{"notice", notice}}).toJson())));
        Profile::install(nullptr);
        QCOMPARE(log.missions, recorded ? QList<std::optional<QString>>{QStringLiteral("m1")} : QList<std::optional<QString>>{});
    }

    void scoreLine_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("line"); // "-" for none
        QTest::newRow("plus") << R"({"event":{"delta":12,"reason":"x"}})" << "+12 pts \u00B7 x";
        // Points are cut toward zero, so -3.7 shows as 3, with the typographic minus U+2212 rather
        // than a hyphen. A missing reason leaves the separator and its space at the end.
        QTest::newRow("minus truncated, no reason") << R"({"event":{"delta":-3.7}})" << "\u22123 pts \u00B7 ";
        QTest::newRow("zero") << R"({"event":{"delta":0,"reason":"r"}})" << "+0 pts \u00B7 r";
        QTest::newRow("minus zero") << R"({"event":{"delta":-0.0,"reason":"r"}})" << "+0 pts \u00B7 r";
        QTest::newRow("reason not text") << R"({"event":{"delta":2,"reason":5}})" << "+2 pts \u00B7 ";
        QTest::newRow("delta text") << R"({"event":{"delta":"2"}})" << "-";
        QTest::newRow("no event") << R"({"delta":2})" << "-";
        // 1e300 fits no integer type, and converting such a value is undefined in C++, so the
        // event gives no line.
        QTest::newRow("too large") << R"({"event":{"delta":1e300}})" << "-";
        QTest::newRow("not json") << "oops" << "-";
    }
    void scoreLine()
    {
        QFETCH(QString, json);
        QFETCH(QString, line);
        QCOMPARE(EngineSession::scoreEventText(json), line == "-" ? std::nullopt : std::optional<QString>(line));
    }

    // After a hello from a local server, the session sends back only those of its own settings
    // that differ from the server's. The player's side has the level "real" and either no active
    // schedule or one called "mine".
    void helloReconciliation_data()
    {
        QTest::addColumn<int>("endpoint");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("scheduleId");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QStringList>("sent");
        const int mac = EngineEndpoint::thisMac;
        QTest::newRow("agrees") << mac << "local" << "real" << "" << false << QStringList{};
        QTest::newRow("level differs") << mac << "local" << "light" << "" << false << QStringList{"localControl.setTrafficLevel"};
        // The server runs s1 but the player has no schedule active, so an empty id is sent to take
        // it off.
        QTest::newRow("schedule named, none active") << mac << "local" << "real" << "s1" << false
                                                     << QStringList{"localControl.setCustomSchedule"};
        QTest::newRow("active schedule differs") << mac << "local" << "real" << "" << true
                                                 << QStringList{"localControl.setCustomSchedule"};
        QTest::newRow("active schedule agrees") << mac << "local" << "real" << "mine" << true << QStringList{};
        QTest::newRow("online sends nothing") << int(EngineEndpoint::online) << "local" << "light" << "s1" << false << QStringList{};
        QTest::newRow("not a local server") << mac << "hosted" << "light" << "s1" << false << QStringList{};
    }
    void helloReconciliation()
    {
        QFETCH(int, endpoint);
        QFETCH(QString, mode);
        QFETCH(QString, level);
        QFETCH(QString, scheduleId);
        QFETCH(bool, active);
        QFETCH(QStringList, sent);
        RecordingSession s;
        s.env.appSettings.setTrafficLevel(QStringLiteral("real"));
        if (active) {
            CustomSchedule schedule;
            schedule.id = QStringLiteral("mine");
            s.env.schedules.save(schedule);
            s.env.schedules.setActive(QStringLiteral("mine"));
        }
        FakeSocket *socket = s.attachSocket(EngineEndpoint::Value(endpoint));
        // Giving arg all three values at once fills the places in one pass, so a percent sign
        // within a value could not be taken for another place.
        QVERIFY(s.apply(QString(R"({"hello":{"serverMode":"%1","trafficLevel":"%2","customScheduleId":"%3"}})")
                            .arg(mode, level, scheduleId)));
        settle();
        const QList<QJsonObject> out = socket->sentObjects();
        QCOMPARE(kinds(out), sent);
        for (const QJsonObject &m : out) {
            const QJsonObject control = m.value("localControl").toObject();
            if (control.contains("setTrafficLevel"))
                QCOMPARE(control.value("setTrafficLevel").toString(), QStringLiteral("real"));
            // toString gives empty text for any value that is not a string, so this holds for a
            // null as well as for an empty id.
            if (control.contains("setCustomSchedule") && !active)
                QCOMPARE(control.value("setCustomSchedule").toString(), QString());
        }
    }

    void messagesAfterTheSessionAreDropped()
    {
        // Held by pointer and emptied only in part: the session inside is destroyed while the
        // kit's core stays, so the core can be examined afterwards.
        auto s = std::make_unique<RecordingSession>();
        // Sent without waiting in between, so that messages can still be queued or half decoded
        // when the session goes.
        for (int i = 0; i < 50; ++i)
            s->session->receiveServerJSON(snapshotJson(i, 20));
        s->session.reset(); // waits for the decoder, drops what it posted
        settle();
        // The core must no longer hold a callback, or it would call into a session that has been
        // destroyed.
        QVERIFY(!s->env.core.onServerJSON);
    }
    // The radio-voice switch starts from "radioVoice" (on unless a Boolean says off); every
    // assignment is stored, and switching off drops what waits, also when already off.
    void radioVoiceSwitch_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("initially");
        // An invalid QVariant stands for a key that was never stored.
        QTest::newRow("missing") << QVariant() << true;
        QTest::newRow("stored off") << QVariant(false) << false;
        QTest::newRow("stored on") << QVariant(true) << true;
        QTest::newRow("not a Boolean") << QVariant(QStringLiteral("no")) << true;
    }

    void radioVoiceSwitch()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, initially);
        // The value is put into the store through the session's parts, because the switch takes
        // its starting state from there.
        RecordingSession s([&stored](SessionParts &p) {
            if (stored.isValid())
                p.store->setValue(QStringLiteral("radioVoice"), stored);
        });
        RadioVoice &voice = s.session->radioVoice();
        QCOMPARE(voice.enabled(), initially);
        QSignalSpy changed(&voice, &RadioVoice::enabledChanged);
        const int flushes = s.voice->flushes;

        voice.setEnabled(false);
        QCOMPARE(s.voice->flushes, flushes + 1);
        QCOMPARE(s.env.store.value(QStringLiteral("radioVoice")), QVariant(false));
        // The signal reports changes only: a switch that started off was not changed by switching
        // it off.
        QCOMPARE(changed.count(), initially ? 1 : 0);

        voice.setEnabled(false); // unchanged: stored and flushed again, nobody told
        QCOMPARE(s.voice->flushes, flushes + 2);
        QCOMPARE(changed.count(), initially ? 1 : 0);

        voice.setEnabled(true);
        // Switching on drops nothing, so the flush count stays where the two switch-offs left it.
        QCOMPARE(s.voice->flushes, flushes + 2);
        QCOMPARE(s.env.store.value(QStringLiteral("radioVoice")), QVariant(true));
        // Starting on, the switch changed twice, off and on again; starting off, it changed only
        // once.
        QCOMPARE(changed.count(), initially ? 2 : 1);
    }
};

// Makes the program's main function. The test class is defined in a source file, so the moc output
// must be included below it, where the class is complete.
QTEST_MAIN(TestSessionMessages)
#include "tst_sessionmessages.moc"
