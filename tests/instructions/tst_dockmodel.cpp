// The dock's state and rules against a real session and a scripted core: what it shows (now
// line, strip, tabs, choices), staging, Transmit and the next moves with the exact commands
// sent, when it asks the core again, answers that arrive too late, and every road a typed
// line can take.
#include "engine/SeatFixture.h"
#include "instructions/CommandLine.h"
#include "instructions/DockModel.h"
#include "radar/ScopeInput.h"

#include <QJsonArray>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace tst_dockmodel {

namespace {

// Unlike the helper in the other test, this one sets no next sector, so a test about hand-offs has
// to name one. Nothing is assigned either: altitude, speed and heading are the flown values, and
// the tests add assignments where they need them.
AircraftState mine(const QString &callsign = QStringLiteral("AAL1960"))
{
    AircraftState a = aircraftNamed(callsign, QStringLiteral("id-") + callsign);
    a.ownerSectorId = QStringLiteral("ME");
    a.type = QStringLiteral("B738");
    a.origin = QStringLiteral("KLAS");
    a.destination = QStringLiteral("KLAX");
    a.altFt = 11000;
    a.iasKts = 250;
    a.hdgDeg = 87;
    return a;
}

// Builds a move as the dock stages it, without a callsign; that is added when the move is sent.
// The order of the arguments does not matter, because QJsonObject sorts its keys, and the expected
// texts are written in that sorted order.
QJsonObject move(const char *kind, std::initializer_list<std::pair<const char *, QJsonValue>> args = {})
{
    QJsonObject o{{QStringLiteral("kind"), QString::fromLatin1(kind)}};
    for (const auto &[k, v] : args)
        o.insert(QString::fromLatin1(k), v);
    return o;
}

// Wraps moves in the answer the core gives for a line it could read, so a test can script
// parseCommand from the same move() objects it stages.
QString parsed(const QList<QJsonObject> &commands)
{
    QJsonArray a;
    for (const QJsonObject &c : commands)
        a.append(c);
    return QStringLiteral(R"({"ok":true,"commands":%1})").arg(QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)));
}

// The order of the members matters. The dock holds plain pointers to the session and the input, so
// it is declared last and destroyed first. A test that needs the dock gone earlier resets it
// itself.
struct Fixture
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    ScopeInput input;
    std::unique_ptr<DockModel> dock;

    explicit Fixture(const AircraftState &a = mine(), const QString &seatId = QStringLiteral("ME"))
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, seatId);
        // UAL12 is there as a second aircraft of the same seat, for lines that name another
        // aircraft and for a second dock.
        session->setAircraft({a, mine(QStringLiteral("UAL12"))});
        // The usual answers must be scripted before the dock exists, because refresh() asks the
        // core at once. After settle() each test starts with one dock call made and an empty info
        // loaded, which is the base the call counts below build on.
        env.core.answer(CoreCall::lineKind, QStringLiteral(R"({"kind":"instruction"})"));
        env.core.answer(CoreCall::dock, QStringLiteral("{}"));
        dock = std::make_unique<DockModel>(session.get(), &input, a);
        dock->refresh();
        settle();
    }
    void snapshot(const AircraftState &a)
    {
        // setAircraft takes the whole list, so UAL12 has to be given again or it would vanish with
        // the new snapshot.
        session->setAircraft({a, mine(QStringLiteral("UAL12"))});
        settle();
    }
    // The command messages sent, their JSON as sent.
    QStringList commands() const
    {
        // One entry is one command message, which may carry several instructions. The sequence
        // number is left out so that the expected texts don't depend on it.
        QStringList out;
        for (const auto &[seq, json] : seat::commands(env.core))
            out << json;
        return out;
    }
    QStringList staged() const
    {
        QStringList out;
        for (const auto &s : dock->staged())
            out << s.json;
        return out;
    }
    int dockCalls() const { return env.core.count(CoreCall::dock); }
    QString lastStagedArg() const
    {
        // Reads the newest dock call, at index dockCalls() - 1. That needs at least one call,
        // which the constructor has made.
        const QJsonObject o = jsonObject(seat::arg(env.core, CoreCall::dock, dockCalls() - 1, 1));
        return QString::fromUtf8(QJsonDocument(o.value(QStringLiteral("staged")).toArray()).toJson(QJsonDocument::Compact));
    }
    void enter(const QString &line)
    {
        // The same road as a user's Return: the text goes into the shared input first, and
        // submitLine() takes it from there. settle() then lets the chain of answers finish, from
        // the kind of line to its reading.
        input.setTyped(line);
        dock->submitLine();
        settle();
    }
    // An absent error becomes a visible word, so a test can tell it from an error with an empty
    // text.
    QString error() const { return dock->error().value_or(QStringLiteral("<none>")); }
};

} // namespace

class TestDockModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the first test. The expected texts have a comma between thousands,
    // as in "11,000", which would come out differently under another machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void shownHeading_data();
    void shownHeading();
    void stripRows_data();
    void stripRows();
    void engineNumbersThatAreNoNumbers();
    void tabFaces();

    void altitudeChoices_data();
    void altitudeChoices();
    void turns_data();
    void turns();
    void speedFills();
    void approachChoices();

    void stagingSequences_data();
    void stagingSequences();
    void transmitSendsEverythingInOrder();
    void unparsableStagedMoveIsNeverSent();
    void radarContact_data();
    void radarContact();
    void nextMoveCardsStageAndUnstage();
    void handOffMove();

    void reloads_data();
    void reloads();
    void clearTickEmptiesTheStagedList();
    void chipLabelsFollowTheStagedList();
    void answerThatIsNoObjectKeepsTheInfo();
    void answerAfterTakeDownIsDropped();
    void typedLineOutlivesTheDock_data();
    void typedLineOutlivesTheDock();
    void approachPreview();

    void typedLine_data();
    void typedLine();
    void coordinationLine_data();
    void coordinationLine();
    void doubleReturnSendsOnce();
    void silentCoreReturnWorksAgain();
    void linesNamingAnAircraft_data();
    void linesNamingAnAircraft();
    void commandLineErrorShowsInTheDock();
};

// ---- What it shows ----------------------------------------------------------------------------

void TestDockModel::shownHeading_data()
{
    QTest::addColumn<double>("trueHeading");
    QTest::addColumn<bool>("map");
    QTest::addColumn<QString>("shown");
    // An empty map has a variation of 12° everywhere.
    QTest::newRow("359.6 true") << 359.6 << true << "348°";
    // 12 − 12 is 0, which is shown as 360: north is never written as 000.
    QTest::newRow("exactly north after the variation") << 12.0 << true << "360°";
    // 5 − 12 is −7, so the result has to be brought back into the circle: 353.
    QTest::newRow("5 true wraps") << 5.0 << true << "353°";
    // 99.5 − 12 is 87.5, which rounds up to 88. The leading zero keeps the heading at three
    // digits.
    QTest::newRow("half away from zero") << 99.5 << true << "088°";
    // Without a map there is no variation to take off, and the value is cut instead of rounded:
    // 87.9 stays 87, while 359.6 − 12 = 347.6 became 348 above.
    QTest::newRow("no map: the true heading truncated") << 87.9 << false << "087°";
    QTest::newRow("not a number") << std::nan("") << true << "—";
    QTest::newRow("infinite, no map") << std::numeric_limits<double>::infinity() << false << "—";
}

void TestDockModel::shownHeading()
{
    QFETCH(double, trueHeading);
    QFETCH(bool, map);
    QFETCH(QString, shown);
    AircraftState a = mine();
    a.hdgDeg = trueHeading;
    // The map comes after the dock was built and refreshed, with no refresh after it. The heading
    // must therefore be worked out when nowLine() is called and not kept from the last load.
    Fixture f(a);
    if (map)
        f.session->setMap(std::make_shared<MapGeometry>());
    QCOMPARE(f.dock->nowLine().heading, shown);
}

