// The right-click menu of an aircraft: what it offers, what each item sends, and how it
// keeps to the aircraft as it is when the menu opens and when an item is chosen.
#include "scope/ScopeFixture.h"

#include "engine/SeatFixture.h"
#include "radar/ScopeInput.h"
#include "scope/AircraftMenu.h"

#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QWidgetAction>
#include <QtTest>

#include <cmath>

namespace {

// The dock answer used throughout: a hand-off suggestion (never listed), radar contact with
// climb via, a direct with its instruction, a move without one, one approach, climb via.
const QString kDockAnswer = QStringLiteral(R"({
  "spokenCallsign": "American One",
  "moves": [
    {"kind": "handoff", "label": "Hand off to SAN Dep", "item": {"kind": "handoff", "to": "next"}},
    {"kind": "radarContact", "label": "Radar contact", "why": "new & checked in", "climbVia": true},
    {"kind": "direct", "label": "Direct R&D", "item": {"kind": "direct", "fix": "RND"}},
    {"kind": "speed", "label": "No item"}
  ],
  "approaches": [{"runway": "24R", "type": "ILS", "label": "ILS 24R"}],
  "canClimbVia": true
})");

// What the menu's title line shows for plane() as it starts out: callsign, type, origin and
// destination. layout() compares it in brackets. The arriving and cleared rows spell out their own
// title, because those kinds change the destination to KLAX.
const QString kTitle = QStringLiteral("AAL1 \u00b7 B738 \u00b7 KLAX \u2192 KLAS");

// The situations the tests put AAL1 in, seen from a player holding sector ME with NB as the
// neighbour. plane() turns a value into an aircraft, and the data tables carry the value so that
// each row gets a fresh one.
enum class Kind { another, offeredToMe, offeredByMe, accepted, inherited, mine, nobodyNext, arriving, cleared, taxiing, held, pushHeld, parked };

// Starts from an aircraft that ME owns, airborne and with NB next, then changes just the fields
// that make the kind. A test can call it again for the same kind and alter one field, as
// staleChoiceSendsNothing() does to play a change in the world.
AircraftState plane(Kind kind)
{
    AircraftState a = aircraftNamed(QStringLiteral("AAL1"));
    a.type = QStringLiteral("B738");
    a.origin = QStringLiteral("KLAX");
    a.destination = QStringLiteral("KLAS");
    // 5,400 ft rounds to 5,000, and four levels below that is under the 2,000 ft floor, so the
    // Altitude submenu runs from 2,000 to 10,000. instructionPart() has those bounds written in,
    // so the two must change together.
    a.altFt = 5400;
    // Off the multiples of 5 on purpose of the turn rows: with no map, 20 degrees left is 67.4 and
    // becomes 65, and 20 degrees right is 107.4 and becomes 105. The expected commands depend on
    // these numbers.
    a.hdgDeg = 87.4;
    a.ownerSectorId = QStringLiteral("ME");
    a.nextSectorId = QStringLiteral("NB");
    switch (kind) {
    case Kind::another:
        a.ownerSectorId = QStringLiteral("NB");
        a.nextSectorId.clear();
        break;
    case Kind::offeredToMe:
        a.ownerSectorId = QStringLiteral("NB");
        a.handoffState = QStringLiteral("offered");
        a.handoffTo = QStringLiteral("ME");
        break;
    // The aircraft still belongs to ME while the offer stands, so the instructions stay in the
    // menu. The hand-off item is then shown disabled, with Recall Handoff after it.
    case Kind::offeredByMe:
        a.handoffState = QStringLiteral("offered");
        a.handoffTo = QStringLiteral("NB");
        break;
    // Also still ME's aircraft: the neighbour has agreed, and what remains is to send it over. The
    // hand-off item then reads "Contact SAN Dep" and words the same hand-off instruction.
    case Kind::accepted:
        a.handoffState = QStringLiteral("accepted");
        a.handoffTo = QStringLiteral("NB");
        break;
    // The owner sector stays ME, yet a non-empty inheritedBy is enough to hold back the
    // instructions: the menu offers Take This One instead, and hovering does not ask for a dock
    // answer.
    case Kind::inherited:
        a.inheritedBy = QStringLiteral("kestrel");
        break;
    case Kind::mine:
        break;
    case Kind::nobodyNext:
        a.nextSectorId.clear();
        break;
    case Kind::arriving:
        a.destination = QStringLiteral("KLAX"); // ME's airfield; checked in below
        break;
    // An arrival that also has an approach runway. That field is what adds ", approach clearance
    // cancelled" to the altitude and vector items; arriving differs from this kind by that field
    // alone.
    case Kind::cleared:
        a.destination = QStringLiteral("KLAX");
        a.approachRunway = QStringLiteral("24R");
        break;
    // The two differ only in stopReason: empty gives Hold Position, "holding" gives Continue Taxi.
    // The phase decides the wording of going on, since pushHeld has the same stopReason and gets
    // Continue Push Back.
    case Kind::taxiing:
    case Kind::held:
        a.altFt = 100;
        a.phase = QStringLiteral("taxi");
        a.stopReason = kind == Kind::held ? QStringLiteral("holding") : QString();
        break;
    case Kind::pushHeld:
        a.altFt = 100;
        a.phase = QStringLiteral("pushback");
        a.stopReason = QStringLiteral("holding");
        break;
    case Kind::parked:
        a.altFt = 100;
        a.phase = QStringLiteral("parked");
        break;
    }
    return a;
}

