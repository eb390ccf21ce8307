// The shared instruction rules against a real session: which aircraft a typed word names,
// who may be instructed, altitude texts, move groups, hand-off labels and the JSON helpers.
#include "engine/SeatFixture.h"
#include "instructions/InstructionRules.h"

#include <QJsonArray>
#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

namespace tst_instructionrules {

namespace {

// The id is built from the callsign, so a test that knows which callsign to expect can also work
// out the id: AAL1960 gets id-AAL1960. The default owner is ME, the seat most tests here take, so
// an aircraft made without an owner counts as the player's.
AircraftState plane(const QString &callsign, const QString &owner = QStringLiteral("ME"), const QString &phase = {})
{
    AircraftState a = aircraftNamed(callsign, QStringLiteral("id-") + callsign);
    a.ownerSectorId = owner;
    a.phase = phase;
    return a;
}

// The owner stays NB, so only handoffTo can tie this aircraft to the player. Passing another
// receiver gives the case where the offer must not count.
AircraftState offered(const QString &callsign, const QString &to = QStringLiteral("ME"))
{
    AircraftState a = plane(callsign, QStringLiteral("NB"));
    a.handoffState = QStringLiteral("offered");
    a.handoffTo = to;
    return a;
}

} // namespace

class TestInstructionRules : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test. The altitude rows expect a comma as the
    // thousands separator, and fixing the default locale keeps them from depending on the
    // machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void resolveCallsign_data();
    void resolveCallsign();
    void groundAircraftOnlyAtGroundAndTowerSeats_data();
    void groundAircraftOnlyAtGroundAndTowerSeats();

    void altitudeLabel_data();
    void altitudeLabel();

    void canInstruct_data();
    void canInstruct();

    void moveGroup_data();
    void moveGroup();

    void sectorLabel();
    void flowOf();
    void jsonHelpers();
};

// The rows fall into two sets: which words are long enough to name an aircraft at all, and which
// aircraft wins when several match. Case never matters in these rows.
void TestInstructionRules::resolveCallsign_data()
{
    QTest::addColumn<QList<AircraftState>>("aircraft");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected"); // callsign, empty for none

    // Only AAL1960 belongs to the player here. A row that finds SWA312 or N123AB therefore also
    // shows that a partial word can reach aircraft of other sectors when none of the player's
    // matches.
    const QList<AircraftState> basic{plane("AAL1960"), plane("SWA312", "NB"), plane("N123AB", "NB")};
    QTest::newRow("exact, any case") << basic << "aal1960" << "AAL1960";
    QTest::newRow("digits suffix") << basic << "1960" << "AAL1960";
    QTest::newRow("prefix with a digit") << basic << "SWA3" << "SWA312";
    QTest::newRow("one character never") << basic << "1" << "";
    QTest::newRow("three letters never") << basic << "AAL" << "";
    // A word of letters alone needs four characters, so abcd may name ABCD12 while tak may not
    // name TAKE1. With a digit in it, two characters are enough, as n1 shows for N123AB.
    QTest::newRow("four letters may") << QList<AircraftState>{plane("ABCD12")} << "abcd" << "ABCD12";
    QTest::newRow("two characters with a digit") << basic << "n1" << "N123AB";
    QTest::newRow("letters-only too short even if it matches") << QList<AircraftState>{plane("TAKE1")} << "tak" << "";
    QTest::newRow("a word naming nothing") << basic << "descend" << "";
    QTest::newRow("other Unicode digits count as numbers") << QList<AircraftState>{plane("X١٢")} << "x١٢" << "X١٢";
    // Each E with its combining accent is two QChars but one visible letter. The word has length()
    // 6 and still counts as three letters, so it falls under the four-letter minimum and names
    // nothing, although the callsign starts with it.
    QTest::newRow("letters counted as the user sees them")
        << QList<AircraftState>{plane(QStringLiteral("E\u0301E\u0301E\u0301E\u0301X"))} << QStringLiteral("E\u0301E\u0301E\u0301") << "";

    // Both callsigns end in 12. The player's matches are looked at first, so the other sector's
    // SWA12 doesn't make the word ambiguous.
    QTest::newRow("the player's one of two wins")
        << QList<AircraftState>{plane("SWA12", "NB"), plane("UAL12")} << "12" << "UAL12";
    QTest::newRow("an offered one counts as the player's")
        << QList<AircraftState>{plane("SWA12", "NB"), offered("DAL12")} << "12" << "DAL12";
    // DAL12 is owned by NB and offered to TWR, so it is no nearer to the player than SWA12. The
    // player's UAL7 doesn't match 12, which leaves two equal matches in the pool and no answer.
    QTest::newRow("offered to someone else does not")
        << QList<AircraftState>{plane("SWA12", "NB"), offered("DAL12", "TWR"), plane("UAL7")} << "12" << "";
    // Ambiguity among the player's own aircraft ends the search. Falling back to the wider pool
    // would risk instructing an aircraft of another sector in place of one of the two that were
    // meant.
    QTest::newRow("two of the player's: none, a third is not tried")
        << QList<AircraftState>{plane("UAL12"), plane("DAL12"), plane("SWA12", "NB")} << "12" << "";
    QTest::newRow("none of the player's: the pool decides")
        << QList<AircraftState>{plane("SWA12", "NB"), plane("AAL7")} << "12" << "SWA12";
    QTest::newRow("ambiguous in the pool")
        << QList<AircraftState>{plane("SWA12", "NB"), plane("DAL12", "NB")} << "12" << "";
    // The word is a prefix of both UAL12 and UAL13, which alone would be ambiguous. The full match
    // is taken before ownership is weighed, so UAL1 wins although NB owns it.
    QTest::newRow("exact beats partial among the player's")
        << QList<AircraftState>{plane("UAL12"), plane("UAL13"), plane("UAL1", "NB")} << "ual1" << "UAL1";
}