void TestDockModel::stripRows_data()
{
    QTest::addColumn<AircraftState>("aircraft");
    QTest::addColumn<bool>("map");
    QTest::addColumn<QStringList>("rows"); // "LABEL=value"

    AircraftState a = mine();
    a.assignedAltFt = 11000;
    a.altFt = 10850;
    // 11,000 − 10,850 leaves 150 ft, which counts as level. The next row is 300 ft short and gets
    // an arrow, so the limit lies between the two.
    QTest::newRow("150 ft apart: no arrow") << a << false << QStringList{"ALT=11,000", "ROUTE=own nav", "SPD=own"};
    a.altFt = 10700;
    QTest::newRow("300 ft below the assignment: up") << a << false << QStringList{"ALT=11,000 ↑", "ROUTE=own nav", "SPD=own"};
    // Both numbers move: the aircraft is now above its assignment, which turns the arrow down, and
    // 18,040 ft is written as FL180, with the 40 ft dropped.
    a.altFt = 21000;
    a.assignedAltFt = 18040;
    QTest::newRow("a flight level, down") << a << false << QStringList{"ALT=FL180 ↓", "ROUTE=own nav", "SPD=own"};

    // The true heading 192 less the map's 12° gives 180, and 210.7 kt is cut to 210. Without a map
    // the magnetic heading can't be given, so the second row shows the route with its procedure
    // label in that place.
    AircraftState h = mine();
    h.assignedHdgDeg = 192;
    h.assignedKts = 210.7;
    h.procedureLabel = QStringLiteral("SADDE6");
    QTest::newRow("assigned heading with a map: HDG, no ROUTE") << h << true << QStringList{"ALT=—", "HDG=180", "SPD=210 kt"};
    QTest::newRow("assigned heading, no map: ROUTE") << h << false << QStringList{"ALT=—", "ROUTE=SADDE6", "SPD=210 kt"};

    // The landing time has no runway to go with it, so the value begins with the blank that would
    // follow the runway, and its time is dashes. The coordination row ends with the label of the
    // sector NB and not its id.
    AircraftState x = mine();
    x.approachRunway = QStringLiteral("24R");
    x.staSec = 3600;
    x.coordination = QStringLiteral("climbing to 8,000");
    x.coordinationWith = QStringLiteral("NB");
    QTest::newRow("approach, landing time with no runway, coordination")
        << x << false
        << QStringList{"ALT=—", "ROUTE=own nav", "SPD=own", "APP=Cleared 24R", "LANDS= --:--Z", "☎=climbing to 8,000 · SAN Dep"};

    // On the ground: no altitude or speed, but what it is doing, where it holds short and goes.
    AircraftState g = mine();
    g.phase = QStringLiteral("taxi");
    g.phaseLabel = QStringLiteral("Holding short 24R");
    g.crossRunway = QStringLiteral("24R");
    g.runway = QStringLiteral("25R");
    // Set so that the test can show it being ignored: a taxiing aircraft has no ALT row even with
    // an assigned altitude.
    g.assignedAltFt = 5000;
    QTest::newRow("taxiing, holding short") << g << false << QStringList{"NOW=Holding short 24R", "HOLD SHORT=24R", "RWY=25R"};
    AircraftState p = mine();
    p.phase = QStringLiteral("parked");
    p.stand = QStringLiteral("S4");
    // With no phaseLabel the plain phase is shown. In the row before, which has both, the label
    // won.
    QTest::newRow("parked, phase only") << p << false << QStringList{"NOW=parked", "STAND=S4"};
}

void TestDockModel::stripRows()
{
    QFETCH(AircraftState, aircraft);
    QFETCH(bool, map);
    QFETCH(QStringList, rows);
    Fixture f(aircraft);
    if (map)
        f.session->setMap(std::make_shared<MapGeometry>());
    QStringList got;
    for (const DockModel::StripRow &r : f.dock->stripRows())
        got << r.label + QLatin1Char('=') + r.value;
    QCOMPARE(got, rows);
}

void TestDockModel::engineNumbersThatAreNoNumbers()
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    AircraftState a = mine();
    a.altFt = nan;
    a.iasKts = inf;
    a.hdgDeg = -inf;
    a.assignedAltFt = inf;
    // Finite, but far beyond what an integer can hold, so a check for infinity alone would not
    // catch it before the conversion.
    a.assignedKts = 1e300;
    a.overdueSec = nan;
    Fixture f(a);
    QCOMPARE(f.dock->nowLine(), (DockModel::NowLine{"—", "—", "—"}));
    QCOMPARE(f.dock->stripRows().at(0).value, QStringLiteral("—"));
    QCOMPARE(f.dock->stripRows().at(2).value, QStringLiteral("—"));
    // No level can be offered around an altitude that is no number, so the tab is empty. The turn
    // button on the route tab does stay, but with an empty move, since there is no heading to turn
    // from.
    QVERIFY(f.dock->choices(DockModel::Tab::alt).isEmpty());
    QVERIFY(f.dock->choices(DockModel::Tab::route).at(0).move.isEmpty());
    QCOMPARE(f.dock->tabFaces().at(0).value, QStringLiteral("—"));
    // The key is text, so even an infinite value has a stable form in it and compares equal to
    // itself from one refresh to the next. NaN compared as a number would differ each time.
    QVERIFY(f.dock->reloadKey().contains(QStringLiteral("|inf|")));
}

void TestDockModel::tabFaces()
{
    AircraftState a = mine();
    a.assignedAltFt = 5000;
    a.approachRunway = QStringLiteral("24R");
    Fixture f(a);
    // Reads the faces anew at each call, so the same lambda shows the state after each staging. A
    // star marks a lit tab, one that a staged move belongs to.
    const auto faces = [&f] {
        QStringList out;
        for (const auto &t : f.dock->tabFaces())
            out << t.title + QLatin1Char('=') + t.value + (t.lit ? QStringLiteral("*") : QString());
        return out;
    };
    QCOMPARE(faces(), (QStringList{"Alt=050", "Spd=own", "Route=", "Approach=✓24R"}));
    // Four moves, of which three remain: descendVia comes last and pushes out the altitude. So Alt
    // falls back to the assigned 050, in hundreds of feet, and is not lit, while the approach tab
    // lights up in its place. A cancelled speed shows as "own".
    f.dock->stageMove({move("altitude", {{"feet", 11000}}), move("cancel", {{"what", "speed"}}),
                       move("direct", {{"fix", "SLI"}}), move("descendVia")});
    // descendVia shares the altitude's group.
    QCOMPARE(faces(), (QStringList{"Alt=050", "Spd=own*", "Route=SLI*", "Approach=✓24R*"}));
    // Now the other way round: the new altitude pushes out descendVia, so Alt is lit with 110 and
    // the approach tab goes dark. The speed replaces the cancel, and the direct to SLI, which is
    // in neither group, is untouched.
    f.dock->stageMove({move("altitude", {{"feet", 11000}}), move("speed", {{"knots", 210}})});
    QCOMPARE(faces(), (QStringList{"Alt=110*", "Spd=210*", "Route=SLI*", "Approach=✓24R"}));

    // A departure: no value on the fourth tab even with an approach runway.
    AircraftState d = a;
    // KSFO is not among this seat's arrivals, as KLAX is, so the fourth tab changes its title and
    // no longer shows the approach runway that is still set.
    d.destination = QStringLiteral("KSFO");
    Fixture g(d);
    QCOMPARE(g.dock->tabFaces().at(3).title, QStringLiteral("Departure"));
    QCOMPARE(g.dock->tabFaces().at(3).value, QString());
}

// ---- Choices ----------------------------------------------------------------------------------

void TestDockModel::altitudeChoices_data()
{
    QTest::addColumn<double>("altFt");
    QTest::addColumn<double>("assigned");
    QTest::addColumn<qint64>("stagedFeet"); // 0: none
    QTest::addColumn<bool>("center");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("filled");

    QTest::addColumn<QString>("band"); // the engine's "levels"; empty: none said
    QTest::addColumn<int>("count");

    // The run is nine levels around the altitude, four below and four above: 6,000 gives 2,000 to
    // 10,000.
    QTest::newRow("approach, 6,000 unassigned") << 6000.0 << 0.0 << qint64(0) << false << "2,000…10,000" << "" << "" << "" << 9;
    // The assigned altitude goes before the flown one as the middle: 13,000 gives 9,000 to 17,000,
    // where 12,400 would have given a run from 8,000.
    QTest::newRow("approach, 12,400 assigned 13,000") << 12400.0 << 13000.0 << qint64(0) << false << "9,000…17,000" << "13,000" << "" << "" << 9;
    // Around 24,000 the run would reach 28,000. This seat ends at FL240, so the run moves down as
    // a whole and still has nine levels.
    QTest::newRow("approach, descending through 24,000") << 24000.0 << 0.0 << qint64(0) << false << "16,000…FL240" << "" << "" << "" << 9;
    // The center seat has a higher top: 35,000 to 43,000 moves down by 2,000 to end at FL410.
    QTest::newRow("center, assigned FL390") << 39000.0 << 39000.0 << qint64(0) << true << "FL330…FL410" << "FL390" << "" << "" << 9;
    // The staged altitude leads the middle, ahead of the flown 5,000. 11,500 rounds to 12,000 and
    // gives 8,000 to 16,000, but it is no level of its own in that run, so no choice is filled.
    QTest::newRow("approach, 11,500 staged from the line") << 5000.0 << 0.0 << qint64(11500) << false << "8,000…16,000" << "" << "" << "" << 9;
    QTest::newRow("approach, staged 9,000 fills") << 5000.0 << 0.0 << qint64(9000) << false << "5,000…13,000" << "" << "9,000" << "" << 9;
    // The engine's band (the seat's airspace, the type's ceiling) bounds the tab: a level outside
    // it would only be refused.
    QTest::newRow("approach, assigned 13,000, band to 13,000") << 12400.0 << 13000.0 << qint64(0) << false << "5,000…13,000" << "13,000" << ""
                                                               << R"({"lowFt":100,"highFt":13000})" << 9;
    // 1,500 rounds to 2,000, the lowest level on offer, and the band's top of 2,500 leaves nothing
    // above it. First and last are then the same choice.
    QTest::newRow("tower, band to 2,500: 2,000 alone") << 1500.0 << 0.0 << qint64(0) << false << "2,000…2,000" << "" << ""
                                                       << R"({"lowFt":100,"highFt":2500})" << 1;
    // Two limits in turn: the center's top gives FL330 to FL410 as in the row without a band, and
    // the band then moves the run down by another 2,000 ft.
    QTest::newRow("center, an A320 assigned FL390: band to FL390") << 39000.0 << 39000.0 << qint64(0) << true << "FL310…FL390" << "FL390" << ""
                                                                   << R"({"lowFt":100,"highFt":39000})" << 9;
}