// One line per item: "-" for a divider, "[text]" for the title line, "Sub>item" inside a
// submenu, " (off)" for a disabled item.
QStringList describe(const QMenu &menu, const QString &prefix = {})
{
    // Walks the actions in menu order and descends into submenus, so one flat list can be compared
    // in a single step. A submenu adds no line of its own, just those of its items under its
    // prefix; an empty submenu therefore leaves no line.
    QStringList out;
    // Separators and the label lines are picked out before the plain items, which are told by
    // their text. A widget action here must have a QLabel as its default widget, because its text
    // is read straight from the cast.
    for (QAction *a : menu.actions()) {
        if (a->isSeparator())
            out << prefix + QStringLiteral("-");
        else if (auto *line = qobject_cast<QWidgetAction *>(a))
            out << prefix + QLatin1Char('[') + qobject_cast<QLabel *>(line->defaultWidget())->text() + QLatin1Char(']');
        else if (a->menu())
            out += describe(*a->menu(), prefix + a->text() + QLatin1Char('>'));
        else
            out << prefix + a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
    return out;
}

// Looks an item up by the path describe() prints, without the " (off)" mark. Texts must match the
// action exactly, with an ampersand doubled as in "Direct R&&D". The first match wins, and a
// disabled item is found as well.
QAction *find(const QMenu &menu, const QString &path)
{
    for (QAction *a : menu.actions()) {
        if (a->menu() && path.startsWith(a->text() + QLatin1Char('>')))
            return find(*a->menu(), path.mid(a->text().size() + 1));
        if (!a->isSeparator() && !a->menu() && a->text() == path)
            return a;
    }
    // Reached when no item has this path. Callers check the pointer before they use it, and
    // several print the whole menu then, so that a changed label is easy to see.
    return nullptr;
}

// The instruction part of a menu for an aircraft at 5,400 ft, not en route.
// It opens with the line an item sends, the callsign alone until one is pointed at.
QStringList instructionPart(const QString &spoken, const QStringList &moves, const QString &handOff, const QStringList &tail,
                            const QString &cancels = {})
{
    // Builds the expected lines from the parts that vary: the name in the opening line, the
    // suggested moves, the hand-off item, and a tail for climb via or the approaches. `cancels` is
    // the ending that altitudes, turns and present heading get once an approach clearance is at
    // stake.
    QStringList out{QStringLiteral("[") + spoken + QStringLiteral(", \u2026]")};
    // The divider belongs to the group: with no moves there is neither a divider nor an item, so
    // two dividers never meet here. The hand-off group below follows the same rule.
    if (!moves.isEmpty())
        out << QStringLiteral("-") << moves;
    // An empty hand-off: nobody is named to take it, so no item.
    if (!handOff.isEmpty())
        out << QStringLiteral("-") << handOff;
    // In these rows the hand-off item is disabled just when ME's own offer is pending, which is
    // also when it can be recalled. The ending of the text therefore decides whether the recall
    // line is expected.
    if (handOff.endsWith(QStringLiteral(" (off)")))
        out << QStringLiteral("Recall Handoff");
    // This divider is expected whatever came before it. The name then stands in for whether the
    // dock answered: the bare callsign AAL1 means no answer, so a single disabled line replaces
    // the nine levels.
    out << QStringLiteral("-");
    // Without the engine's answer nobody has said which levels this seat can give.
    if (spoken == QStringLiteral("AAL1"))
        out << QStringLiteral("Altitude>No levels to give (off)");
    else
        for (int feet = 2000; feet <= 10000; feet += 1000)
            out << QStringLiteral("Altitude>") + QLocale().toString(feet) + cancels;
    // Speeds do not get the `cancels` ending: a speed leaves an approach clearance alone, as
    // Resume Own Navigation does below, while altitudes and vectors take the aircraft off it.
    for (const char *speed : {"160", "180", "190", "210", "230", "250", "280"})
        out << QStringLiteral("Speed>%1 kt").arg(QLatin1String(speed));
    out << QStringLiteral("Speed>Own Speed") << QStringLiteral("Heading>Left 20\u00b0") + cancels
        << QStringLiteral("Heading>Right 20\u00b0") + cancels << QStringLiteral("Heading>Fly Present Heading") + cancels
        << QStringLiteral("Heading>Resume Own Navigation");
    return out + tail;
}

// The moves of kDockAnswer as menu texts. The hand-off suggestion is missing because it is not
// listed, a `why` follows its label after a dash, and each "&" is doubled because Qt would
// otherwise take a single one as the mark of a shortcut key.
const QStringList kMoves{QStringLiteral("Radar contact \u2014 new && checked in"), QStringLiteral("Direct R&&D"),
                         QStringLiteral("No item")};

// The scope over the small airspace of the seat fixture, holding "ME" in the app, with the
// aircraft drawn 100 pt apart on one row.
struct MenuFixture : ScopeFixture
{
    // Puts the session in the state the tests start from: ME held, the clock at 100 and the relief
    // ended at 0. A test starts a relief by moving its end to 500, past the clock, and ends it by
    // setting 0 again.
    MenuFixture()
    {
        // The pointer stays off the window: a panel shown under it would take it off the radar.
        QCursor::setPos(5000, 5000);
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, QStringLiteral("ME"));
        session->setWorldTimeSec(100);
        session->setReliefUntilSec(0);
    }
    // Shows the screen with the given aircraft and places their hit boxes itself, so aircraft i is
    // found at at(i) and a test can point at it without working out where the map would draw it.
    // The returned screen is owned by the fixture and lives until `screen` is reset or replaced.
    ScopeScreen &open(const QList<AircraftState> &aircraft)
    {
        session->setAircraft(aircraft);
        ScopeScreen &s = make(QSize(800, 600));
        QList<HitBox::Hit> hits;
        for (qsizetype i = 0; i < aircraft.size(); ++i)
            hits.append({aircraft[i].id, at(i)});
        s.setHits(hits);
        return s;
    }
    // Index 0 is at (100, 100), index 1 at (200, 100). The spacing leaves empty radar between two
    // aircraft: 5 pt off the centre still counts as on it, 30 pt to the side does not.
    static QPointF at(qsizetype i) { return QPointF(100 + 100 * i, 100); }
    // The menu a right click on the one aircraft lays out once its dock answer is in.
    std::unique_ptr<QMenu> menuOver(const AircraftState &aircraft)
    {
        // The order matters: the hover is what asks for the dock answer, and settling lets it
        // arrive before the menu is laid out. Any scripted answer and the check-ins must be set
        // before this call. With an answer held back, the menu is laid out without it.
        open({aircraft}).hoverChanged(at(0));
        settle();
        return layOut();
    }
    // The menu as a right click lays it out now.
    std::unique_ptr<QMenu> layOut()
    {
        // Fills a menu without popping it up, so the test keeps control and can look at items,
        // hover them or trigger them. The caller owns the result. Null means the screen had
        // nothing to offer, as over empty radar.
        auto menu = std::make_unique<QMenu>();
        if (!screen->fillContextMenu(*menu))
            return nullptr;
        return menu;
    }
    // The JSON text of the instruction commands sent so far, leaving out the first half of each
    // pair. Accepting, rejecting, taking and recalling do not show up here; those are read through
    // seat::coordinates().
    QStringList commands() const
    {
        QStringList out;
        for (const auto &c : seat::commands(env.core))
            out << c.second;
        return out;
    }
};

} // namespace

