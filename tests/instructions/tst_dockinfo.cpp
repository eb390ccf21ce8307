// What the dock asks the core about one aircraft and how it reads the answer: the exact
// "dock" argument text for the hand-off, offer, target, waiting and coach cases, and the
// lenient decode (a wrong-typed element empties only its own list, a missing spoken callsign
// is the callsign, an answer that is not an object is no answer).
#include "engine/SeatFixture.h"
#include "instructions/DockInfo.h"

#include <QJsonArray>
#include <QTest>

namespace tst_dockinfo {

namespace {

// The default aircraft belongs to ME, the seat the argument test takes, and goes on to NB, whose
// label in the expected texts is "SAN Dep". A row that wants another outcome changes one or two of
// these fields on its own copy, so the difference from this baseline is what the row tests.
AircraftState mine(const QString &callsign = QStringLiteral("AAL1960"))
{
    AircraftState a = aircraftNamed(callsign, QStringLiteral("id-") + callsign);
    a.ownerSectorId = QStringLiteral("ME");
    a.destination = QStringLiteral("KLAX");
    a.nextSectorId = QStringLiteral("NB");
    return a;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the slot of the same name. The test body then runs once per row, with new local objects each
// time.
class TestDockInfo : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void decode_data();
    void decode();
    void levels_data();
    void levels();
    void answerReachesTheCaller();
    void answerAfterTheContextIsGoneIsDropped();
};

void TestDockInfo::arguments_data()
{
    QTest::addColumn<AircraftState>("aircraft");
    QTest::addColumn<QString>("coach"); // the session's coach entry; "-" for none
    QTest::addColumn<bool>("checkedIn");
    QTest::addColumn<QString>("expected");

    // A piece of JSON without outer braces, put in at %1. The expected texts are compared
    // character by character, and QJsonObject writes its keys sorted, so this piece has to stand
    // between "handoff" and "offered".
    const QString next = QStringLiteral(R"("next":{"freq":"124.500","name":"SAN Dep"})");

    AircraftState due = mine();
    due.handoffDue = true;
    // A plain C string such as "-" may fill a QString column because QTest converts it. A row
    // gives its values in the order of the addColumn calls, and a wrong type or order stops the
    // test.
    QTest::newRow("due: the hand-off object") << due << "-" << false
        << QStringLiteral(R"({"coach":[],"handoff":{"accepted":false,"freq":"124.500","overdueSec":0,"to":"SAN Dep"},%1,"offered":false,"staged":[],"waiting":null})").arg(next);

    // Compared with the row before, the aircraft now belongs to NB and is offered to ME. The
    // expected next name turns from "SAN Dep" to "Coast" although nextSectorId is still NB, so the
    // target of a running hand-off goes before the planned next sector.
    AircraftState offered = mine();
    offered.ownerSectorId = QStringLiteral("NB");
    offered.handoffState = QStringLiteral("offered");
    offered.handoffTo = QStringLiteral("ME");
    offered.handoffDue = true;
    offered.overdueSec = 30;
    QTest::newRow("offered: no hand-off object even when due") << offered << "-" << false
        << QStringLiteral(R"({"coach":[],"handoff":null,"next":{"freq":"124.500","name":"Coast"},"offered":true,"staged":[],"waiting":null})");

    // Neither handoffDue nor overdueSec is set here, so the accepted state is enough by itself to
    // produce the hand-off object. The flag "accepted" inside it is what tells this case from one
    // that is merely due.
    AircraftState accepted = mine();
    accepted.handoffState = QStringLiteral("accepted");
    accepted.handoffTo = QStringLiteral("NB");
    QTest::newRow("accepted, not overdue: the object goes, accepted") << accepted << "-" << false
        << QStringLiteral(R"({"coach":[],"handoff":{"accepted":true,"freq":"124.500","overdueSec":0,"to":"SAN Dep"},%1,"offered":false,"staged":[],"waiting":null})").arg(next);

    // Seconds overdue bring the hand-off object without handoffDue or a state. The fraction has to
    // survive: 12.5 goes out as 12.5, neither rounded nor turned into text.
    AircraftState overdue = mine();
    overdue.overdueSec = 12.5;
    QTest::newRow("overdue: its seconds as a number") << overdue << "-" << false
        << QStringLiteral(R"({"coach":[],"handoff":{"accepted":false,"freq":"124.500","overdueSec":12.5,"to":"SAN Dep"},%1,"offered":false,"staged":[],"waiting":null})").arg(next);

    // handoffDue stays set on purpose: a hand-off that is due still gives null when there is no
    // sector to name in "to" and "freq".
    AircraftState noTarget = mine();
    noTarget.nextSectorId.clear();
    noTarget.handoffDue = true;
    QTest::newRow("no target: next and handoff null") << noTarget << "-" << false
        << QStringLiteral(R"({"coach":[],"handoff":null,"next":null,"offered":false,"staged":[],"waiting":null})");

    QTest::newRow("checked in and instructable: waiting") << mine() << "-" << true
        << QStringLiteral(R"({"coach":[],"handoff":null,%1,"offered":false,"staged":[],"waiting":"arrival"})").arg(next);

    // The same aircraft and check-in as the row before, with inheritedBy as the one difference.
    // That field alone takes "waiting" from "arrival" to null.
    AircraftState inherited = mine();
    inherited.inheritedBy = QStringLiteral("kestrel");
    QTest::newRow("checked in, not instructable: waiting null") << inherited << "-" << true
        << QStringLiteral(R"({"coach":[],"handoff":null,%1,"offered":false,"staged":[],"waiting":null})").arg(next);

    // The session keeps the coach entry as text, but the argument must hold it as a nested object
    // and not as a quoted string. Text that does not parse, or that parses to a bare number,
    // becomes an empty array in the two rows below, so the key is present in each case.
    QTest::newRow("coach object passes") << mine() << R"({"tip":"descend"})" << false
        << QStringLiteral(R"({"coach":{"tip":"descend"},"handoff":null,%1,"offered":false,"staged":[],"waiting":null})").arg(next);
    QTest::newRow("garbage coach: []") << mine() << "descend now{" << false
        << QStringLiteral(R"({"coach":[],"handoff":null,%1,"offered":false,"staged":[],"waiting":null})").arg(next);
    QTest::newRow("coach that is a bare number: []") << mine() << "42" << false
        << QStringLiteral(R"({"coach":[],"handoff":null,%1,"offered":false,"staged":[],"waiting":null})").arg(next);
}

void TestDockInfo::arguments()
{
    QFETCH(AircraftState, aircraft);
    QFETCH(QString, coach);
    QFETCH(bool, checkedIn);
    QFETCH(QString, expected);

    // Declared before the session so that it is destroyed after it; locals go in reverse order,
    // and the session was made from this environment.
    SessionEnv env;
    auto session = env.makeSession();
    seat::take(*session, QStringLiteral("ME"));
    session->setAircraft({aircraft});
    // "-" leaves the session without a coach entry, which is a different case from an entry whose
    // text can't be used, though both end as [].
    if (coach != QLatin1String("-"))
        session->setCoach({{aircraft.callsign, coach}});
    if (checkedIn)
        session->setCheckedIn({aircraft.callsign});

    // As the dock asks: the staged moves, the flow while instructable, where it goes next.
    const QList<QJsonObject> staged;
    // The flow and the sector label are worked out here and handed in, so this test covers those
    // two rules together with the building of the text. The callback is empty because the answer
    // doesn't matter; the call is recorded at once, which is why no settle() is needed before the
    // checks.
    DockInfo::fetch(*session, aircraft, staged, InstructionRules::waitingFlow(*session, aircraft),
                    InstructionRules::sectorLabel(*session, aircraft), session.get(), {});
    QCOMPARE(env.core.count(CoreCall::dock), 1);
    QCOMPARE(seat::arg(env.core, CoreCall::dock, 0, 0), aircraft.callsign);
    QCOMPARE(seat::arg(env.core, CoreCall::dock, 0, 1), expected);
}

void TestDockInfo::decode_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("spokenCallsign");
    QTest::addColumn<int>("approaches");
    QTest::addColumn<int>("moves");
    QTest::addColumn<QStringList>("chips");