void TestDockModel::altitudeChoices()
{
    QFETCH(double, altFt);
    QFETCH(double, assigned);
    QFETCH(qint64, stagedFeet);
    QFETCH(bool, center);
    QFETCH(QString, range);
    QFETCH(QString, current);
    QFETCH(QString, filled);
    QFETCH(QString, band);
    QFETCH(int, count);

    AircraftState a = mine();
    a.altFt = altFt;
    a.assignedAltFt = assigned;
    Fixture f(a);
    if (!band.isEmpty()) {
        // A new load (staging and clearing a move) brings the answer in.
        f.env.core.answer(CoreCall::dock, QStringLiteral(R"({"levels":%1})").arg(band));
        f.dock->stageMove({move("speed", {{"knots", 210}})});
        f.dock->clearStaged();
        settle();
        // Guards the rows with a band: if the new answer had not come in, the run would be the one
        // without a band and the failure would point at the wrong rule.
        QVERIFY(f.dock->info() && f.dock->info()->levels);
    }
    if (center) {
        // The list is a copy, so the change has to be set back into the session. The choices are
        // then taken without another load, since the kind of sector comes from the session and not
        // from the core's answer.
        QList<SectorInfo> sectors = f.session->sectors();
        sectors[0].kind = QStringLiteral("enroute");
        f.session->setSectors(sectors);
    }
    if (stagedFeet)
        f.dock->stageMove({move("altitude", {{"feet", stagedFeet}})});
    const auto choices = f.dock->choices(DockModel::Tab::alt);
    QCOMPARE(choices.size(), count);
    QCOMPARE(choices.first().title + QStringLiteral("…") + choices.last().title, range);
    // Titles are joined on, not overwritten. Two marked levels would give a text such as
    // "8,0009,000" and fail, so the comparison also proves that at most one level is marked.
    QString cur, fill;
    for (const auto &c : choices) {
        if (c.current)
            cur += c.title;
        if (c.filled)
            fill += c.title;
    }
    QCOMPARE(cur, current);
    QCOMPARE(fill, filled);
    QCOMPARE(choices.first().move.value(QStringLiteral("kind")).toString(), QStringLiteral("altitude"));
}

void TestDockModel::turns_data()
{
    QTest::addColumn<double>("trueHeading"); // no map: shown as is
    QTest::addColumn<QList<int>>("presses"); // -20 or +20 each
    QTest::addColumn<QStringList>("staged"); // the heading move after each press

    // The results are multiples of 5. 87 − 20 = 67 becomes 65, and the second press starts from
    // the staged 65, not from the 87 still flown, and gives 45.
    QTest::newRow("87 left twice") << 87.0 << QList<int>{-20, -20}
                                   << QStringList{R"({"degrees":65,"kind":"heading","turn":"left"})",
                                                  R"({"degrees":45,"kind":"heading","turn":"left"})"};
    // 2 − 20 is −18, which is 342 on the circle and rounds to 340.
    QTest::newRow("2 left") << 2.0 << QList<int>{-20} << QStringList{R"({"degrees":340,"kind":"heading","turn":"left"})"};
    // North is 360 in the move that is sent, as on the display, and not 0.
    QTest::newRow("340 right is 360") << 340.0 << QList<int>{20} << QStringList{R"({"degrees":360,"kind":"heading","turn":"right"})"};
    // 358 + 20 is 378, which is 18 on the circle and rounds up to 20.
    QTest::newRow("358 right") << 358.0 << QList<int>{20} << QStringList{R"({"degrees":20,"kind":"heading","turn":"right"})"};
}

void TestDockModel::turns()
{
    QFETCH(double, trueHeading);
    QFETCH(QList<int>, presses);
    QFETCH(QStringList, staged);
    AircraftState a = mine();
    a.hdgDeg = trueHeading;
    Fixture f(a);
    for (qsizetype i = 0; i < presses.size(); ++i) {
        // The choices are fetched again before each press. A turn carries its finished heading
        // inside the move, so a list from before the last press would still turn from the old
        // heading. Index 0 is the left turn and 1 the right one.
        const auto choices = f.dock->choices(DockModel::Tab::route);
        f.dock->pressChoice(choices.at(presses.at(i) < 0 ? 0 : 1));
        // One entry after each press: a new heading replaces the staged one and does not join it.
        QCOMPARE(f.staged(), QStringList{staged.at(i)});
    }
    // Resume route replaces the heading in the nav group.
    f.dock->pressChoice(f.dock->choices(DockModel::Tab::route).at(2));
    QCOMPARE(f.staged(), QStringList{R"({"kind":"resumeOwnNav"})"});
    QVERIFY(f.dock->choices(DockModel::Tab::route).at(2).filled);
}

void TestDockModel::speedFills()
{
    AircraftState a = mine();
    a.assignedKts = 250;
    Fixture f(a);
    // Writes the tab as one line, with F for filled (staged) and C for current (assigned), so a
    // mark on the wrong choice shows up at once. The two marks are independent, as the 250 with
    // both shows.
    const auto marks = [&f] {
        QString out;
        for (const auto &c : f.dock->choices(DockModel::Tab::spd))
            out += c.title + (c.filled ? "F" : "") + (c.current ? "C" : "") + " ";
        return out.trimmed();
    };
    QCOMPARE(marks(), QStringLiteral("160 180 190 210 230 250C 280 Own speed"));
    // 200 is not among the speeds offered, so nothing is filled, although a speed is staged.
    f.dock->stageMove({move("speed", {{"knots", 200}})});
    QCOMPARE(marks(), QStringLiteral("160 180 190 210 230 250C 280 Own speed"));
    f.dock->stageMove({move("speed", {{"knots", 250}})});
    QCOMPARE(marks(), QStringLiteral("160 180 190 210 230 250FC 280 Own speed"));
    // Any cancel fills "Own speed", whatever it cancels; it replaces the staged speed.
    f.dock->stageMove({move("cancel", {{"what", "altitude"}})});
    QCOMPARE(marks(), QStringLiteral("160 180 190 210 230 250C 280 Own speedF"));
    // Own speed is already filled here, by a cancel that names the altitude. Pressing it does not
    // simply take that away: it stages its own cancel for the speed, which replaces the other in
    // the group.
    f.dock->pressChoice(f.dock->choices(DockModel::Tab::spd).last());
    QCOMPARE(f.staged(), QStringList{R"({"kind":"cancel","what":"speed"})"});
}