// Lets Kind travel through the test data tables, which store their columns as Qt meta types. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestAircraftMenu : public QObject
{
    Q_OBJECT

private slots:
    // Level texts such as "7,000" are formatted with the default locale. Fixing it before the
    // first test keeps the expected texts the same on a machine that groups digits in another way.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void altitudeChoices_data();
    void altitudeChoices();
    void altitudesKeepToTheEnginesBand();
    void altitudesWaitForTheEnginesBand();
    void worksEnroute_data();
    void worksEnroute();
    void turnedHeading_data();
    void turnedHeading();

    void layout_data();
    void layout();
    void instructionsSent_data();
    void instructionsSent();
    void pointedItemShowsItsLine_data();
    void pointedItemShowsItsLine();
    void groundItemSent_data();
    void groundItemSent();
    void coordinationSent_data();
    void coordinationSent();
    void staleChoiceSendsNothing_data();
    void staleChoiceSendsNothing();
    void laidOutFromTheAircraftAtTheClick();
    void itemsSurviveThePointerLeaving();

    void hoverAsksOnlyForInstructableAircraft_data();
    void hoverAsksOnlyForInstructableAircraft();
    void refreshAsksWithTheMenusArguments();
    void lateRefreshIsDropped_data();
    void lateRefreshIsDropped();
    void unusableAnswerKeepsTheMenu_data();
    void unusableAnswerKeepsTheMenu();
    void answerAfterTheScreenIsGoneIsDropped();
    void leavingClearsTheMenu();
};

// ---- Rules ------------------------------------------------------------------------------------

void TestAircraftMenu::altitudeChoices_data()
{
    // `first` is the lowest of nine levels, 1,000 ft apart. The rows come to this: take the
    // assigned altitude if there is one, else the present one, round to thousands, go down 4,000,
    // cap, then raise to 2,000. For 11,000 assigned that is 7,000; 24,600 ft rounds to 25,000,
    // gives 21,000 and is capped at 17,000.
    QTest::addColumn<double>("altFt");
    QTest::addColumn<double>("assignedAltFt");
    QTest::addColumn<bool>("enroute");
    QTest::addColumn<qint64>("first");

    QTest::newRow("5,400 ft, nothing assigned: the floor") << 5400.0 << 0.0 << false << qint64(2000);
    QTest::newRow("assigned 11,000 while at 10,200") << 10200.0 << 11000.0 << false << qint64(7000);
    QTest::newRow("24,600 ft: the seat's cap") << 24600.0 << 0.0 << false << qint64(17000);
    // En route the cap on the first level is 33,000 instead of 17,000. 35,000 less 4,000 is 31,000
    // and passes; 41,000 less 4,000 is 37,000 and comes down to 33,000, so the highest level
    // offered is 41,000.
    QTest::newRow("en route at 35,000") << 35000.0 << 0.0 << true << qint64(31000);
    QTest::newRow("en route, assigned 41,000: capped") << 36000.0 << 41000.0 << true << qint64(33000);
    // The cap comes first: a low cap still gives way to the 2,000 ft floor.
    QTest::newRow("on the ground") << 0.0 << 0.0 << false << qint64(2000);
    QTest::newRow("halves round away from zero") << 6500.0 << 0.0 << false << qint64(3000);
    QTest::newRow("assigned feet are cut, then rounded") << 9000.0 << 8499.9 << false << qint64(4000);
    // Values no integer can hold, and not-a-number, must still give a usable list: huge ones end
    // at the cap, and not-a-number ends at the floor. Converting such a double straight to an
    // integer is undefined in C++, so the limits have to act before that.
    QTest::newRow("altitude past any integer, en route") << 1e300 << 0.0 << true << qint64(33000);
    QTest::newRow("assigned past any integer, en route") << 30000.0 << 1e300 << true << qint64(33000);
    QTest::newRow("altitude not a number") << std::nan("") << 0.0 << false << qint64(2000);
}

void TestAircraftMenu::altitudeChoices()
{
    QFETCH(double, altFt);
    QFETCH(double, assignedAltFt);
    QFETCH(bool, enroute);
    QFETCH(qint64, first);
    AircraftState a;
    a.altFt = altFt;
    a.assignedAltFt = assignedAltFt;
    // Rebuilds the whole list from its first level, so the count of nine and the even steps are
    // checked in every row along with the start.
    QList<qint64> expected;
    for (int i = 0; i < 9; ++i)
        expected << first + i * 1000;
    QCOMPARE(AircraftMenu::altitudeChoices(a, enroute), expected);
}

// A right click offers what the dock offers: once the engine's band is in, no level outside it.
void TestAircraftMenu::altitudesKeepToTheEnginesBand()
{
    MenuFixture f;
    f.env.core.answer(CoreCall::dock, QStringLiteral(R"({"levels":{"lowFt":100,"highFt":13000}})"));
    AircraftState a = plane(Kind::mine);
    a.altFt = 12400;
    a.assignedAltFt = 13000;
    // Shows that the band matters here: without it, 13,000 assigned gives 9,000 to 17,000, which
    // goes past the 13,000 ft the engine allows.
    QCOMPARE(AircraftMenu::altitudeChoices(a, false).last(), 17000);
    const auto menu = f.menuOver(a);
    QVERIFY(menu);
    QStringList offered;
    for (const QString &item : describe(*menu))
        if (item.startsWith(QStringLiteral("Altitude>")))
            offered << item.mid(9);
    // Still nine levels: the window slides down until its top meets the band, giving 5,000 to
    // 13,000. Merely dropping the levels above the band would have left five, from 9,000 up.
    QCOMPARE(offered.size(), 9);
    QCOMPARE(offered.first(), QStringLiteral("5,000"));
    QCOMPARE(offered.last(), QStringLiteral("13,000"));
}

// Right-clicked before the engine's answer is in: no level is offered until the band arrives,
// then only those inside it.
void TestAircraftMenu::altitudesWaitForTheEnginesBand()
{
    MenuFixture f;
    // The core holds the dock requests, so the menu is laid out with no band known and the test
    // decides when the answer comes.
    f.env.core.neverAnswer(CoreCall::dock);
    AircraftState a = plane(Kind::mine);
    a.altFt = 12400;
    a.assignedAltFt = 13000;
    const auto menu = f.menuOver(a);
    QVERIFY(menu);
    // Reads the Altitude items afresh on each call from the one menu object. The second reading
    // below thus shows that a menu already laid out is filled in place when the band arrives. The
    // 9 cut off is the length of "Altitude>".
    const auto altitudes = [&menu] {
        QStringList out;
        for (const QString &item : describe(*menu))
            if (item.startsWith(QStringLiteral("Altitude>")))
                out << item.mid(9);
        return out;
    };
    // One disabled line while the request is still out. It differs from "No levels to give", which
    // layout() expects once the wait is over and no band came.
    QCOMPARE(altitudes(), QStringList{QStringLiteral("Asking for the levels\u2026 (off)")});
    QVERIFY(f.env.core.releaseNewest(CoreCall::dock, QStringLiteral(R"({"levels":{"lowFt":100,"highFt":13000}})")));
    settle();
    const QStringList offered = altitudes();
    QCOMPARE(offered.size(), 9);
    QCOMPARE(offered.first(), QStringLiteral("5,000"));
    QCOMPARE(offered.last(), QStringLiteral("13,000"));
}