    // This answer mixes good and bad parts on purpose. The second approach has no type and a
    // number as its label, the second move has a text where its item should be an object, and
    // "extra" is an unknown key. Both lists still count two elements.
    const QString full = QStringLiteral(
        R"({"spokenCallsign":"American Nineteen Sixty","inbound":true,"canClimbVia":true,)"
        R"("approaches":[{"runway":"24R","type":"ILS","label":"ILS 24R"},{"runway":"25L","label":7}],)"
        R"("moves":[{"kind":"altitude","label":"Descend 5,000","why":"traffic","item":{"kind":"altitude","feet":5000}},)"
        R"({"kind":"radarContact","label":"Radar contact","climbVia":true,"item":"no"}],)"
        R"("chips":["d 5,000"],"spoken":"descend and maintain five thousand","extra":1})");
    QTest::newRow("everything") << full << true << "American Nineteen Sixty" << 2 << 2 << QStringList{"d 5,000"};
    // The three lists fail separately: the 3 costs the valid approach beside it, giving 0, while
    // the move and the chip survive as 1 and "x".
    QTest::newRow("a number among the approaches empties only them")
        << R"({"approaches":[{"runway":"24R","type":"ILS","label":"ILS 24R"},3],"moves":[{"kind":"handoff"}],"chips":["x"]})"
        << true << "AAL1960" << 0 << 1 << QStringList{"x"};
    QTest::newRow("a non-object move empties the moves")
        << R"({"moves":[{"kind":"handoff"},"climb"],"approaches":[{"runway":"24R"}]})" << true << "AAL1960" << 1 << 0 << QStringList{};
    QTest::newRow("a number among the chips empties them") << R"({"chips":["a",2]})" << true << "AAL1960" << 0 << 0 << QStringList{};
    QTest::newRow("no spokenCallsign: the callsign") << "{}" << true << "AAL1960" << 0 << 0 << QStringList{};
    QTest::newRow("wrong-typed spokenCallsign: the callsign") << R"({"spokenCallsign":5})" << true << "AAL1960" << 0 << 0 << QStringList{};
    QTest::newRow("an array is no answer") << "[{}]" << false << "" << 0 << 0 << QStringList{};
    QTest::newRow("not JSON") << "dock?" << false << "" << 0 << 0 << QStringList{};
    QTest::newRow("a bare string") << R"("ok")" << false << "" << 0 << 0 << QStringList{};
}

void TestDockInfo::decode()
{
    QFETCH(QString, answer);
    QFETCH(bool, decodes);
    QFETCH(QString, spokenCallsign);
    QFETCH(int, approaches);
    QFETCH(int, moves);
    QFETCH(QStringList, chips);

    const auto info = DockInfo::decode(answer, QStringLiteral("AAL1960"));
    QCOMPARE(info.has_value(), decodes);
    // The rows that are no answer end here, since there is nothing to look into; their remaining
    // columns are only there to fill the table.
    if (!info)
        return;
    QCOMPARE(info->spokenCallsign, spokenCallsign);
    QCOMPARE(info->approaches.size(), approaches);
    QCOMPARE(info->moves.size(), moves);
    QCOMPARE(info->chips, chips);
    // currentDataTag() returns a char pointer, so it is wrapped in a QByteArray to compare the
    // text and not the address.
    if (QByteArray(QTest::currentDataTag()) == "everything") {
        QVERIFY(info->inbound);
        QVERIFY(info->canClimbVia);
        // A wrong-typed or missing text inside an approach becomes an empty string and the
        // approach stays. Only an element that is no object at all empties the list.
        QCOMPARE(info->approaches.at(1), (DockInfo::Approach{"25L", "", ""}));
        QCOMPARE(info->moves.at(0).item, (QJsonObject{{"kind", "altitude"}, {"feet", 5000}}));
        QCOMPARE(info->moves.at(1).item, std::nullopt);
        QVERIFY(info->moves.at(1).climbVia);
        QCOMPARE(info->spoken, QStringLiteral("descend and maintain five thousand"));
    }
    QVERIFY(!DockInfo::decode(std::nullopt, QStringLiteral("AAL1960")));
}

// The band of levels the engine says the seat can give and the aircraft can fly, and the run of
// choices the dock and the menu make of it.
void TestDockInfo::levels_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("runFrom"); // nine levels 1,000 ft apart
    QTest::addColumn<QList<qint64>>("offered");