// The result depends on the seat as well as on the aircraft list, so each row gets a new session
// with ME taken before the word is resolved.
void TestInstructionRules::resolveCallsign()
{
    QFETCH(QList<AircraftState>, aircraft);
    QFETCH(QString, word);
    QFETCH(QString, expected);

    SessionEnv env;
    auto session = env.makeSession();
    seat::take(*session, QStringLiteral("ME"));
    session->setAircraft(aircraft);
    const auto found = InstructionRules::resolveCallsign(word, *session);
    // A missing result is turned into a null QString, which compares equal to the empty text the
    // rows use for no match.
    QCOMPARE(found ? found->callsign : QString(), expected);
    if (found)
        QCOMPARE(found->id, QStringLiteral("id-") + expected);
}

// The taxiing aircraft is owned by whichever seat the row takes, so ownership can't explain a
// refusal: only the kind of seat differs between the rows.
void TestInstructionRules::groundAircraftOnlyAtGroundAndTowerSeats_data()
{
    QTest::addColumn<QString>("seat");
    QTest::addColumn<bool>("named");
    QTest::newRow("approach") << "ME" << false;
    QTest::newRow("no seat") << "" << false;
    QTest::newRow("tower") << "TWR" << true;
    QTest::newRow("ground") << "GND" << true;
}

void TestInstructionRules::groundAircraftOnlyAtGroundAndTowerSeats()
{
    QFETCH(QString, seat);
    QFETCH(bool, named);
    SessionEnv env;
    auto session = env.makeSession();
    seat::take(*session, seat);
    // SKW4410 is taxiing and SKW4411 has no phase, so only the first is subject to the ground
    // rule. Both start with SKW44, which the partial lookup below relies on.
    session->setAircraft({plane("SKW4410", seat, "taxi"), plane("SKW4411", "NB")});
    const auto found = InstructionRules::resolveCallsign(QStringLiteral("SKW4410"), *session);
    // At a radar seat or with no seat, even the complete callsign doesn't name the taxiing
    // aircraft. The exact match gives no way around the ground rule.
    QCOMPARE(found.has_value(), named);
    // At radar seats a partial word skips the taxiing one; at the airfield the player's own wins.
    const auto partial = InstructionRules::resolveCallsign(QStringLiteral("SKW44"), *session);
    // At TWR and GND both aircraft match and the owned SKW4410 is preferred. At the other seats
    // SKW4410 drops out before matches are counted, so SKW4411 is the single one left and not half
    // of an ambiguous pair.
    QCOMPARE(partial ? partial->callsign : QString(), named ? QStringLiteral("SKW4410") : QStringLiteral("SKW4411"));
}