void TestDockModel::approachChoices()
{
    AircraftState a = mine();
    a.approachRunway = QStringLiteral("24R");
    Fixture f(a);
    QStringList titles;
    for (const auto &c : f.dock->choices(DockModel::Tab::app))
        titles << c.title;
    QCOMPARE(titles, QStringList{"Descend via"}); // no approaches before the engine answered

    // A newly scripted answer changes nothing by itself; the dock has to ask again. Staging a
    // speed makes it ask, and a speed leaves the approach tab's own marks alone.
    f.env.core.answer(CoreCall::dock, QStringLiteral(R"({"approaches":[{"runway":"24R","type":"ILS","label":"ILS 24R"},{"runway":"24R","type":"RNAV","label":"RNAV 24R"}]})"));
    f.dock->stageMove({move("speed", {{"knots", 210}})});
    settle();
    const auto choices = f.dock->choices(DockModel::Tab::app);
    QCOMPARE(choices.size(), 3);
    QVERIFY(choices.at(0).current && choices.at(1).current); // the runway alone decides "current"
    // Two approaches share runway 24R, so the filled mark has to compare the type as well. If the
    // runway alone decided, both would look staged.
    f.dock->pressChoice(choices.at(1));
    QVERIFY(!f.dock->choices(DockModel::Tab::app).at(0).filled);
    QVERIFY(f.dock->choices(DockModel::Tab::app).at(1).filled);

    // Not an arrival by the catalogue, but inbound by the engine: still "Approach".
    AircraftState d = mine();
    d.destination = QStringLiteral("KSFO");
    Fixture g(d);
    QCOMPARE(g.dock->choices(DockModel::Tab::app).first().title, QStringLiteral("Climb via SID"));
    // The core's "inbound" can turn a departure tab into an arrival one. Before it is answered,
    // the destination alone decides, hence "Climb via SID" first.
    g.env.core.answer(CoreCall::dock, QStringLiteral(R"({"inbound":true})"));
    g.dock->stageMove({move("speed", {{"knots", 210}})});
    settle();
    QCOMPARE(g.dock->choices(DockModel::Tab::app).first().title, QStringLiteral("Descend via"));
}

// ---- Staging and sending ----------------------------------------------------------------------

void TestDockModel::stagingSequences_data()
{
    QTest::addColumn<QStringList>("steps"); // "+<json>" stages, "-<i>" unstages, "a<json>" presses an approach choice
    QTest::addColumn<QStringList>("staged");

    const QString spd = R"({"kind":"speed","knots":250})";
    const QString alt7 = R"({"feet":7000,"kind":"altitude"})";
    const QString alt5 = R"({"feet":5000,"kind":"altitude"})";
    // The replacement does not take over the old move's place: it goes to the end, and this is the
    // order in which the moves are later sent.
    QTest::newRow("same group replaces, at the end") << QStringList{"+" + spd, "+" + alt7, "+" + alt5} << QStringList{spd, alt5};
    QTest::newRow("descendVia against altitude") << QStringList{"+" + spd, "+" + alt7, R"(+{"kind":"descendVia"})"}
                                                 << QStringList{spd, R"({"kind":"descendVia"})"};
    QTest::newRow("speed after cancel leaves one") << QStringList{R"(+{"kind":"cancel","what":"speed"})", "+" + spd} << QStringList{spd};
    QTest::newRow("unstage and restage goes last") << QStringList{"+" + spd, "+" + alt7, "-0", "+" + spd} << QStringList{alt7, spd};
    QTest::newRow("restaging the same moves it last") << QStringList{"+" + spd, "+" + alt7, "+" + spd} << QStringList{alt7, spd};
    // The one step that goes through pressChoice. Choosing an approach clears a staged hold but
    // leaves a heading, so the aircraft can be turned and cleared for the approach in the same
    // message.
    QTest::newRow("an approach drops a hold, keeps a heading")
        << QStringList{R"(+{"fix":"SLI","kind":"hold"})", R"(+{"degrees":90,"kind":"heading"})", R"(a{"kind":"approach","runway":"24R","type":"ILS"})"}
        << QStringList{R"({"degrees":90,"kind":"heading"})", R"({"kind":"approach","runway":"24R","type":"ILS"})"};
    QTest::newRow("a hold, then an approach: the hold goes")
        << QStringList{R"(+{"fix":"SLI","kind":"hold"})", R"(a{"kind":"approach","runway":"24R","type":"ILS"})"}
        << QStringList{R"({"kind":"approach","runway":"24R","type":"ILS"})"};
    // The step's first character is cut off before the number is read, so "-3" asks for index 3
    // and "--1" for index −1, one past each end of a list with one move.
    QTest::newRow("out of range unstage does nothing") << QStringList{"+" + spd, "-3", "--1"} << QStringList{spd};
}

void TestDockModel::stagingSequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, staged);
    Fixture f;
    // An old error is put in first, so the check at the end shows that staging or pressing a
    // choice takes it away.
    f.dock->setError(QStringLiteral("old"));
    for (const QString &step : steps) {
        const QString rest = step.mid(1);
        if (step.startsWith(u'+'))
            f.dock->stageMove({jsonObject(rest)});
        else if (step.startsWith(u'-'))
            f.dock->unstage(rest.toInt());
        else {
            // Built by hand, since these tests load no approaches. The approach is set besides the
            // move because it marks this as a choice from the approach tab.
            DockModel::Choice c;
            c.move = jsonObject(rest);
            c.approach = DockInfo::Approach{"24R", "ILS", "ILS 24R"};
            f.dock->pressChoice(c);
        }
    }
    QCOMPARE(f.staged(), staged);
    QCOMPARE(f.dock->error(), std::nullopt);
    // The input carries a flag telling whether the dock has anything staged. It has to follow the
    // list through each road, unstaging included.
    QCOMPARE(f.input.dockStaged, !staged.isEmpty());
}

void TestDockModel::transmitSendsEverythingInOrder()
{
    Fixture f;
    f.dock->toggleTab(DockModel::Tab::alt);
    f.dock->stageMove({move("altitude", {{"feet", 7000}}), move("speed", {{"knots", 210}})});
    f.dock->setError(QStringLiteral("x"));
    // No settle() before the check: staged moves are already instructions and need no reading by
    // the core. They go as one message in the staged order, with the callsign added to each.
    f.dock->transmit();
    QCOMPARE(f.commands(), QStringList{R"([{"callsign":"AAL1960","feet":7000,"kind":"altitude"},{"callsign":"AAL1960","kind":"speed","knots":210}])"});
    QVERIFY(f.staged().isEmpty());
    QCOMPARE(f.dock->tab(), std::nullopt);
    QCOMPARE(f.dock->error(), std::nullopt);
    QVERIFY(!f.input.dockStaged);
    // Nothing staged: Return on an empty line sends nothing.
    f.enter(QString());
    QCOMPARE(f.commands().size(), 1);

    // Clear leaves the tab and the error.
    f.dock->toggleTab(DockModel::Tab::spd);
    f.dock->stageMove({move("speed", {{"knots", 210}})});
    f.dock->setError(QStringLiteral("kept"));
    // Clearing by hand touches the list alone, unlike transmit above and unlike the clear tick,
    // which both close the tab and remove the error as well.
    f.dock->clearStaged();
    QVERIFY(f.staged().isEmpty());
    QCOMPARE(f.dock->tab(), std::optional(DockModel::Tab::spd));
    QCOMPARE(f.error(), QStringLiteral("kept"));
}

void TestDockModel::unparsableStagedMoveIsNeverSent()
{
    Fixture f;
    // A move whose dictionary has no kind text (the engine's "ho" reading could give one).
    f.dock->stageMove({QJsonObject{{"feet", 5000}}, move("speed", {{"knots", 210}})});
    // The odd move is accepted into the list and is left out only when the message is built, where
    // the valid move behind it still goes.
    QCOMPARE(f.staged().size(), 2);
    f.dock->transmit();
    QCOMPARE(f.commands(), QStringList{R"([{"callsign":"AAL1960","kind":"speed","knots":210}])"});
}

void TestDockModel::radarContact_data()
{
    QTest::addColumn<bool>("climbViaFlag");
    QTest::addColumn<QStringList>("stage");
    QTest::addColumn<QString>("sent");
    QTest::newRow("nothing staged, no flag: one instruction") << false << QStringList{} << R"([{"callsign":"AAL1960","kind":"radarContact"}])";
    // With the flag, climbVia goes right behind radarContact and before what was staged. If the
    // user has staged it too, the staged one keeps its place and no second one is added, as the
    // next row shows.
    QTest::newRow("flag: climbVia after radarContact") << true << QStringList{R"({"kind":"speed","knots":210})"}
        << R"([{"callsign":"AAL1960","kind":"radarContact"},{"callsign":"AAL1960","kind":"climbVia"},{"callsign":"AAL1960","kind":"speed","knots":210}])";
    QTest::newRow("flag with climbVia staged: once, at its place") << true << QStringList{R"({"kind":"speed","knots":210})", R"({"kind":"climbVia"})"}
        << R"([{"callsign":"AAL1960","kind":"radarContact"},{"callsign":"AAL1960","kind":"speed","knots":210},{"callsign":"AAL1960","kind":"climbVia"}])";
}