void TestAircraftMenu::worksEnroute_data()
{
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QString>("enrouteSector");
    QTest::addColumn<bool>("enroute");

    // The rule looks at the kinds of all sectors held, so one en route sector among several is
    // enough, whichever place it has. A held id that is not in the sector list counts as not en
    // route.
    QTest::newRow("my sector is en route") << QStringList{"ME"} << "ME" << true;
    QTest::newRow("a neighbour is en route") << QStringList{"ME"} << "NB" << false;
    QTest::newRow("the second of mine") << QStringList{"ME", "NB"} << "NB" << true;
    QTest::newRow("a sector the list lacks") << QStringList{"XX"} << "ME" << false;
}

void TestAircraftMenu::worksEnroute()
{
    QFETCH(QStringList, mine);
    QFETCH(QString, enrouteSector);
    QFETCH(bool, enroute);
    MenuFixture f;
    // Edits a copy of the fixture's sectors and sets it back, so the named sector alone becomes en
    // route and the rest keep the kind the fixture gave them.
    QList<SectorInfo> sectors = f.session->sectors();
    for (SectorInfo &s : sectors)
        if (s.id == enrouteSector)
            s.kind = QStringLiteral("enroute");
    f.session->setSectors(sectors);
    f.session->setMySectorIds(mine);
    QCOMPARE(AircraftMenu::worksEnroute(*f.session), enroute);
}

void TestAircraftMenu::turnedHeading_data()
{
    QTest::addColumn<double>("trueHeading");
    QTest::addColumn<bool>("map");
    QTest::addColumn<int>("turn");
    QTest::addColumn<qint64>("heading");

    // A map without airports reads a variation of 12 everywhere.
    QTest::newRow("87.4 left") << 87.4 << true << -20 << qint64(55);
    QTest::newRow("87.4 right") << 87.4 << true << 20 << qint64(95);
    QTest::newRow("10 left, across north") << 10.0 << true << -20 << qint64(340);
    QTest::newRow("10 right") << 10.0 << true << 20 << qint64(20);
    // The rows around north: 31.5 ends at 359.5, 29.5 at 357.5 and 34.4 at 2.4, and all three read
    // 360, as north is never written 0. At 34.5 the result is 2.5, where the half rounds up and
    // gives 5.
    QTest::newRow("31.5 left: north is 360") << 31.5 << true << -20 << qint64(360);
    QTest::newRow("29.5 left: 360") << 29.5 << true << -20 << qint64(360);
    QTest::newRow("34.4 left: 360") << 34.4 << true << -20 << qint64(360);
    QTest::newRow("34.5 left: 5") << 34.5 << true << -20 << qint64(5);
    QTest::newRow("no map: from the true heading") << 87.4 << false << -20 << qint64(65);
    QTest::newRow("no map, 358 right") << 358.0 << false << 20 << qint64(20);
    // The heading column is not compared in this row, since the remainder of so large a number
    // says nothing useful. The row checks that the result still is a heading in range.
    QTest::newRow("heading past any integer") << 1e300 << false << 20 << qint64(20);
}

void TestAircraftMenu::turnedHeading()
{
    QFETCH(double, trueHeading);
    QFETCH(bool, map);
    QFETCH(int, turn);
    QFETCH(qint64, heading);
    AircraftState a;
    a.hdgDeg = trueHeading;
    // A map without airports, which supplies the variation of 12 the rows count on. Passing no map
    // at all is the other case, where the turn starts from the true heading.
    const MapGeometry geometry;
    const std::optional<qint64> got = AircraftMenu::turnedHeading(a, map ? &geometry : nullptr, turn);
    QVERIFY(got);
    // Holds in every row, the huge heading included: a multiple of 5 from 5 to 360, never 0.
    QVERIFY(*got >= 5 && *got <= 360 && *got % 5 == 0);
    if (trueHeading < 1e6)
        QCOMPARE(*got, heading);
}

// ---- The menu ---------------------------------------------------------------------------------

void TestAircraftMenu::layout_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("dock");
    QTest::addColumn<QStringList>("expected");

    const QString title = QStringLiteral("[") + kTitle + QStringLiteral("]");
    // Select is there for whoever owns the aircraft. What follows it depends on the kind, so
    // another sector's aircraft shows these two lines and nothing more, even though a dock answer
    // is scripted.
    const QStringList head{title, QStringLiteral("Select")};
    QTest::newRow("another sector's: title and Select") << Kind::another << kDockAnswer << head;
    QTest::newRow("offered to me: the answers")
        << Kind::offeredToMe << kDockAnswer << head + QStringList{"-", "Accept Handoff", "Reject Handoff"};
    QTest::newRow("still finished by the relieved controller")
        << Kind::inherited << kDockAnswer << head + QStringList{"-", "Take This One"};
    QTest::newRow("offered by me: moves, disabled hand-off, recall, climb via")
        << Kind::offeredByMe << kDockAnswer
        << head + instructionPart(QStringLiteral("American One"), kMoves, QStringLiteral("Handoff Offered to SAN Dep (off)"), {"Climb Via SID"});
    // The dock answer says canClimbVia, yet an arrival must not be offered it: the approaches and
    // Descend Via take that place. The destination KLAX is what makes the aircraft an arrival for
    // ME.
    QTest::newRow("arriving: approaches and Descend Via, never Climb Via SID")
        << Kind::arriving << kDockAnswer
        << QStringList{QStringLiteral("[AAL1 \u00b7 B738 \u00b7 KLAX \u2192 KLAX]"), QStringLiteral("Select")}
            + instructionPart(QStringLiteral("American One"), kMoves, QStringLiteral("Hand Off to SAN Dep"), {"Approach>ILS 24R", "Approach>Descend Via"});
    // An altitude or a vector takes a cleared arrival off its approach: its items say so, as
    // the line sent does.
    QTest::newRow("cleared for the approach: altitudes and vectors cancel it")
        << Kind::cleared << kDockAnswer
        << QStringList{QStringLiteral("[AAL1 \u00b7 B738 \u00b7 KLAX \u2192 KLAX]"), QStringLiteral("Select")}
            + instructionPart(QStringLiteral("American One"), kMoves, QStringLiteral("Hand Off to SAN Dep"), {"Approach>ILS 24R", "Approach>Descend Via"},
                              QStringLiteral(", approach clearance cancelled"));
    // On the ground: holding and going on, never an altitude, a speed or a heading.
    const QStringList ground = head + QStringList{QStringLiteral("[American One, \u2026]"), "-"} + kMoves
        + QStringList{"-", QStringLiteral("Hand Off to SAN Dep"), "-"};
    QTest::newRow("taxiing: hold position") << Kind::taxiing << kDockAnswer << ground + QStringList{"Hold Position"};
    QTest::newRow("held taxiing: continue taxi") << Kind::held << kDockAnswer << ground + QStringList{"Continue Taxi"};
    QTest::newRow("held push: continue push back") << Kind::pushHeld << kDockAnswer << ground + QStringList{"Continue Push Back"};
    // The same lines as the other ground rows without a hold item, so the list ends with the
    // divider that would have stood before it.
    QTest::newRow("parked: nothing to hold") << Kind::parked << kDockAnswer << ground;
    // With no answer scripted the line falls back to the callsign for the spoken name. The
    // hand-off item stays, because the next sector comes from the aircraft and not from the dock.
    QTest::newRow("no dock answer: no moves, no climb via")
        << Kind::mine << QString() << head + instructionPart(QStringLiteral("AAL1"), {}, QStringLiteral("Hand Off to SAN Dep"), {});
    QTest::newRow("nobody named next: no hand-off item")
        << Kind::nobodyNext << QString() << head + instructionPart(QStringLiteral("AAL1"), {}, QString(), {});
}