void TestInstructionRules::altitudeLabel_data()
{
    // QtTest requires the streamed value to have exactly the column's type, hence the qint64 casts
    // in the rows: a plain int literal would not fit the column.
    QTest::addColumn<qint64>("feet");
    QTest::addColumn<QString>("label");
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("grouped") << qint64(11000) << "11,000";
    QTest::newRow("just below the levels") << qint64(17999) << "17,999";
    QTest::newRow("FL180") << qint64(18000) << "FL180";
    // Flight levels count whole hundreds of feet and are cut, not rounded: 18050 / 100 gives 180,
    // and 35050 in the next row gives 350, not 351.
    QTest::newRow("remainder dropped") << qint64(18050) << "FL180";
    QTest::newRow("FL350") << qint64(35050) << "FL350";
    QTest::newRow("below the field") << qint64(-1200) << "-1,200";
}

void TestInstructionRules::altitudeLabel()
{
    QFETCH(qint64, feet);
    QFETCH(QString, label);
    QCOMPARE(InstructionRules::altitudeLabel(feet), label);
}

// Each refusing row changes one condition from the first row, so a failure points at the rule that
// broke: ownership, inheritedBy or the relief time.
void TestInstructionRules::canInstruct_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("inheritedBy");
    QTest::addColumn<double>("worldTime");
    QTest::addColumn<double>("reliefUntil");
    QTest::addColumn<bool>("can");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("mine, relief over") << "ME" << "" << 500.0 << 400.0 << true;
    QTest::newRow("a second before the relief ends") << "ME" << "" << 399.0 << 400.0 << false;
    // The end of the relief is inclusive: 400 against 400 already allows instructions, while 399
    // doesn't.
    QTest::newRow("the moment the relief ends") << "ME" << "" << 400.0 << 400.0 << true;
    QTest::newRow("still finished by the relieved controller") << "ME" << "kestrel" << 500.0 << 400.0 << false;
    QTest::newRow("another position's") << "NB" << "" << 500.0 << 400.0 << false;
    // Every ordering comparison with NaN is false. The time check must therefore ask whether the
    // relief is over, since asking whether it is still running and negating the answer would let
    // NaN through.
    QTest::newRow("NaN world time") << "ME" << "" << nan << 400.0 << false;
    QTest::newRow("NaN relief end") << "ME" << "" << 500.0 << nan << false;
}

void TestInstructionRules::canInstruct()
{
    QFETCH(QString, owner);
    QFETCH(QString, inheritedBy);
    QFETCH(double, worldTime);
    QFETCH(double, reliefUntil);
    QFETCH(bool, can);
    SessionEnv env;
    auto session = env.makeSession();
    seat::take(*session, QStringLiteral("ME"));
    session->setWorldTimeSec(worldTime);
    session->setReliefUntilSec(reliefUntil);
    // The aircraft is handed over directly and never added to the session. The session supplies
    // the seat and the two times, the aircraft its owner and inheritedBy.
    AircraftState a = plane("AAL1960", owner);
    a.inheritedBy = inheritedBy;
    QCOMPARE(InstructionRules::canInstruct(*session, a), can);
}

// Several kinds share one group, as heading and procedure both give nav. A kind without a shared
// group comes back unchanged, and the lookup is case-sensitive, so Heading is such a kind and
// doesn't become nav.
void TestInstructionRules::moveGroup_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("group");
    QTest::newRow("heading") << "heading" << "nav";
    QTest::newRow("procedure") << "procedure" << "nav";
    QTest::newRow("descendVia") << "descendVia" << "alt";
    QTest::newRow("slowestPractical") << "slowestPractical" << "spd";
    QTest::newRow("expectApproach") << "expectApproach" << "app";
    QTest::newRow("monitor") << "monitor" << "handoff";
    QTest::newRow("taxi is its own") << "taxi" << "taxi";
    QTest::newRow("empty is its own") << "" << "";
    QTest::newRow("case matters") << "Heading" << "Heading";
}

void TestInstructionRules::moveGroup()
{
    QFETCH(QString, kind);
    QFETCH(QString, group);
    QCOMPARE(InstructionRules::moveGroup(kind), group);
}