void TestDockModel::radarContact()
{
    QFETCH(bool, climbViaFlag);
    QFETCH(QStringList, stage);
    QFETCH(QString, sent);
    Fixture f;
    // The item is there to be ignored: pressing a radar contact builds its own instruction, so the
    // kind "ignored" must not turn up in what is sent.
    f.env.core.answer(CoreCall::dock, QStringLiteral(R"({"moves":[{"kind":"radarContact","label":"Radar contact","climbVia":%1,"item":{"kind":"ignored"}}]})")
                                          .arg(climbViaFlag ? "true" : "false"));
    f.dock->toggleTab(DockModel::Tab::alt);
    for (const QString &s : stage)
        f.dock->stageMove({jsonObject(s)});
    // The staged moves of the other rows already make the dock load the new answer. With nothing
    // staged something else has to, and a changed coach entry does.
    if (stage.isEmpty())
        f.session->setCoach({{QStringLiteral("AAL1960"), QStringLiteral("[1]")}}); // any reload
    settle();
    QCOMPARE(f.dock->info()->moves.size(), 1);
    // Unlike the other cards this one sends at once and takes the staged moves along, so the list
    // and the tab are cleared as after Transmit.
    f.dock->pressMove(0);
    QCOMPARE(f.commands(), QStringList{sent});
    QVERIFY(f.staged().isEmpty());
    QCOMPARE(f.dock->tab(), std::nullopt);
}

void TestDockModel::nextMoveCardsStageAndUnstage()
{
    Fixture f;
    f.env.core.answer(CoreCall::dock, QStringLiteral(R"({"moves":[{"kind":"altitude","label":"Descend","item":{"kind":"altitude","feet":5000}},{"kind":"direct","label":"Direct"}]})"));
    f.session->setCoach({{QStringLiteral("AAL1960"), QStringLiteral("[]")}});
    settle();
    f.dock->stageMove({move("speed", {{"knots", 210}})});
    settle();
    f.dock->pressMove(0);
    // The card's item joins the end of the list and leaves the speed alone, as it belongs to
    // another group.
    QCOMPARE(f.staged(), (QStringList{R"({"kind":"speed","knots":210})", R"({"feet":5000,"kind":"altitude"})"}));
    settle();
    f.dock->setError(QStringLiteral("kept"));
    // The same card works as a switch: its item is staged, so the press removes it and nothing
    // else. Removing is no new input, so the error stays, whereas staging would have cleared it.
    f.dock->pressMove(0); // un-stages, the error stays
    QCOMPARE(f.staged(), QStringList{R"({"kind":"speed","knots":210})"});
    QCOMPARE(f.error(), QStringLiteral("kept"));
    settle();
    f.dock->pressMove(1); // no item: nothing
    QCOMPARE(f.staged(), QStringList{R"({"kind":"speed","knots":210})"});
    QVERIFY(f.commands().isEmpty());
}

void TestDockModel::handOffMove()
{
    // With a next sector and no accepted hand-off it goes at once.
    AircraftState a = mine();
    a.nextSectorId = QStringLiteral("NB");
    Fixture f(a);
    f.dock->stageMove({move("speed", {{"knots", 210}})});
    f.dock->handOffMove();
    QCOMPARE(f.commands(), QStringList{R"([{"callsign":"AAL1960","kind":"handoff","to":"next"}])"});
    // The speed remains staged: a hand-off goes out alone and neither sends nor drops what the
    // user was still putting together.
    QCOMPARE(f.staged().size(), 1);

    // Otherwise the core's reading of "ho" is staged, never sent.
    AircraftState b = mine();
    b.nextSectorId = QStringLiteral("NB");
    b.handoffState = QStringLiteral("accepted");
    Fixture g(b);
    // The reading carries a callsign, but the staged move below has none. It is taken out on
    // staging, as the callsign is put in again when the move is sent.
    g.env.core.answer(CoreCall::parseCommand, parsed({move("monitor", {{"freq", "124.5"}, {"callsign", "AAL1960"}})}));
    g.dock->handOffMove();
    settle();
    QCOMPARE(seat::arg(g.env.core, CoreCall::parseCommand, 0, 0), QStringLiteral("ho"));
    QVERIFY(g.commands().isEmpty());
    QCOMPARE(g.staged(), QStringList{R"({"freq":"124.5","kind":"monitor"})"});

    // A "ho" that can't be read stages nothing and shows nothing.
    Fixture h(b);
    h.dock->handOffMove();
    // No answer is scripted for parseCommand in this fixture. The user typed nothing here, so
    // there is no line to complain about and the error stays empty.
    settle();
    QVERIFY(h.staged().isEmpty());
    QCOMPARE(h.dock->error(), std::nullopt);

    // Nobody named to take it, in any state: nothing is sent, read or staged.
    for (const QString &state : {QString(), QStringLiteral("accepted"), QStringLiteral("rejected")}) {
        // The state changes but nextSectorId stays unset in each round. The missing target has to
        // stop the move before the core is asked, which is why the count of parseCommand is
        // checked too.
        AircraftState c = mine();
        c.handoffState = state;
        Fixture k(c);
        k.dock->handOffMove();
        settle();
        QVERIFY(k.commands().isEmpty());
        QCOMPARE(k.env.core.count(CoreCall::parseCommand), 0);
        QVERIFY(k.staged().isEmpty());
    }
}

// ---- Loading ----------------------------------------------------------------------------------

void TestDockModel::reloads_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("calls");
    QTest::newRow("a snapshot that only moves it") << "move" << 0;
    QTest::newRow("staging") << "stage" << 1;
    QTest::newRow("a hand-off state") << "handoff" << 1;
    // 3 and 4 lie on the same side of the limit of 5 seconds. Overdue grows all the time, and a
    // key holding the plain number would ask the core again at each snapshot.
    QTest::newRow("overdue from 3 s to 4 s") << "overdue4" << 0;
    QTest::newRow("overdue crossing 5 s") << "overdue6" << 1;
    QTest::newRow("the relief begins") << "relief" << 1;
}

void TestDockModel::reloads()
{
    QFETCH(QString, change);
    QFETCH(int, calls);
    AircraftState a = mine();
    a.overdueSec = 3;
    Fixture f(a);
    // The fixture's own load. The expected count at the end is this one plus the row's.
    QCOMPARE(f.dockCalls(), 1);
    if (change == "move") {
        // Position, altitude, heading and world time change in each snapshot of a flying aircraft.
        // They are changed together here to show that none of them is a reason to ask again.
        a.lat += 0.1;
        a.altFt -= 300;
        a.hdgDeg = 120;
        f.snapshot(a);
        f.session->setWorldTimeSec(10);
    } else if (change == "stage") {
        f.dock->stageMove({move("speed", {{"knots", 210}})});
    } else if (change == "handoff") {
        a.handoffState = QStringLiteral("offered");
        f.snapshot(a);
    } else if (change.startsWith("overdue")) {
        // The new value is the last character of the change's name: "overdue4" gives 4 and
        // "overdue6" gives 6.
        a.overdueSec = change.back().digitValue();
        f.snapshot(a);
    } else if (change == "relief") {
        // The time 10 lies before the end of the relief at 100, so the relief is running. Setting
        // the time alone caused no load in the first row, so the one load counted comes from the
        // relief.
        f.session->setWorldTimeSec(10);
        f.session->setReliefUntilSec(100);
    }
    settle();
    QCOMPARE(f.dockCalls(), 1 + calls);
}

void TestDockModel::clearTickEmptiesTheStagedList()
{
    Fixture f;
    f.dock->toggleTab(DockModel::Tab::alt);
    f.dock->stageMove({move("speed", {{"knots", 210}})});
    settle();
    QCOMPARE(f.lastStagedArg(), QStringLiteral(R"([{"kind":"speed","knots":210}])"));
    f.dock->setError(QStringLiteral("x"));
    // The clear comes as a tick on the shared input and not as a call to the dock, so the dock has
    // to notice the change itself.
    f.input.bumpClear();
    settle();
    QVERIFY(f.staged().isEmpty());
    QCOMPARE(f.dock->tab(), std::nullopt);
    QCOMPARE(f.dock->error(), std::nullopt);
    QVERIFY(!f.input.dockStaged);
    // One load by the fixture, one for the staged speed and one for the emptied list. The last is
    // needed because the answer to the second still describes the speed.
    QCOMPARE(f.dockCalls(), 3);
    QCOMPARE(f.lastStagedArg(), QStringLiteral("[]"));
}