void TestAircraftMenu::layout()
{
    QFETCH(Kind, kind);
    QFETCH(QString, dock);
    QFETCH(QStringList, expected);
    MenuFixture f;
    if (!dock.isEmpty())
        f.env.core.answer(CoreCall::dock, dock);
    // Set before the hover, since the dock request is built from the state at that moment. Without
    // the check-in an arrival would not be one that waits for its instructions.
    f.session->setCheckedIn({QStringLiteral("AAL1")});
    const auto menu = f.menuOver(plane(kind));
    QVERIFY(menu);
    settle(); // what the open menu still waits for
    QCOMPARE(describe(*menu), expected);
}

// The line shown for a pointed item is the core's wording of that item's instructions, the one
// the dock shows for them staged; an item that sends nothing shows the callsign alone again.
void TestAircraftMenu::pointedItemShowsItsLine_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("staged"); // the instructions the core is asked to word

    // The instruction is the same as for a first offer; just the label changes to "Contact" once
    // the neighbour has accepted.
    QTest::newRow("accepted hand-off: the frequency change")
        << Kind::accepted << QStringLiteral("Contact SAN Dep") << QStringLiteral(R"([{"kind":"handoff","to":"next"}])");
    QTest::newRow("altitude") << Kind::cleared << QStringLiteral("Altitude>7,000, approach clearance cancelled")
                              << QStringLiteral(R"([{"feet":7000,"kind":"altitude"}])");
    // The label names a turn of 20 degrees, but the instruction carries the heading it leads to:
    // 87.4 less 20 is 67.4, rounded to 65. The staged form has no callsign; that is added in the
    // command that gets sent.
    QTest::newRow("turn: the heading it will be") << Kind::cleared << QStringLiteral("Heading>Left 20\u00b0, approach clearance cancelled")
                                                  << QStringLiteral(R"([{"degrees":65,"kind":"heading","turn":"left"}])");
    QTest::newRow("approach") << Kind::cleared << QStringLiteral("Approach>ILS 24R")
                              << QStringLiteral(R"([{"kind":"approach","runway":"24R","type":"ILS"}])");
    // One item can stand for two instructions: climbVia in the suggested move adds a second one
    // after the radar contact, and both are worded in one line.
    QTest::newRow("suggested move: radar contact and climb via")
        << Kind::cleared << QStringLiteral("Radar contact \u2014 new && checked in")
        << QStringLiteral(R"([{"kind":"radarContact"},{"kind":"climbVia"}])");
}