    // Both ends are included: run(5000, 13000) is nine levels and run(2000, 2000) is one.
    const auto run = [](qint64 from, qint64 to) {
        QList<qint64> out;
        for (qint64 n = from; n <= to; n += 1000)
            out << n;
        return out;
    };
    // The run 9,000 to 17,000 passes the top by 4,000, so it moves down by 4,000 as a whole and
    // keeps its nine levels, 5,000 to 13,000.
    QTest::newRow("approach: a run above the top moves down to end at it")
        << R"({"levels":{"lowFt":100,"highFt":13000}})" << qint64(9000) << run(5000, 13000);
    // The run would be 2,000 to 10,000, and under a top of 2,500 only its first level fits. No
    // 1,000 is added below it, although lowFt would allow that.
    QTest::newRow("tower: 2,000 alone") << R"({"levels":{"lowFt":100,"highFt":2500}})" << qint64(2000) << run(2000, 2000);
    QTest::newRow("centre, an A320: no higher than FL390")
        << R"({"levels":{"lowFt":100,"highFt":39000}})" << qint64(33000) << run(31000, 39000);
    // A floor cuts and does not shift: of 2,000 to 10,000 the six levels from 5,000 up remain,
    // although the band has room for more above 10,000.
    QTest::newRow("a floor above the run's start cuts it")
        << R"({"levels":{"lowFt":5000,"highFt":13000}})" << qint64(2000) << run(5000, 10000);
    QTest::newRow("inside the band: unchanged") << R"({"levels":{"lowFt":100,"highFt":41000}})" << qint64(24000) << run(24000, 32000);
    QTest::newRow("no band: every level") << "{}" << qint64(9000) << run(9000, 17000);
    // A band that makes no sense counts as none and gives the whole run back. An empty list
    // instead would leave the tab without a level to choose.
    QTest::newRow("a band upside down is no band") << R"({"levels":{"lowFt":9000,"highFt":2000}})" << qint64(9000) << run(9000, 17000);
    QTest::newRow("a fraction is no band") << R"({"levels":{"lowFt":100,"highFt":13000.5}})" << qint64(9000) << run(9000, 17000);
    QTest::newRow("a text is no band") << R"({"levels":{"lowFt":100,"highFt":"13000"}})" << qint64(9000) << run(9000, 17000);
}