void TestDockModel::chipLabelsFollowTheStagedList()
{
    Fixture f;
    // Answers by a function instead of a fixed text: the chips are made from the staged list in
    // the call itself, so a label that belongs to an older list can be told apart from a fresh
    // one.
    f.env.core.answer(CoreCall::dock, [](const CoreArgs &args) -> CoreAnswer {
        // One chip per staged move, named after it, and a read-back.
        const QJsonArray staged = jsonObject(FakeCoreRuntime::text(args, 1)).value(QStringLiteral("staged")).toArray();
        QJsonArray chips;
        for (const QJsonValue &s : staged)
            chips.append(QStringLiteral("chip ") + s.toObject().value(QStringLiteral("kind")).toString());
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"chips", chips}, {"spoken", "read back"}}).toJson(QJsonDocument::Compact));
    });
    f.dock->stageMove({move("altitude", {{"feet", 5000}}), move("speed", {{"knots", 210}}), move("heading", {{"degrees", 90}})});
    // Until the answer for this list has come, the labels are the bare kinds and there is no
    // read-back, since neither is known for these moves yet.
    QCOMPARE(f.dock->chipLabels(), (QStringList{"altitude", "speed", "heading"})); // not answered yet
    QCOMPARE(f.dock->readback(), QString());
    settle();
    QCOMPARE(f.dock->chipLabels(), (QStringList{"chip altitude", "chip speed", "chip heading"}));
    QCOMPARE(f.dock->readback(), QStringLiteral("read back"));

    // After an unstage the old chips would name the wrong moves by position.
    f.env.core.neverAnswer(CoreCall::dock);
    // Takes out the speed in the middle. The old second chip, "chip speed", would now stand on the
    // heading, so the old chips are dropped at once, without waiting for an answer.
    f.dock->unstage(1);
    QCOMPARE(f.dock->chipLabels(), (QStringList{"altitude", "heading"}));
    QCOMPARE(f.dock->readback(), QString());
    // neverAnswer keeps the request open, which made the state in between visible; release() now
    // answers it by hand with fewer chips than there are moves.
    f.env.core.release(CoreCall::dock, QStringLiteral(R"({"chips":["a 5,000"],"spoken":"five"})"));
    settle();
    // Fewer chips than moves: the rest show their kind.
    QCOMPARE(f.dock->chipLabels(), (QStringList{"a 5,000", "heading"}));
    QCOMPARE(f.dock->readback(), QStringLiteral("five"));
}

void TestDockModel::answerThatIsNoObjectKeepsTheInfo()
{
    Fixture f;
    f.env.core.answer(CoreCall::dock, QStringLiteral(R"({"spokenCallsign":"American"})"));
    f.dock->stageMove({move("speed", {{"knots", 210}})});
    settle();
    QCOMPARE(f.dock->info()->spokenCallsign, QStringLiteral("American"));
    for (const char *bad : {"[1,2]", "nope", ""}) {
        f.env.core.answer(CoreCall::dock, QString::fromLatin1(bad));
        // A different speed from the one loaded before, so the dock has a reason to ask and the
        // unusable answer really arrives.
        f.dock->clearStaged();
        f.dock->stageMove({move("speed", {{"knots", 180}})});
        settle();
        QCOMPARE(f.dock->info()->spokenCallsign, QStringLiteral("American"));
    }
    // The spoken callsign from the last good answer is still in use. Losing it would turn the line
    // back to the bare callsign whenever one answer goes wrong.
    QCOMPARE(f.dock->routeLine(), QStringLiteral("American · B738 · KLAS → KLAX"));
}

void TestDockModel::answerAfterTakeDownIsDropped()
{
    Fixture f;
    f.env.core.neverAnswer(CoreCall::dock);
    f.dock->stageMove({move("speed", {{"knots", 210}})});
    // The request for the staged speed is open at this point. Taking the dock down must detach
    // that answer, clear the flag on the input and send nothing of what was staged.
    f.dock->takeDown();
    QVERIFY(!f.input.dockStaged);
    f.env.core.release(CoreCall::dock, QStringLiteral(R"({"spoken":"late"})"));
    settle();
    // The info is still the empty one from the fixture's load, so the late answer was not taken
    // in.
    QCOMPARE(f.dock->info()->spoken, QString());
    QVERIFY(f.commands().isEmpty());
}

void TestDockModel::typedLineOutlivesTheDock_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("parseCommand");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("typedAfter");
    QTest::addColumn<QString>("told"); // the error line of the dock open now
    QTest::addColumn<bool>("late");    // the core answers past the reading limit
    QTest::newRow("read: goes to its aircraft with what was staged")
        << "l180" << parsed({move("heading", {{"degrees", 180}})})
        << QStringList{R"([{"callsign":"AAL1960","kind":"speed","knots":210},{"callsign":"AAL1960","degrees":180,"kind":"heading"}])"}
        << "" << "<none>" << false;
    // The line has several words, so the message shown is the speech reader's "Say again?" and not
    // the parser's "F1".
    QTest::newRow("not read: told in the dock open now, the line kept")
        << "turn left blah" << R"({"ok":false,"error":"F1"})" << QStringList() << "turn left blah" << "Say again?" << false;
    QTest::newRow("answered too late: told in the dock open now, the line kept")
        << "l180" << parsed({move("heading", {{"degrees", 180}})}) << QStringList() << "l180"
        << "Not sent: the line took too long to read. Press Return to send it again." << true;
}

// Return in AAL1960's dock, then UAL12 selected before the core answered: the dock widget (the
// model's owner) is gone by the time the answer comes.
void TestDockModel::typedLineOutlivesTheDock()
{
    QFETCH(QString, line);
    QFETCH(QString, parseCommand);
    QFETCH(QStringList, sent);
    QFETCH(QString, typedAfter);
    QFETCH(QString, told);
    QFETCH(bool, late);
    Fixture f;
    // The fixture's own dock shares the same input and would take part in this test, so it goes
    // first.
    f.dock.reset();
    f.env.core.neverAnswer(CoreCall::parseCommand);
    f.env.core.answer(CoreCall::parseVoice, QStringLiteral(R"({"ok":false,"error":"Say again?"})"));
    // Stands in for the widget that owns the model. As a QObject parent it deletes its children,
    // which is what the model has to escape from while it reads a line.
    auto *widget = new QObject;
    QPointer<DockModel> first = new DockModel(f.session.get(), &f.input, mine(), widget);
    first->refresh();
    settle();
    first->stageMove({move("speed", {{"knots", 210}})});
    f.input.setTyped(line);
    first->submitLine();
    settle();
    // settle() has carried the line past lineKind, and it now waits at parseCommand. That is the
    // moment at which the user selects another aircraft.
    QCOMPARE(f.env.core.heldCount(CoreCall::parseCommand), 1);
    QVERIFY(first->readsLine(line));
    // Comes before the widget is deleted, and the order matters: the model is told to stop showing
    // while it is still whole, and keeps only the reading and the moves staged for it.
    first->takeDown();
    delete widget;
    // A QPointer turns null when its object is deleted. That it is still set here means the model
    // no longer had the widget as its parent.
    QVERIFY(first);
    // The line stays in the input while it is read; UAL12's dock shows it.
    DockModel second(f.session.get(), &f.input, mine(QStringLiteral("UAL12")));
    second.refresh();
    settle();

    // The clock is moved by exactly the limit, so a reading that has reached the limit already
    // counts as too late. The answer itself is a good one, and the time alone stops it.
    if (late)
        f.env.clock.advance(std::chrono::milliseconds(qint64(LineReadings::limitSec * 1000)));
    f.env.core.release(CoreCall::parseCommand, parseCommand);
    settle();
    QCOMPARE(f.commands(), sent);
    QCOMPARE(f.input.typed(), typedAfter);
    // The first dock is no longer on screen, so a failure has to appear in the one that is, or the
    // user would never learn that the line was not sent.
    QCOMPARE(second.error().value_or(QStringLiteral("<none>")), told);
    // The speed staged for AAL1960 must not turn up in UAL12's dock, nor in the flag that the two
    // docks share through the input.
    QVERIFY(second.staged().isEmpty());
    QVERIFY(!f.input.dockStaged);
    // Its reading over, the model goes too.
    QTRY_VERIFY(!first);
}