void TestAircraftMenu::pointedItemShowsItsLine()
{
    QFETCH(Kind, kind);
    QFETCH(QString, item);
    QFETCH(QString, staged);
    MenuFixture f;
    f.env.core.answer(CoreCall::dock, kDockAnswer);
    f.session->setCheckedIn({QStringLiteral("AAL1")});
    const auto menu = f.menuOver(plane(kind));
    QVERIFY(menu);
    auto *line = menu->findChild<QLabel *>(QStringLiteral("aircraftMenuLine"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("American One, \u2026"));

    // From here on the core answers with a wording the first answer lacked. If the line shows it,
    // the text must come from the request that hovering makes and not from what the menu was laid
    // out with.
    QJsonDocument answer = QJsonDocument::fromJson(kDockAnswer.toUtf8());
    QJsonObject o = answer.object();
    o.insert(QStringLiteral("spoken"), QStringLiteral("American One, as worded by the core"));
    f.env.core.answer(CoreCall::dock, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    // The number of requests so far is also the index of the next one, which is how the request
    // made by the hover is picked out below.
    const qsizetype asked = f.env.core.count(CoreCall::dock);
    QAction *action = find(*menu, item);
    QVERIFY2(action, qPrintable(describe(*menu).join(QStringLiteral(" | "))));
    // Raises the signal the pointer would, with no menu on the screen. The wording arrives later,
    // so the line is polled for it, and then the count shows that pointing asked exactly once.
    action->hover();
    QTRY_COMPARE(line->text(), QStringLiteral("American One, as worded by the core"));
    QCOMPARE(f.env.core.count(CoreCall::dock), asked + 1);
    // The second argument of the dock call is a JSON object, and `staged` in it holds the item's
    // instructions. Qt writes object keys in alphabetical order, so the compact text can be
    // compared as it is.
    const QJsonObject args = QJsonDocument::fromJson(seat::arg(f.env.core, CoreCall::dock, asked, 1).toUtf8()).object();
    QCOMPARE(QString::fromUtf8(QJsonDocument(args.value(QStringLiteral("staged")).toArray()).toJson(QJsonDocument::Compact)),
             staged);

    // Select sends nothing, so there is nothing to word and the line must go back at once, without
    // waiting for the core.
    find(*menu, QStringLiteral("Select"))->hover();
    QCOMPARE(line->text(), QStringLiteral("American One, \u2026"));
}

void TestAircraftMenu::groundItemSent_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("sent");
    // Going on has no kind of its own: continuing a taxi sends "taxi" and continuing a push sends
    // "pushback". Holding is one kind, "holdPosition".
    QTest::newRow("hold") << Kind::taxiing << "Hold Position" << R"([{"callsign":"AAL1","kind":"holdPosition"}])";
    QTest::newRow("continue taxi") << Kind::held << "Continue Taxi" << R"([{"callsign":"AAL1","kind":"taxi"}])";
    QTest::newRow("continue push") << Kind::pushHeld << "Continue Push Back" << R"([{"callsign":"AAL1","kind":"pushback"}])";
}

void TestAircraftMenu::groundItemSent()
{
    QFETCH(Kind, kind);
    QFETCH(QString, item);
    QFETCH(QString, sent);
    MenuFixture f;
    f.env.core.answer(CoreCall::dock, kDockAnswer);
    const auto menu = f.menuOver(plane(kind));
    QAction *action = find(*menu, item);
    QVERIFY2(action, qPrintable(describe(*menu).join(QLatin1Char('\n'))));
    action->trigger();
    settle();
    // Compares the whole list, so a second command or an extra instruction in the first would fail
    // as well.
    QCOMPARE(f.commands(), QStringList{sent});
}

void TestAircraftMenu::instructionsSent_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("sent"); // the command's JSON; empty: nothing
    QTest::addColumn<bool>("selects");

    // The item's path also names the row. Both texts go through fromUtf8 because the degree sign
    // and the dash lie outside ASCII. Selecting is the default, so the rows that differ stand out.
    const auto row = [](const char *item, const char *sent, bool selects = true) {
        QTest::newRow(item) << QString::fromUtf8(item) << QString::fromUtf8(sent) << selects;
    };
    row("Altitude>7,000", R"([{"callsign":"AAL1","feet":7000,"kind":"altitude"}])");
    row("Speed>250 kt", R"([{"callsign":"AAL1","kind":"speed","knots":250}])");
    // There is no speed value for "own speed": the item cancels the speed instruction given
    // before.
    row("Speed>Own Speed", R"([{"callsign":"AAL1","kind":"cancel","what":"speed"}])");
    // No map here: the turn starts from the true heading, 87.4.
    row("Heading>Left 20\u00b0", R"([{"callsign":"AAL1","degrees":65,"kind":"heading","turn":"left"}])");
    row("Heading>Right 20\u00b0", R"([{"callsign":"AAL1","degrees":105,"kind":"heading","turn":"right"}])");
    row("Heading>Fly Present Heading", R"([{"callsign":"AAL1","kind":"presentHeading"}])");
    row("Heading>Resume Own Navigation", R"([{"callsign":"AAL1","kind":"resumeOwnNav"}])");
    row("Approach>ILS 24R", R"([{"callsign":"AAL1","kind":"approach","runway":"24R","type":"ILS"}])");
    row("Approach>Descend Via", R"([{"callsign":"AAL1","kind":"descendVia"}])");
    row("Radar contact \u2014 new && checked in",
        R"([{"callsign":"AAL1","kind":"radarContact"},{"callsign":"AAL1","kind":"climbVia"}])");
    row("Direct R&&D", R"([{"callsign":"AAL1","fix":"RND","kind":"direct"}])");
    // A suggested move without an instruction is listed but does nothing when chosen; it does not
    // even select the aircraft.
    row("No item", "", false);
    // Handing off leaves the selection alone, as the player is letting go of the aircraft. The row
    // after it is the opposite case: it selects and sends nothing.
    row("Hand Off to SAN Dep", R"([{"callsign":"AAL1","kind":"handoff","to":"next"}])", false);
    row("Select", "", true);
}

void TestAircraftMenu::instructionsSent()
{
    QFETCH(QString, item);
    QFETCH(QString, sent);
    QFETCH(bool, selects);
    MenuFixture f;
    f.env.core.answer(CoreCall::dock, kDockAnswer);
    f.session->setCheckedIn({QStringLiteral("AAL1")});
    // An arrival, because the approach items would be missing for the other airborne kinds that
    // are not bound for KLAX. It has no approach clearance, so the altitude and heading texts come
    // without the cancelling words.
    const auto menu = f.menuOver(plane(Kind::arriving));
    QAction *action = find(*menu, item);
    QVERIFY2(action, qPrintable(describe(*menu).join(QLatin1Char('\n'))));
    action->trigger();
    settle();
    QCOMPARE(f.commands(), sent.isEmpty() ? QStringList() : QStringList{sent});
    QCOMPARE(f.screen->selectedId(), selects ? std::optional(QStringLiteral("AAL1")) : std::nullopt);
}

void TestAircraftMenu::coordinationSent_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("selects");

    // Accepting selects the aircraft, since the player will work it next. Rejecting, taking and
    // recalling leave the selection as it was.
    QTest::newRow("accept selects") << Kind::offeredToMe << "Accept Handoff" << "acceptHandoff" << true;
    QTest::newRow("reject does not") << Kind::offeredToMe << "Reject Handoff" << "rejectHandoff" << false;
    QTest::newRow("take") << Kind::inherited << "Take This One" << "takeAircraft" << false;
    QTest::newRow("recall") << Kind::offeredByMe << "Recall Handoff" << "recallHandoff" << false;
}

void TestAircraftMenu::coordinationSent()
{
    QFETCH(Kind, kind);
    QFETCH(QString, item);
    QFETCH(QString, key);
    QFETCH(bool, selects);
    MenuFixture f;
    ScopeScreen &s = f.open({plane(kind)});
    // No dock answer is scripted or waited for: these items come from the aircraft's own hand-off
    // and inheritance fields, so they must be there right after the hover.
    s.hoverChanged(MenuFixture::at(0));
    const auto menu = f.layOut();
    QAction *action = find(*menu, item);
    QVERIFY(action);
    action->trigger();
    // Exactly one coordination, an object with the action as its key and the callsign as its
    // value, such as acceptHandoff with AAL1. No instruction may go out beside it.
    QCOMPARE(seat::coordinates(f.env.core), (QList<QJsonObject>{QJsonObject{{key, QStringLiteral("AAL1")}}}));
    QVERIFY(f.commands().isEmpty());
    QCOMPARE(s.selectedId(), selects ? std::optional(QStringLiteral("AAL1")) : std::nullopt);
}