void TestDockInfo::levels()
{
    QFETCH(QString, answer);
    QFETCH(qint64, runFrom);
    QFETCH(QList<qint64>, offered);
    const auto info = DockInfo::decode(answer, QStringLiteral("AAL1960"));
    QVERIFY(info);
    QList<qint64> run;
    for (int i = 0; i < 9; ++i)
        run << runFrom + 1000 * i;
    QCOMPARE(info->levels ? info->levels->fit(run) : run, offered);
}

void TestDockInfo::answerReachesTheCaller()
{
    SessionEnv env;
    auto session = env.makeSession();
    seat::take(*session, QStringLiteral("ME"));
    env.core.answer(CoreCall::dock, QStringLiteral(R"({"spoken":"hello"})"));
    // Two layers of optional: the outer one tells whether the callback ran at all, the inner one
    // is what it was given. One layer could not tell "not called yet" from "called without an
    // answer".
    std::optional<std::optional<DockInfo>> got;
    DockInfo::fetch(*session, mine(), {QJsonObject{{"kind", "altitude"}, {"feet", 5000}}}, std::nullopt, std::nullopt,
                    session.get(), [&got](std::optional<DockInfo> info) { got = info; });
    // The aircraft has NB as its next sector, yet "next" is null, because fetch uses the label
    // passed in and does not look one up itself. The staged move also shows the sorted keys,
    // "feet" before "kind".
    QCOMPARE(seat::arg(env.core, CoreCall::dock, 0, 1),
             QStringLiteral(R"({"coach":[],"handoff":null,"next":null,"offered":false,"staged":[{"feet":5000,"kind":"altitude"}],"waiting":null})"));
    // The answer was scripted before the call and still must not arrive inside fetch, so a caller
    // can finish its own work before the callback runs.
    QVERIFY(!got);
    settle();
    QVERIFY(got && *got);
    QCOMPARE((*got)->spoken, QStringLiteral("hello"));
    QCOMPARE((*got)->spokenCallsign, QStringLiteral("AAL1960"));
}

void TestDockInfo::answerAfterTheContextIsGoneIsDropped()
{
    SessionEnv env;
    auto session = env.makeSession();
    env.core.neverAnswer(CoreCall::dock);
    auto context = std::make_unique<QObject>();
    bool called = false;
    DockInfo::fetch(*session, mine(), {}, std::nullopt, std::nullopt, context.get(),
                    [&called](std::optional<DockInfo>) { called = true; });
    // The context dies while the request is still open. release() returning 1 proves that there
    // was such a request, and settle() gives a late callback its chance to run; without these two,
    // the last check would pass for the wrong reason.
    context.reset();
    QCOMPARE(env.core.release(CoreCall::dock, QStringLiteral("{}")), 1);
    settle();
    QVERIFY(!called);
}

} // namespace tst_dockinfo

QTEST_GUILESS_MAIN(tst_dockinfo::TestDockInfo)
#include "tst_dockinfo.moc"