void TestDockModel::approachPreview()
{
    Fixture f;
    ChartsModel &charts = f.session->charts();
    f.dock->stageMove({move("approach", {{"runway", "24R"}, {"type", "ILS"}})});
    QCOMPARE(charts.lookingAt(), std::optional(ChartsModel::Approach{"24R", "ILS"}));
    // The approach under the mouse goes before the staged one. When the mouse leaves, the preview
    // returns to the staged 24R and not to nothing.
    f.dock->setHoverApproach(DockInfo::Approach{"25L", "RNAV", "RNAV 25L"});
    QCOMPARE(charts.lookingAt(), std::optional(ChartsModel::Approach{"25L", "RNAV"}));
    f.dock->setHoverApproach(std::nullopt);
    QCOMPARE(charts.lookingAt(), std::optional(ChartsModel::Approach{"24R", "ILS"}));
    f.dock->takeDown();
    QCOMPARE(charts.lookingAt(), std::nullopt);
    // A dock taken down shows nothing any more, and its destruction clears nothing.
    charts.setLookingAt(ChartsModel::Approach{"7", "VOR"});
    // By now the charts may be used by somebody else, for which the VOR approach stands. Neither a
    // late hover nor the destructor may change it, because takeDown() has already ended this
    // dock's part.
    f.dock->setHoverApproach(DockInfo::Approach{"25L", "RNAV", ""});
    f.dock.reset();
    QCOMPARE(charts.lookingAt(), std::optional(ChartsModel::Approach{"7", "VOR"}));
}

// ---- Typed line -------------------------------------------------------------------------------

void TestDockModel::typedLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("parseCommand"); // empty: no answer
    QTest::addColumn<QString>("parseVoice");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("typedAfter");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("stagedAfter");

    // The two staged moves in the form in which they are sent, with the callsign, so that the rows
    // can put the whole message together from them.
    const QString alt = R"({"callsign":"AAL1960","feet":7000,"kind":"altitude"})";
    const QString spd = R"({"callsign":"AAL1960","kind":"speed","knots":210})";
    QTest::newRow("parsed: staged and typed go in one command, in order")
        << "l180" << parsed({move("heading", {{"degrees", 180}, {"callsign", "AAL1960"}})}) << ""
        << QStringList{"[" + alt + "," + spd + R"(,{"callsign":"AAL1960","degrees":180,"kind":"heading"}])"} << "" << "<none>" << 0;
    // The typed move is staged into the list before it is sent, and so follows the group rule:
    // 7,000 goes out of the list, the speed moves to the front and 5,000 ends it.
    QTest::newRow("a typed altitude replaces the staged one")
        << "a50" << parsed({move("altitude", {{"feet", 5000}})}) << ""
        << QStringList{"[" + spd + R"(,{"callsign":"AAL1960","feet":5000,"kind":"altitude"}])"} << "" << "<none>" << 0;
    // The speech reader comes second, after the parser has failed. What it reads goes out by
    // itself, and the two staged moves wait for their own Transmit.
    QTest::newRow("the speech reader reads it: sent alone, the staged stay")
        << "turn left heading one eight zero" << R"({"ok":false,"error":"F1"})"
        << R"({"ok":true,"commands":[{"kind":"heading","degrees":180,"callsign":"AAL1960"}]})"
        << QStringList{R"([{"callsign":"AAL1960","degrees":180,"kind":"heading"}])"} << "" << "<none>" << 2;
    // One word looks like a shorthand command, so the parser's message helps more; with two words
    // the next row expects the speech reader's. The staged moves survive a line that can't be
    // read.
    QTest::newRow("both fail, one word: the parser's text")
        << "l1800" << R"({"ok":false,"error":"F1"})" << R"({"ok":false,"error":"F2"})" << QStringList{} << "l1800" << "F1" << 2;
    QTest::newRow("both fail, two words: the speech reader's text")
        << "l1800 a50x" << R"({"ok":false,"error":"F1"})" << R"({"ok":false,"error":"F2"})" << QStringList{} << "l1800 a50x" << "F2" << 2;
    QTest::newRow("both silent: the fallback text") << "zz" << "" << "" << QStringList{} << "zz" << "Couldn't read that." << 2;
}

void TestDockModel::typedLine()
{
    QFETCH(QString, line);
    QFETCH(QString, parseCommand);
    QFETCH(QString, parseVoice);
    QFETCH(QStringList, sent);
    QFETCH(QString, typedAfter);
    QFETCH(QString, error);
    QFETCH(int, stagedAfter);
    Fixture f;
    // An empty column leaves the call without a scripted answer, which is how the row with a
    // silent core is made.
    if (!parseCommand.isEmpty())
        f.env.core.answer(CoreCall::parseCommand, parseCommand);
    if (!parseVoice.isEmpty())
        f.env.core.answer(CoreCall::parseVoice, parseVoice);
    f.dock->toggleTab(DockModel::Tab::alt);
    f.dock->stageMove({move("altitude", {{"feet", 7000}}), move("speed", {{"knots", 210}})});
    // The blanks and the tab around the line must be gone before the core sees it, which the check
    // on the argument below proves. A refused line stays in the input as it was typed, so it is
    // trimmed here before comparing.
    f.enter(QStringLiteral("  ") + line + QStringLiteral("\t"));
    QCOMPARE(f.commands(), sent);
    QCOMPARE(f.input.typed().trimmed(), typedAfter);
    QCOMPARE(f.error(), error);
    QCOMPARE(f.staged().size(), stagedAfter);
    // The whole line goes to the parser, no callsign added.
    QCOMPARE(seat::arg(f.env.core, CoreCall::parseCommand, 0, 0), line);
    QCOMPARE(seat::arg(f.env.core, CoreCall::parseCommand, 0, 1), QStringLiteral("AAL1960"));
}

void TestDockModel::coordinationLine_data()
{
    QTest::addColumn<QString>("lineKind");
    QTest::addColumn<QString>("typedAfter");
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("coordinates");
    QTest::newRow("a release request, no message: the line empties")
        << R"({"kind":"release"})" << "" << false << 1;
    QTest::newRow("a landline call that can't go: its message, the line stays")
        << R"({"kind":"landline"})" << "tell coast descend" << true << 0;
}

void TestDockModel::coordinationLine()
{
    QFETCH(QString, lineKind);
    QFETCH(QString, typedAfter);
    QFETCH(bool, error);
    QFETCH(int, coordinates);
    Fixture f;
    // The text typed is the same in both rows. What the core says about the kind of line decides
    // which road it takes, not the words.
    f.env.core.answer(CoreCall::lineKind, lineKind);
    f.dock->stageMove({move("speed", {{"knots", 210}})});
    f.enter(QStringLiteral("tell coast descend"));
    QCOMPARE(f.input.typed(), typedAfter);
    QCOMPARE(f.dock->error().has_value(), error);
    QCOMPARE(seat::coordinates(f.env.core).size(), coordinates);
    if (coordinates)
        QCOMPARE(seat::coordinates(f.env.core).first(), (QJsonObject{{"requestRelease", "AAL1960"}}));
    // A coordination is between controllers and not to the aircraft. So the staged speed is not
    // sent along with it, and the line never reaches the command parser.
    QCOMPARE(f.staged().size(), 1);
    QVERIFY(f.commands().isEmpty());
    QCOMPARE(f.env.core.count(CoreCall::parseCommand), 0);
}

void TestDockModel::doubleReturnSendsOnce()
{
    Fixture f;
    f.env.core.neverAnswer(CoreCall::parseCommand);
    f.input.setTyped(QStringLiteral("l180"));
    f.dock->submitLine();
    settle();
    // The first Return is still being read. A second one with the same line must not start another
    // reading, and blanks around the text do not make it a different line.
    f.dock->submitLine();
    f.input.setTyped(QStringLiteral(" l180 "));
    f.dock->submitLine();
    settle();
    QCOMPARE(f.env.core.count(CoreCall::lineKind), 1);
    QCOMPARE(f.env.core.release(CoreCall::parseCommand, parsed({move("heading", {{"degrees", 180}})})), 1);
    settle();
    QCOMPARE(f.commands(), QStringList{R"([{"callsign":"AAL1960","degrees":180,"kind":"heading"}])"});
    // The input holds " l180 " at this point, not the text that was submitted. It is emptied all
    // the same, so the comparison ignores the blanks here too.
    QCOMPARE(f.input.typed(), QString());
}

void TestDockModel::silentCoreReturnWorksAgain()
{
    Fixture f;
    f.env.core.neverAnswer(CoreCall::lineKind);
    f.input.setTyped(QStringLiteral("l180"));
    f.dock->submitLine();
    f.dock->submitLine();
    // The second Return was swallowed, as the first reading is not yet over its time. Without a
    // limit, a core that stays silent would block this line for good.
    QCOMPARE(f.env.core.count(CoreCall::lineKind), 1);
    f.env.clock.advance(std::chrono::milliseconds(qint64(LineReadings::limitSec * 1000)));
    // Scripted so that the next step could succeed. The zero calls counted below then show that
    // the old reading stopped by itself and not for lack of an answer.
    f.env.core.answer(CoreCall::parseCommand, parsed({move("heading", {{"degrees", 180}})}));
    // The given-up reading's late answer sends nothing and says so; the line stays.
    f.env.core.release(CoreCall::lineKind, QStringLiteral(R"({"kind":"instruction"})"));
    settle();
    QCOMPARE(f.env.core.count(CoreCall::parseCommand), 0);
    QCOMPARE(f.dock->readingCount(), 0);
    QCOMPARE(f.dock->error(), std::optional<QString>(QStringLiteral("Not sent: the line took too long to read. Press Return to send it again.")));
    QCOMPARE(f.input.typed(), QStringLiteral("l180"));
    // Return works again.
    f.env.core.answer(CoreCall::lineKind, QStringLiteral(R"({"kind":"instruction"})"));
    f.dock->submitLine();
    settle();
    QCOMPARE(f.commands(), QStringList{R"([{"callsign":"AAL1960","degrees":180,"kind":"heading"}])"});
}