// The menu stays open while the world goes on: an item whose reason has gone sends nothing.
void TestAircraftMenu::staleChoiceSendsNothing_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("change");

    // The rows cover the reasons an item can lose: the offer, the inheritance, the right to
    // instruct during a relief, the ownership, and the aircraft itself.
    QTest::newRow("the offer lapsed: accept") << Kind::offeredToMe << "Accept Handoff" << "offer lapsed";
    QTest::newRow("the offer lapsed: reject") << Kind::offeredToMe << "Reject Handoff" << "offer lapsed";
    QTest::newRow("taken over meanwhile") << Kind::inherited << "Take This One" << "taken";
    QTest::newRow("the relief began: altitude") << Kind::mine << "Altitude>7,000" << "relief";
    QTest::newRow("the relief began: a move") << Kind::mine << "Direct R&&D" << "relief";
    QTest::newRow("the relief began: turn") << Kind::mine << "Heading>Left 20\u00b0" << "relief";
    QTest::newRow("the relief began: hand-off") << Kind::mine << "Hand Off to SAN Dep" << "relief";
    QTest::newRow("the relief began: recall") << Kind::offeredByMe << "Recall Handoff" << "relief";
    QTest::newRow("handed to another sector") << Kind::mine << "Speed>250 kt" << "gone to NB";
    QTest::newRow("left the traffic") << Kind::mine << "Speed>250 kt" << "left";
}

void TestAircraftMenu::staleChoiceSendsNothing()
{
    QFETCH(Kind, kind);
    QFETCH(QString, item);
    QFETCH(QString, change);
    MenuFixture f;
    f.env.core.answer(CoreCall::dock, kDockAnswer);
    const auto menu = f.menuOver(plane(kind));
    // The action is taken from the menu while its reason still holds and is triggered after the
    // change. An item therefore has to look at the session when it is chosen and not rely on what
    // it saw when it was laid out.
    QAction *action = find(*menu, item);
    QVERIFY(action);

    AircraftState now = plane(kind);
    if (change == QLatin1String("offer lapsed")) {
        now.handoffState.clear();
        now.handoffTo.clear();
    } else if (change == QLatin1String("taken")) {
        now.inheritedBy.clear();
    } else if (change == QLatin1String("relief")) {
        // The aircraft stays as it is here; the clock at 100 is now before the end of the relief,
        // and that alone must stop the item.
        f.session->setReliefUntilSec(500);
    } else if (change == QLatin1String("gone to NB")) {
        now.ownerSectorId = QStringLiteral("NB");
    }
    f.session->setAircraft(change == QLatin1String("left") ? QList<AircraftState>() : QList<AircraftState>{now});

    action->trigger();
    settle();
    QVERIFY(seat::coordinates(f.env.core).isEmpty());
    QVERIFY(f.commands().isEmpty());
    // Nothing is selected either, so a stale choice leaves no trace at all, not even for items
    // that normally select.
    QCOMPARE(f.screen->selectedId(), std::nullopt);
}

// Laid out at the click from the aircraft as it is then, with the dock answer of the hover.
void TestAircraftMenu::laidOutFromTheAircraftAtTheClick()
{
    MenuFixture f;
    f.env.core.answer(CoreCall::dock, kDockAnswer);
    AircraftState a = plane(Kind::offeredToMe);
    ScopeScreen &s = f.open({a});
    s.hoverChanged(MenuFixture::at(0));
    // The hover saw the offer and the click comes after it lapsed. The hand-off answers must be
    // gone, which leaves the title and Select, the two lines counted below.
    a.handoffState.clear();
    f.session->setAircraft({a});
    QCOMPARE(describe(*f.layOut()).size(), 2); // the lapsed offer is not offered

    // The player's own aircraft: the relief begins after the dock answered, then ends again.
    f.session->setAircraft({plane(Kind::mine)});
    // Leaving and coming back makes a new hover. The first one found an aircraft offered by NB and
    // asked nothing; this one finds ME's own and asks the dock.
    s.hoverChanged(std::nullopt);
    s.hoverChanged(MenuFixture::at(0));
    settle();
    f.session->setReliefUntilSec(500);
    // The answer is already in, but during the relief the instruction part is left out and just
    // the title and Select remain.
    QCOMPARE(describe(*f.layOut()).size(), 2);
    f.session->setReliefUntilSec(0);
    QVERIFY(describe(*f.layOut()).contains(QStringLiteral("Direct R&&D")));
    // One request in the whole test: the answer of the hover outlives the relief, and laying the
    // menu out again uses it instead of asking anew.
    QCOMPARE(f.env.core.count(CoreCall::dock), 1);
}

// The popup takes the pointer off the radar; the open menu's items still act.
void TestAircraftMenu::itemsSurviveThePointerLeaving()
{
    MenuFixture f;
    f.env.core.answer(CoreCall::dock, kDockAnswer);
    ScopeScreen &s = f.open({plane(Kind::mine)});
    s.hoverChanged(MenuFixture::at(0));
    const auto menu = f.layOut();
    s.hoverChanged(std::nullopt);
    // The screen has let go of its prepared menu, while the laid-out one is still open. Its items
    // must carry what they need themselves and not reach for the hovered menu.
    QVERIFY(!s.input().menu());
    settle(); // the levels the open menu asked for
    QAction *item = find(*menu, QStringLiteral("Altitude>7,000"));
    QVERIFY2(item, qPrintable(describe(*menu).join(QStringLiteral(" | "))));
    item->trigger();
    QCOMPARE(f.commands(), QStringList{R"([{"callsign":"AAL1","feet":7000,"kind":"altitude"}])"});
}

// ---- Hover and the dock answer ------------------------------------------------------------------

void TestAircraftMenu::hoverAsksOnlyForInstructableAircraft_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("relief");
    QTest::addColumn<int>("asked");

    QTest::newRow("mine") << Kind::mine << false << 1;
    QTest::newRow("another sector's") << Kind::another << false << 0;
    QTest::newRow("offered to me") << Kind::offeredToMe << false << 0;
    QTest::newRow("still finished by the relieved controller") << Kind::inherited << false << 0;
    QTest::newRow("mine during the relief") << Kind::mine << true << 0;
}