void TestInstructionRules::sectorLabel()
{
    SessionEnv env;
    auto session = env.makeSession();
    seat::take(*session, QStringLiteral("ME"));
    // setSectors takes the whole list, so the new sector is appended to a copy of the present one.
    // NB has to stay in it for the first label below.
    QList<SectorInfo> sectors = session->sectors();
    sectors.append(seat::sector(QStringLiteral("LONE"), QStringLiteral("enroute"), QStringLiteral("Los Angeles Center 20")));
    sectors.last().freq = QStringLiteral("132.150");
    session->setSectors(sectors);

    AircraftState a = plane("AAL1960");
    // With neither a next sector nor a hand-off receiver there is nothing to name, and the result
    // is empty instead of a blank label.
    QVERIFY(!InstructionRules::sectorLabel(*session, a));

    a.nextSectorId = QStringLiteral("NB");
    using Label = InstructionRules::SectorLabel;
    QCOMPARE(InstructionRules::sectorLabel(*session, a), std::optional(Label{"SAN Dep", "124.500"}));
    // An offered hand-off names its receiver, ahead of the next sector.
    a.handoffTo = QStringLiteral("LONE");
    QCOMPARE(InstructionRules::sectorLabel(*session, a), std::optional(Label{"Center 20", "132.150"}));
    // This receiver is a position's name, not a sector id like LONE. The name itself is shortened
    // to SAN and the frequency is left empty; the label doesn't fall back to NB, which is still
    // set as the next sector.
    a.handoffTo = QStringLiteral("San Diego Approach");
    QCOMPARE(InstructionRules::sectorLabel(*session, a), std::optional(Label{"SAN", ""}));
}

// One aircraft is carried through the states in turn, each step building on the session left by
// the one before, so the order of the blocks matters.
void TestInstructionRules::flowOf()
{
    SessionEnv env;
    auto session = env.makeSession();
    session->setMySectorIds({QStringLiteral("ME")});
    AircraftState a = plane("AAL1960");
    a.destination = QStringLiteral("KLAX");
    QVERIFY(!InstructionRules::flowOf(*session, a));

    // The checked-in list holds callsigns, not aircraft ids. Until the callsign is in it, flowOf
    // gives nothing, whatever the destination.
    session->setCheckedIn({QStringLiteral("AAL1960")});
    QCOMPARE(InstructionRules::flowOf(*session, a), std::optional<QString>("departure")); // no catalogue yet
    session->setCatalog(seat::catalog());
    QCOMPARE(InstructionRules::flowOf(*session, a), std::optional<QString>("arrival"));
    a.destination = QStringLiteral("KSAN");
    QCOMPARE(InstructionRules::flowOf(*session, a), std::optional<QString>("departure"));

    // waitingFlow adds the relief time to flowOf: at 50 of 100 seconds it gives nothing for the
    // same aircraft, and at exactly 100 it gives the flow.
    session->setReliefUntilSec(100);
    session->setWorldTimeSec(50);
    QVERIFY(!InstructionRules::waitingFlow(*session, a));
    session->setWorldTimeSec(100);
    QCOMPARE(InstructionRules::waitingFlow(*session, a), std::optional<QString>("departure"));
}

void TestInstructionRules::jsonHelpers()
{
    QCOMPARE(InstructionRules::parseJSONObject(QStringLiteral(R"({"kind":"speed","speed":210})")),
             (QJsonObject{{"kind", "speed"}, {"speed", 210}}));
    // Valid JSON that isn't an object and text that isn't JSON both give an empty object, so
    // callers can't tell them apart here. parseJSONValue keeps the array and reports a failed
    // parse as an empty optional.
    QCOMPARE(InstructionRules::parseJSONObject(QStringLiteral("[1,2]")), QJsonObject());
    QCOMPARE(InstructionRules::parseJSONObject(QStringLiteral("not json")), QJsonObject());
    QCOMPARE(InstructionRules::parseJSONValue(QStringLiteral("[1,2]")), std::optional(QJsonValue(QJsonArray{1, 2})));
    QVERIFY(!InstructionRules::parseJSONValue(QStringLiteral("{")));

    // QJsonObject keeps its keys sorted, so speed given before kind is still written after it.
    // That stable order is what makes comparing staged moves by their text meaningful.
    const auto staged = InstructionRules::makeStaged(QJsonObject{{"speed", 210}, {"kind", "speed"}});
    QCOMPARE(staged.kind, QStringLiteral("speed"));
    QCOMPARE(staged.json, QStringLiteral(R"({"kind":"speed","speed":210})"));
    QCOMPARE(InstructionRules::makeStaged(QJsonObject{{"kind", 3}}).kind, QString());
    // Equal by their JSON alone.
    QCOMPARE(staged, (InstructionRules::Staged{QStringLiteral("other"), staged.json}));
    // JSON has no NaN. The whole text becomes null, not just the one field, so the kind is missing
    // from it as well.
    QCOMPARE(InstructionRules::makeStaged(QJsonObject{{"kind", "x"}, {"n", qQNaN()}}).json, QStringLiteral("null"));
}

} // namespace tst_instructionrules

// The rules need no windows, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(tst_instructionrules::TestInstructionRules)
#include "tst_instructionrules.moc"