void TestDockModel::linesNamingAnAircraft_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("ual12");        // UAL12 is: mine, another's, offered, inherited
    QTest::addColumn<QString>("parseCommand"); // the core's reading, for any aircraft asked
    QTest::addColumn<QString>("parseVoice");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("typedAfter");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("stagedAfter"); // of the speed and altitude staged for AAL1960

    const QString f1 = QStringLiteral(R"({"ok":false,"error":"F1"})");
    const QString forUal12 = QStringLiteral(R"({"ok":true,"commands":[{"kind":"heading","degrees":180,"callsign":"UAL12"}]})");
    const QString altUal12 = QStringLiteral(R"({"ok":true,"commands":[{"kind":"altitude","feet":3000,"callsign":"UAL12"}]})");
    // The reading carries a callsign, and it is the dock's own, so this counts as a line for the
    // dock: the staged altitude of 7,000 is replaced and the speed goes along.
    QTest::newRow("own short form: goes to the dock's aircraft with what was staged")
        << "a30" << "mine" << QStringLiteral(R"({"ok":true,"commands":[{"kind":"altitude","feet":3000,"callsign":"AAL1960"}]})") << ""
        << QStringList{R"([{"callsign":"AAL1960","kind":"speed","knots":210},{"callsign":"AAL1960","feet":3000,"kind":"altitude"}])"}
        << "" << "<none>" << 0;
    // The staged moves belong to AAL1960, so they neither join UAL12's message nor leave the list.
    // The altitude typed for UAL12 does not replace the one staged here either.
    QTest::newRow("another aircraft's full line: sent to it alone, the staged stay")
        << "UAL12 a30" << "mine" << altUal12 << "" << QStringList{R"([{"callsign":"UAL12","feet":3000,"kind":"altitude"}])"}
        << "" << "<none>" << 2;
    QTest::newRow("unknown callsign: kept")
        << "XYZ999 a30" << "mine" << QStringLiteral(R"({"ok":true,"commands":[{"kind":"altitude","feet":3000,"callsign":"XYZ999"}]})")
        << "" << QStringList{} << "XYZ999 a30" << "Not sent: there's no XYZ999 on your scope." << 2;
    QTest::newRow("another controller's aircraft: kept")
        << "UAL12 a30" << "another's" << altUal12 << "" << QStringList{} << "UAL12 a30"
        << "Not sent: UAL12 isn't on your frequency." << 2;
    // The aircraft is still NB's, as in the row before, but it is on its way to this seat. The
    // message therefore tells the user what to do first instead of merely refusing.
    QTest::newRow("handed off to the player, not accepted yet: kept")
        << "UAL12 a30" << "offered" << altUal12 << "" << QStringList{} << "UAL12 a30"
        << R"(Not sent: UAL12 is being handed off to you. Accept it first ("UAL12 a").)" << 2;
    QTest::newRow("still worked by the relieved controller: kept")
        << "UAL12 a30" << "inherited" << altUal12 << "" << QStringList{} << "UAL12 a30"
        << R"(Not sent: the controller you relieved still works UAL12. Take it first ("UAL12 take").)" << 2;
    // The aircraft is known only after the speech reader has answered, since the parser failed.
    // The same check of who works it follows, as the next row shows.
    QTest::newRow("spoken words naming another of the player's aircraft: sent to it")
        << "united twelve turn left heading one eight zero" << "mine" << f1 << forUal12
        << QStringList{R"([{"callsign":"UAL12","degrees":180,"kind":"heading"}])"} << "" << "<none>" << 2;
    QTest::newRow("spoken words naming another controller's aircraft: kept")
        << "united twelve turn left heading one eight zero" << "another's" << f1 << forUal12 << QStringList{}
        << "united twelve turn left heading one eight zero" << "Not sent: UAL12 isn't on your frequency." << 2;
}

// The whole line goes to the core with the dock's aircraft; a leading callsign the core reads
// makes it that aircraft's line, sent to it as the command line sends it.
void TestDockModel::linesNamingAnAircraft()
{
    QFETCH(QString, line);
    QFETCH(QString, ual12);
    QFETCH(QString, parseCommand);
    QFETCH(QString, parseVoice);
    QFETCH(QStringList, sent);
    QFETCH(QString, typedAfter);
    QFETCH(QString, error);
    QFETCH(int, stagedAfter);
    Fixture f;
    AircraftState other = mine(QStringLiteral("UAL12"));
    // An inherited aircraft still has ME as its owner, and only inheritedBy keeps it from being
    // instructed. For the other two states the owner becomes NB.
    if (ual12 == QStringLiteral("inherited"))
        other.inheritedBy = QStringLiteral("kestrel");
    else if (ual12 != QStringLiteral("mine"))
        other.ownerSectorId = QStringLiteral("NB");
    if (ual12 == QStringLiteral("offered")) {
        other.handoffState = QStringLiteral("offered");
        other.handoffTo = QStringLiteral("ME");
    }
    // Replaces the fixture's list before the line is typed, so the check finds UAL12 in the state
    // this row asks for.
    f.session->setAircraft({mine(), other});
    settle();
    f.env.core.answer(CoreCall::parseCommand, parseCommand);
    if (!parseVoice.isEmpty())
        f.env.core.answer(CoreCall::parseVoice, parseVoice);
    f.dock->stageMove({move("altitude", {{"feet", 7000}}), move("speed", {{"knots", 210}})});
    f.enter(line);
    QCOMPARE(f.commands(), sent);
    QCOMPARE(f.input.typed(), typedAfter);
    QCOMPARE(f.error(), error);
    QCOMPARE(f.staged().size(), stagedAfter);
    // No reading may be left over, whichever way the line ended, or the same line could not be
    // entered again.
    QCOMPARE(f.dock->readingCount(), 0);
    // Read first for the dock's aircraft, no callsign added or stripped; a line sent to another
    // aircraft was read again for it.
    QCOMPARE(seat::arg(f.env.core, CoreCall::parseCommand, 0, 0), line);
    QCOMPARE(seat::arg(f.env.core, CoreCall::parseCommand, 0, 1), QStringLiteral("AAL1960"));
    // The second reading happens when the parser itself named another aircraft that the player may
    // instruct. Lines that are refused stop after the first, and the spoken line that is sent
    // counts one parseCommand call, the failed one.
    const bool readAgain = line == QStringLiteral("UAL12 a30") && ual12 == QStringLiteral("mine");
    QCOMPARE(f.env.core.count(CoreCall::parseCommand), readAgain ? 2 : 1);
    if (readAgain) {
        QCOMPARE(seat::arg(f.env.core, CoreCall::parseCommand, 1, 0), line);
        // The text is the same in both calls and only the aircraft asked for differs, so the line
        // is now read with UAL12 as its aircraft.
        QCOMPARE(seat::arg(f.env.core, CoreCall::parseCommand, 1, 1), QStringLiteral("UAL12"));
    }
}

void TestDockModel::commandLineErrorShowsInTheDock()
{
    Fixture f;
    f.env.core.answer(CoreCall::parseVoice, QStringLiteral(R"({"ok":false,"error":"Say again?"})"));
    // A line the command line read before the dock took its place fails afterwards.
    CommandLine *line = CommandLine::of(f.session.get(), &f.input);
    f.input.setTyped(QStringLiteral("blah blah"));
    // Goes through the command line and not through the dock's submitLine(). Both work on the same
    // session and input, and this is how the error finds its way to the dock that is shown.
    line->submit({});
    settle();
    QCOMPARE(f.error(), QStringLiteral("Say again?"));
    QCOMPARE(f.input.typed(), QStringLiteral("blah blah"));
}

} // namespace tst_dockmodel

// Runs without a GUI application, which is enough for a model. The .moc file is included below
// because the test class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_dockmodel::TestDockModel)
#include "tst_dockmodel.moc"