void TestAircraftMenu::hoverAsksOnlyForInstructableAircraft()
{
    QFETCH(Kind, kind);
    QFETCH(bool, relief);
    QFETCH(int, asked);
    MenuFixture f;
    f.env.core.answer(CoreCall::dock, kDockAnswer);
    ScopeScreen &s = f.open({plane(kind)});
    // Set after the screen is open and before the hover, since the decision to ask is made when
    // the pointer comes onto the aircraft.
    f.session->setReliefUntilSec(relief ? 500 : 0);
    s.hoverChanged(MenuFixture::at(0));
    s.hoverChanged(MenuFixture::at(0) + QPointF(5, 5)); // still on it: asked once
    settle();
    QCOMPARE(f.env.core.count(CoreCall::dock), asked);
    // A menu is prepared for the aircraft in all rows, also where the dock is not asked; Select
    // and the hand-off answers need no dock answer.
    QCOMPARE(s.input().menuId(), std::optional(QStringLiteral("AAL1")));
    // Three of the four moves in the answer: the hand-off suggestion is left out, as the menu has
    // its own hand-off item.
    QCOMPARE(s.input().menu()->moves.size(), asked ? 3 : 0);
}

void TestAircraftMenu::refreshAsksWithTheMenusArguments()
{
    MenuFixture f;
    f.session->setCheckedIn({QStringLiteral("AAL1")});
    ScopeScreen &s = f.open({plane(Kind::arriving)});
    s.hoverChanged(MenuFixture::at(0));
    // Counted without settling: the request goes out during the hover itself, and just its answer
    // comes later.
    QCOMPARE(f.env.core.count(CoreCall::dock), 1);
    QCOMPARE(seat::arg(f.env.core, CoreCall::dock, 0, 0), QStringLiteral("AAL1"));
    // The two pieces join into one JSON text with its keys in alphabetical order. `waiting` is
    // "arrival" because the aircraft is bound for ME's airfield and has checked in; nothing is
    // staged, and no offer is pending.
    QCOMPARE(seat::arg(f.env.core, CoreCall::dock, 0, 1),
             QStringLiteral(R"({"coach":[],"handoff":null,"next":{"freq":"124.500","name":"SAN Dep"},)"
                            R"("offered":false,"staged":[],"waiting":"arrival"})"));
}

void TestAircraftMenu::lateRefreshIsDropped_data()
{
    QTest::addColumn<bool>("movedOn"); // onto another aircraft, else off the radar

    QTest::newRow("moved on to another aircraft") << true;
    QTest::newRow("left the radar") << false;
}

void TestAircraftMenu::lateRefreshIsDropped()
{
    QFETCH(bool, movedOn);
    MenuFixture f;
    f.env.core.neverAnswer(CoreCall::dock);
    AircraftState other = plane(Kind::another);
    // Both fields need the new value: hits and menus go by the id, while the dock is asked by
    // callsign, and two aircraft with one id could not be told apart.
    other.id = other.callsign = QStringLiteral("UAL2");
    ScopeScreen &s = f.open({plane(Kind::mine), other});
    s.hoverChanged(MenuFixture::at(0));
    s.hoverChanged(movedOn ? std::optional(MenuFixture::at(1)) : std::nullopt);
    // One request was held, the one for AAL1. UAL2 belongs to NB, so moving onto it asked nothing,
    // and the answer released here can only be the late one.
    QCOMPARE(f.env.core.release(CoreCall::dock, kDockAnswer), 1);
    settle();
    if (movedOn) {
        QCOMPARE(s.input().menu()->id, QStringLiteral("UAL2"));
        // No info means the answer for AAL1 was not put into the menu of UAL2, which would
        // otherwise offer one aircraft's moves on another.
        QVERIFY(!s.input().menu()->info);
    } else {
        QVERIFY(!s.input().menu());
    }
}

void TestAircraftMenu::unusableAnswerKeepsTheMenu_data()
{
    QTest::addColumn<QString>("answer"); // "-": no answer

    QTest::newRow("no answer") << "-";
    QTest::newRow("not JSON") << "dock?";
    QTest::newRow("not an object") << R"([{"moves":[]}])";
}

void TestAircraftMenu::unusableAnswerKeepsTheMenu()
{
    QFETCH(QString, answer);
    MenuFixture f;
    f.env.core.neverAnswer(CoreCall::dock);
    ScopeScreen &s = f.open({plane(Kind::mine)});
    s.hoverChanged(MenuFixture::at(0));
    // Holding the shared pointer keeps the object alive, so the comparison at the end cannot be
    // fooled by a new menu placed at the same address. Equal pointers mean that the bad answer did
    // not replace the prepared menu.
    const std::shared_ptr<const AircraftMenu> prepared = s.input().menu();
    QVERIFY(prepared);
    f.env.core.release(CoreCall::dock, answer == QLatin1String("-") ? std::nullopt : std::optional(answer));
    settle();
    QVERIFY(s.input().menu() == prepared);
}

void TestAircraftMenu::answerAfterTheScreenIsGoneIsDropped()
{
    MenuFixture f;
    f.env.core.neverAnswer(CoreCall::dock);
    ScopeScreen &s = f.open({plane(Kind::mine)});
    s.hoverChanged(MenuFixture::at(0));
    // Destroys the screen and its input while the request is still out; the session and the core
    // live on. The release then returns 1, so the answer does arrive, and it must not touch what
    // is gone.
    f.screen.reset();
    QCOMPARE(f.env.core.release(CoreCall::dock, kDockAnswer), 1);
    settle();
    QVERIFY(f.commands().isEmpty());
}

void TestAircraftMenu::leavingClearsTheMenu()
{
    MenuFixture f;
    ScopeScreen &s = f.open({plane(Kind::mine)});
    s.hoverChanged(MenuFixture::at(0));
    QCOMPARE(s.input().hoveredId(), std::optional(QStringLiteral("AAL1")));
    QVERIFY(s.input().menu());
    // Still on the radar but 30 pt to the side of the aircraft, outside its hit box. This has to
    // clear the menu just as leaving the radar does further down.
    s.hoverChanged(MenuFixture::at(0) + QPointF(30, 0)); // empty radar
    QCOMPARE(s.input().menuId(), std::nullopt);
    QVERIFY(!s.input().menu());
    QVERIFY(!f.layOut()); // a right click there opens nothing
    s.hoverChanged(MenuFixture::at(0));
    s.hoverChanged(std::nullopt); // the pointer left the radar
    QCOMPARE(s.input().hoveredId(), std::nullopt);
    QCOMPARE(s.input().menuId(), std::nullopt);
    QVERIFY(!s.input().menu());
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the generated code for the Q_OBJECT class, which has to be compiled here because the class is
// declared in this source and not in a header.
QTEST_MAIN(TestAircraftMenu)
#include "tst_aircraftmenu.moc"
