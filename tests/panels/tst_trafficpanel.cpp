// The strip board: each aircraft's need and its precedence, the seat rule, the lines of a strip,
// the order of the board, the inbound lines, and the board itself (selection, counts, groups).
#include "PanelFixture.h"

#include "panels/FrequencyList.h"
#include "panels/TrafficItem.h"
#include "panels/TrafficPanel.h"
#include "panels/TrafficStrip.h"
#include "theme/Eyebrow.h"
#include "theme/PointerHold.h"

#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <limits>

using Need = std::optional<TrafficItem::Need>;
// Test data columns travel through Qt's meta-type system, so the optional types used with
// addColumn and QFETCH are declared to it here.
Q_DECLARE_METATYPE(Need)
Q_DECLARE_METATYPE(std::optional<SeatKind>)
Q_DECLARE_METATYPE(std::optional<ScopeAlerts::Pair>)

namespace {

// These two stand for readings that hold no usable number. The rows that use them expect text
// without a figure, or a clamped one, and never "inf" or "nan" on a strip.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The flag in Need is the severity: true for what is wrong now, false for what merely waits. Needs
// are compared whole, so a row fails on the wrong severity even when its words match.
Need bad(const QString &text) { return TrafficItem::Need{true, text}; }
Need amber(const QString &text) { return TrafficItem::Need{false, text}; }

// An empty inSec means the two are in conflict already; a number is the seconds until they will
// be.
ScopeAlerts::Pair pair(const QString &a, const QString &b, std::optional<double> inSec)
{
    return {a, b, inSec};
}

// Reduces a list to its callsigns in order, so one comparison covers which aircraft are listed,
// their order and any repeats.
QStringList callsigns(const QList<TrafficItem> &items)
{
    QStringList out;
    for (const TrafficItem &i : items)
        out.append(i.ac.callsign);
    return out;
}

// A board on the left of a shown window; its presses are the selection.
struct ShownBoard
{
    // Member order matters here. The panel is a member and also a child of window, so it must be
    // destroyed first: it then leaves the window's child list, where the other order would have
    // the window delete an object it doesn't own on the heap. The callbacks use selected, which
    // must outlive the panel too.
    QWidget window;
    std::optional<QString> selected;
    TrafficPanel panel;

    explicit ShownBoard(EngineSession &session)
        : panel(session, {[this] { return selected; }, [this](const std::optional<QString> &id) { selected = id; }}, {}, &window)
    {
        // The board takes the left 360 of the window's 900 pixels. That leaves room on the right,
        // at points such as (700, 300), where a test can move the pointer off the board without
        // leaving the window.
        window.resize(900, 600);
        panel.setGeometry(0, 0, 360, 560);
        window.show();
    }
    // Reads the strips the board holds and not the session's list, so while the order is held this
    // still gives the old one.
    QStringList order() const
    {
        QStringList out;
        for (TrafficStrip *s : panel.strips())
            out << s->item().ac.callsign;
        return out;
    }
};

} // namespace

class TestTrafficPanel : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this once before the first test. The expected texts depend on it: "descending
    // to 8,000" has its comma from the US locale and would differ under a machine's own settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void needText_data();
    void needText();
    void checkInAnswer_data();
    void checkInAnswer();
    void seatRule_data();
    void seatRule();
    void doingText_data();
    void doingText();
    void altitudeText_data();
    void altitudeText();
    void inboundLine_data();
    void inboundLine();

    void sectionsRankNeedsAndLeaveOffersOutOfTheCount();
    void finishingAircraftHasNoNeed();
    void unknownSectorsReadAsTheirIds();
    void handOffNamesItsReceiver_data();
    void handOffNamesItsReceiver();
    void vfrSwitch_data();
    void vfrSwitch();
    void inboundOrderAndNoRepeats();
    void stripsSelectAndTapAcceptsAnOffer();
    void rowUnderARestingPointerStays_data();
    void rowUnderARestingPointerStays();
    void orderHoldsUnderThePointer();
    void tipStaysUnderARestingPointer_data();
    void tipStaysUnderARestingPointer();
    void shortBoardKeepsItsHeightForTheStrips();
    void emptyBoardAndPicture();
};

// The rows pile up conditions to pin down which one wins: late hand-off, then conflict, low
// altitude, the state of the hand-off, hand-off due, check-in, and last the stop reason. A row
// with several flags set is there for that ranking, so clearing the extra flags would leave the
// row passing but proving less.
void TestTrafficPanel::needText_data()
{
    QTest::addColumn<double>("overdueSec");
    QTest::addColumn<std::optional<ScopeAlerts::Pair>>("conflict");
    QTest::addColumn<bool>("msaw");
    QTest::addColumn<QString>("handoffState");
    QTest::addColumn<bool>("due");
    QTest::addColumn<bool>("checkedIn");
    QTest::addColumn<QString>("stopReason"); // or "phase:label" for an aircraft on the ground
    QTest::addColumn<QString>("next");
    QTest::addColumn<Need>("need");

    using P = std::optional<ScopeAlerts::Pair>;
    // Shared by the rows that need a conflict happening now; the third member is empty, which
    // makes it immediate.
    const P now = pair(QStringLiteral("AAL1"), QStringLiteral("UAL2"), std::nullopt);
    // The countdown runs from 60 seconds: 0.4 s late leaves 59.6, shown as 59. Every lower-ranked
    // condition in this row is set as well, and none of them shows.
    QTest::newRow("overdue 0.4 beats a conflict") << 0.4 << now << true << "rejected" << true << true << "" << "LA Center"
                                                  << bad("Hand off to LA Center now — 59s");
    // At 75 s late the remainder would be -15, and the text stops at 0s. The infinite row below
    // ends at the same floor.
    QTest::newRow("overdue 75") << 75.0 << P() << false << "" << false << false << "" << "LA Center"
                                << bad("Hand off to LA Center now — 0s");
    QTest::newRow("overdue forever") << kInf << P() << false << "" << false << false << "" << ""
                                     << bad("Hand off to the next controller now — 0s");
    // NaN doesn't count as late, so the aircraft falls through to its due hand-off and gets the
    // calmer need. With no next sector named, the text says "the next controller".
    QTest::newRow("overdue not a number") << kNaN << P() << false << "" << true << false << "" << ""
                                          << amber("Hand off to the next controller");
    // An immediate conflict is red and carries no time. The low-altitude flag is set here too and
    // loses to it.
    QTest::newRow("conflict now") << 0.0 << now << true << "" << false << false << "" << "" << bad("Traffic UAL2 — separate them");
    // The time shown is coarse: 3.2 s reads 10 here, 14.5 s reads 15 and 20 s stays 20 in the rows
    // below. A conflict still ahead is amber, yet it outranks the low-altitude warning, which is
    // red.
    QTest::newRow("in 3.2 s reads 10") << 0.0 << P(pair("AAL1", "UAL2", 3.2)) << true << "" << false << false << "" << ""
                                       << amber("Traffic UAL2 — conflict in 10s");
    QTest::newRow("in 14.5 s reads 15") << 0.0 << P(pair("AAL1", "UAL2", 14.5)) << false << "" << false << false << "" << ""
                                        << amber("Traffic UAL2 — conflict in 15s");
    // AAL1 is the second of the pair here, so the text has to name the first. Taking one fixed
    // side would tell the player to separate the aircraft from itself.
    QTest::newRow("as b, names a") << 0.0 << P(pair("DAL3", "AAL1", 20.0)) << false << "" << false << false << "" << ""
                                   << amber("Traffic DAL3 — conflict in 20s");
    // A time that is no number still leaves a warning, only without the seconds.
    QTest::newRow("seconds no number") << 0.0 << P(pair("AAL1", "UAL2", kInf)) << false << "" << false << false << "" << ""
                                       << amber("Traffic UAL2 — conflict ahead");
    // The hand-off is accepted already, but the altitude warning comes before the reminder to
    // switch the aircraft over.
    QTest::newRow("low altitude") << 0.0 << P() << true << "accepted" << false << false << "" << ""
                                  << bad("Low altitude — below the MVA");
    QTest::newRow("accepted, no label") << 0.0 << P() << false << "accepted" << true << false << "" << ""
                                        << amber("the next controller has it — switch it over");
    // A refusal outranks both the due hand-off and the check-in set in this row, and it is red
    // because the player still has the aircraft.
    QTest::newRow("rejected") << 0.0 << P() << false << "rejected" << true << true << "" << "SAN Dep"
                              << bad("SAN Dep refused the handoff — keep it");
    QTest::newRow("due") << 0.0 << P() << false << "" << true << true << "" << "SAN Dep" << amber("Hand off to SAN Dep");
    // Ground's departure stopped at the hold bar: its call asks for the tower, checked in or not.
    QTest::newRow("held short, called") << 0.0 << P() << false << "" << true << true << "taxi:Holding short 25R" << "LA Tower"
                                        << amber("Holding short 25R — hand off to LA Tower");
    // An offer alone asks nothing of the player, as the last row shows. At the hold bar with the
    // hand-off due, the strip says whom the aircraft is waiting for instead.
    QTest::newRow("held short, offered") << 0.0 << P() << false << "offered" << true << true << "taxi:Holding short 25R"
                                         << "LA Tower" << amber("Holding short 25R — waiting for LA Tower");
    // Once the tower has accepted, the hold bar drops out of the text and the wording is that of
    // any accepted hand-off.
    QTest::newRow("held short, accepted") << 0.0 << P() << false << "accepted" << true << true << "taxi:Holding short 25R"
                                          << "LA Tower" << amber("LA Tower has it — switch it over");
    QTest::newRow("taxiing, called") << 0.0 << P() << false << "" << false << true << "taxi:Taxi to 25R" << ""
                                     << amber("Checked in — radar contact");
    // The check-in wins over the stop reason: the same aircraft without a call reads "Ready to
    // push" in the next row.
    QTest::newRow("checked in") << 0.0 << P() << false << "" << false << true << "ready to push" << ""
                                << amber("Checked in — radar contact");
    QTest::newRow("ready to push") << 0.0 << P() << false << "" << false << false << "ready to push" << ""
                                   << amber("Ready to push");
    QTest::newRow("ready to taxi") << 0.0 << P() << false << "" << false << false << "ready to taxi" << ""
                                   << amber("Ready to taxi");
    // Neither an open offer that isn't due nor a stop reason such as "holding" makes a need, so
    // the result is the empty optional and not a Need with empty text.
    QTest::newRow("nothing") << 0.0 << P() << false << "offered" << false << false << "holding" << "" << Need();
}

void TestTrafficPanel::needText()
{
    QFETCH(double, overdueSec);
    QFETCH(std::optional<ScopeAlerts::Pair>, conflict);
    QFETCH(bool, msaw);
    QFETCH(QString, handoffState);
    QFETCH(bool, due);
    QFETCH(bool, checkedIn);
    QFETCH(QString, stopReason);
    QFETCH(QString, next);
    QFETCH(Need, need);
    AircraftState a = PanelFixture::aircraft(QStringLiteral("AAL1"));
    a.overdueSec = overdueSec;
    a.handoffState = handoffState;
    a.handoffDue = due;
    // "phase:label" puts the aircraft on the ground; anything else is its stop reason.
    if (stopReason.contains(u':')) {
        // "taxi:Holding short 25R" gives phase "taxi" and label "Holding short 25R". The second
        // call takes everything after the first colon, so a label may contain colons itself.
        a.phase = stopReason.section(u':', 0, 0);
        a.phaseLabel = stopReason.section(u':', 1);
    } else {
        a.stopReason = stopReason;
    }
    // The braces fill the context by position: name of the next sector, conflict, low-altitude
    // flag, checked in. needText works from these alone, with no session behind it.
    QCOMPARE(TrafficItem::needText(a, {next, conflict, msaw, checkedIn}), need);
}

// A pilot's check-in asks for the answer the held seat gives: "radar contact" from approach
// and centre, the next clearance from tower and ground, which never say "radar contact".
void TestTrafficPanel::checkInAnswer_data()
{
    QTest::addColumn<QString>("sector");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("need");
    // Ground needs the taxi phase here. With an empty phase the aircraft counts as airborne,
    // ground's board leaves it off, and the size check below would find 0 strips.
    QTest::newRow("ground: taxiing to parking") << "GND" << "taxi" << "Checked in — answer the call";
    QTest::newRow("tower: on the final") << "TWR" << "" << "Checked in — answer the call";
    QTest::newRow("approach") << "ME" << "" << "Checked in — radar contact";
}

void TestTrafficPanel::checkInAnswer()
{
    QFETCH(QString, sector);
    QFETCH(QString, phase);
    QFETCH(QString, need);
    // The fixture holds the seat under test, and the aircraft below is given to that same sector.
    // Otherwise it wouldn't be the player's and its check-in would never reach a strip.
    PanelFixture f(sector);
    AircraftState a = PanelFixture::aircraft(QStringLiteral("AAL1"));
    a.phase = phase;
    a.ownerSectorId = sector;
    f.session->setAircraft({a});
    f.session->setCheckedIn({a.callsign});
    const QList<TrafficItem> s = TrafficPanel::sections(*f.session);
    QCOMPARE(s.size(), 1);
    QCOMPARE(s.first().need, amber(need));
}

// An empty phase means airborne. Ground lists what moves on the surface and a parked aircraft only
// once it is ready to push; tower lists taxiing, departing and airborne traffic but drops it from
// touchdown on; a radar seat lists airborne aircraft alone.
void TestTrafficPanel::seatRule_data()
{
    QTest::addColumn<std::optional<SeatKind>>("seat");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("stopReason");
    QTest::addColumn<bool>("listed");
    const auto ground = std::optional(SeatKind::ground);
    const auto tower = std::optional(SeatKind::tower);
    // A seat without a SeatKind is a radar seat, so the empty optional is a real case here and not
    // a missing value.
    const std::optional<SeatKind> radar;
    QTest::newRow("ground: pushback") << ground << "pushback" << "" << true;
    QTest::newRow("ground: taxi") << ground << "taxi" << "" << true;
    QTest::newRow("ground: parked, ready to push") << ground << "parked" << "ready to push" << true;
    QTest::newRow("ground: parked") << ground << "parked" << "" << false;
    QTest::newRow("ground: airborne") << ground << "" << "" << false;
    QTest::newRow("tower: taxi") << tower << "taxi" << "" << true;
    QTest::newRow("tower: airborne") << tower << "" << "" << true;
    QTest::newRow("tower: takeoff") << tower << "takeoff" << "" << true;
    QTest::newRow("tower: landed") << tower << "landed" << "" << false;
    QTest::newRow("tower: touchdown") << tower << "touchdown" << "" << false;
    // The same parked aircraft that ground lists for being ready to push: for tower the stop
    // reason makes no difference.
    QTest::newRow("tower: parked") << tower << "parked" << "ready to push" << false;
    QTest::newRow("tower: pushback") << tower << "pushback" << "" << false;
    QTest::newRow("radar: airborne") << radar << "" << "" << true;
    QTest::newRow("radar: taxi") << radar << "taxi" << "" << false;
}

void TestTrafficPanel::seatRule()
{
    QFETCH(std::optional<SeatKind>, seat);
    QFETCH(QString, phase);
    QFETCH(QString, stopReason);
    QFETCH(bool, listed);
    AircraftState a = PanelFixture::aircraft(QStringLiteral("AAL1"));
    a.phase = phase;
    a.stopReason = stopReason;
    // The rule is checked twice, first as a plain function and then through a whole session, so a
    // board that stopped asking the rule, or asked it with the wrong seat, would fail the second
    // half.
    QCOMPARE(TrafficPanel::seatLists(a, seat), listed);

    // The same through the session: the held seat decides.
    const QString sector = seat == SeatKind::ground ? QStringLiteral("GND") : seat == SeatKind::tower ? QStringLiteral("TWR") : QStringLiteral("ME");
    PanelFixture f(sector);
    // With the held sector as its owner, the aircraft can be missing from the board only because
    // of the seat rule, so the count is 1 or 0 by that rule alone.
    a.ownerSectorId = sector;
    f.session->setAircraft({a});
    QCOMPARE(TrafficPanel::sections(*f.session).size(), listed ? 1 : 0);
}

// The rows give the order in which the text is chosen: ground phase label, approach clearance, SOP
// note, procedure, then destination. The first one that has something to say wins.
void TestTrafficPanel::doingText_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("phaseLabel");
    QTest::addColumn<QString>("sopNote");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("doing");
    QTest::addColumn<QString>("approach");
    // The first letter is raised for display, "taxi to 25R" becoming "Taxi to 25R", and the label
    // wins over the note, procedure and destination that are also set.
    QTest::newRow("phase label") << "taxi" << "taxi to 25R" << "note" << "ORCKA5" << "KLAX" << "Taxi to 25R" << "";
    // An arrival holding an approach clearance says so, before and on the final.
    QTest::newRow("cleared, not yet on the final")
        << "" << "" << "" << "ANJLL4" << "KLAX" << "Cleared approach 24R" << "24R";
    // On the final the phase label already names the approach, so it replaces the "Cleared
    // approach" wording rather than joining it.
    QTest::newRow("cleared and on the final") << "" << "ILS 24R" << "" << "ANJLL4" << "KLAX" << "ILS 24R" << "24R";
    QTest::newRow("cleared to land")
        << "" << "ILS 24R, cleared to land" << "" << "ANJLL4" << "KLAX" << "ILS 24R, cleared to land" << "24R";
    // The approach runway is still set after landing. The ground phase has to win, or a landed
    // aircraft would go on reading as cleared for the approach.
    QTest::newRow("landed: the ground phase speaks") << "landed" << "Landed" << "" << "" << "KLAX" << "Landed" << "24R";
    // A phase label counts only with a ground phase or an approach clearance beside it. With
    // neither, it is passed over and the destination speaks.
    QTest::newRow("label without phase") << "" << "taxi to 25R" << "" << "" << "KLAX" << "To LAX" << "";
    QTest::newRow("sop note") << "" << "" << "Descend via" << "ORCKA5" << "KLAX" << "Descend via" << "";
    QTest::newRow("procedure") << "" << "" << "" << "ORCKA5" << "KLAX" << "ORCKA5" << "";
    // The leading K goes from a four-letter US code, KLAX to LAX, while MMTJ stays whole. A bare
    // "K" would leave nothing to name, so that row expects no text and not "To " with an empty
    // end.
    QTest::newRow("K dropped") << "" << "" << "" << "" << "KLAX" << "To LAX" << "";
    QTest::newRow("four letters kept") << "" << "" << "" << "" << "MMTJ" << "To MMTJ" << "";
    QTest::newRow("K alone") << "" << "" << "" << "" << "K" << "" << "";
    QTest::newRow("nothing") << "" << "" << "" << "" << "" << "" << "";
}

void TestTrafficPanel::doingText()
{
    QFETCH(QString, phase);
    QFETCH(QString, phaseLabel);
    QFETCH(QString, sopNote);
    QFETCH(QString, procedure);
    QFETCH(QString, destination);
    QFETCH(QString, doing);
    QFETCH(QString, approach);
    AircraftState a;
    a.approachRunway = approach;
    a.phase = phase;
    a.phaseLabel = phaseLabel;
    a.sopNote = sopNote;
    a.procedureLabel = procedure;
    a.destination = destination;
    QCOMPARE(TrafficItem::doingText(a), doing);
}

// Altitudes read in hundreds of feet, rounded and padded to three digits: 7960 gives 79.6, so
// "080". The arrow and the assigned altitude appear only when the aircraft has a real way to go.
void TestTrafficPanel::altitudeText_data()
{
    QTest::addColumn<double>("altFt");
    QTest::addColumn<double>("assignedAltFt");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("text");
    QTest::newRow("climbing to 120") << 7960.0 << 12000.0 << "" << "080 ↑120";
    // 8100 - 7960 is 140 ft, close enough to count as level, so no arrow shows. In the row above
    // the gap is 4040 ft and it does.
    QTest::newRow("140 ft away") << 7960.0 << 8100.0 << "" << "080";
    QTest::newRow("descending") << 12040.0 << 8000.0 << "" << "120 ↓080";
    // An assigned altitude of 0 means none was given. Read as a number, it would show an aircraft
    // at 35,000 ft descending to the ground.
    QTest::newRow("nothing assigned") << 35000.0 << 0.0 << "" << "350";
    QTest::newRow("assigned no number") << 8000.0 << kInf << "" << "080";
    // The altitude itself is unknown, so a dash takes its place and the assigned altitude isn't
    // shown beside it.
    QTest::newRow("altitude no number") << kNaN << 8000.0 << "" << "—";
    QTest::newRow("on the ground: runway") << 120.0 << 5000.0 << "taxi" << "25R";
}

void TestTrafficPanel::altitudeText()
{
    QFETCH(double, altFt);
    QFETCH(double, assignedAltFt);
    QFETCH(QString, phase);
    QFETCH(QString, text);
    AircraftState a;
    a.altFt = altFt;
    a.assignedAltFt = assignedAltFt;
    a.phase = phase;
    // Set for every row, though only the taxi row may show it: on the ground the runway replaces
    // the altitude, and in the air it must not leak into the text.
    a.runway = QStringLiteral("25R");
    QCOMPARE(TrafficItem::altitudeText(a), text);
}

void TestTrafficPanel::inboundLine_data()
{
    QTest::addColumn<double>("nextInNm");
    QTest::addColumn<double>("altFt");
    QTest::addColumn<double>("assignedAltFt");
    QTest::addColumn<QString>("pointOutTo");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("doing");
    // 0.6 nm reads "now" instead of a rounded 1 nm; the next row rounds 12.5 up to 13.
    QTest::newRow("now") << 0.6 << 8000.0 << 0.0 << "" << "" << "Inbound now";
    QTest::newRow("descending, to KLAX") << 12.5 << 11000.0 << 8000.0 << "" << "KLAX"
                                         << "Inbound in 13 nm · descending to 8,000 · to KLAX";
    // High altitudes read as flight levels, 23,040 ft becoming FL230, where the row above writes
    // 8,000 in feet.
    QTest::newRow("climbing to a level") << 30.0 << 17000.0 << 23040.0 << "" << "" << "Inbound in 30 nm · climbing to FL230";
    // A difference of exactly 200 ft still counts as level, so neither climbing nor descending is
    // said.
    QTest::newRow("within 200 ft") << 5.0 << 8000.0 << 8200.0 << "" << "" << "Inbound in 5 nm";
    // For a point-out the sector it comes from replaces the distance, so the 40 nm doesn't appear.
    // The name is that of the owning sector NB, as the session knows it.
    QTest::newRow("pointed out") << 40.0 << 8000.0 << 0.0 << "ME" << "KSAN" << "Pointed out by SAN Dep · to KSAN";
    QTest::newRow("distance no number") << kInf << 8000.0 << 0.0 << "" << "" << "Inbound";
}

void TestTrafficPanel::inboundLine()
{
    QFETCH(double, nextInNm);
    QFETCH(double, altFt);
    QFETCH(double, assignedAltFt);
    QFETCH(QString, pointOutTo);
    QFETCH(QString, destination);
    QFETCH(QString, doing);
    PanelFixture f;
    AircraftState a = PanelFixture::aircraft(QStringLiteral("SWA5"), QStringLiteral("NB"));
    a.nextInNm = nextInNm;
    a.altFt = altFt;
    a.assignedAltFt = assignedAltFt;
    a.pointOutTo = pointOutTo;
    a.destination = destination;
    // The list holds the sectors the player has. A point-out counts as the player's when its
    // target is among them, which is how the "pointed out" row with ME gets its wording.
    const TrafficItem item = TrafficItem::forInbound(a, {QStringLiteral("ME")}, *f.session);
    QCOMPARE(item.doing, doing);
    // These hold for each row: an inbound strip is marked as coming and never asks for anything,
    // whatever its line says.
    QVERIFY(item.coming);
    QVERIFY(!item.need);
}

void TestTrafficPanel::sectionsRankNeedsAndLeaveOffersOutOfTheCount()
{
    PanelFixture f;
    AircraftState quiet = PanelFixture::aircraft(QStringLiteral("QUI1"));
    AircraftState amber1 = PanelFixture::aircraft(QStringLiteral("AMB1"));
    amber1.handoffDue = true;
    AircraftState red = PanelFixture::aircraft(QStringLiteral("RED1"));
    red.handoffState = QStringLiteral("rejected");
    AircraftState amber2 = PanelFixture::aircraft(QStringLiteral("AMB2"));
    amber2.stopReason = QStringLiteral("ready to taxi");
    AircraftState offered = PanelFixture::aircraft(QStringLiteral("OFR1"), QStringLiteral("NB"));
    offered.handoffState = QStringLiteral("offered");
    offered.handoffTo = QStringLiteral("ME");
    // The input order differs from the result on purpose of the check: the offer comes first here
    // and ends fourth. Red goes to the top, the two ambers keep their input order, the offer
    // follows them, and the quiet aircraft comes last.
    f.session->setAircraft({offered, quiet, amber1, red, amber2});
    const QList<TrafficItem> s = TrafficPanel::sections(*f.session);
    QCOMPARE(callsigns(s), (QStringList{"RED1", "AMB1", "AMB2", "OFR1", "QUI1"}));
    QCOMPARE(s.at(3).need, amber("Handoff from SAN Dep — tap to accept"));

    // The board: the needs group counts the offer; the header's number does not.
    TrafficPanel panel(*f.session, {}, {});
    // Two different fours. The header counts the aircraft the player has: QUI1, AMB1, RED1 and
    // AMB2. The needs group counts RED1, AMB1, AMB2 and the offer OFR1, which NB still owns.
    QCOMPARE(panel.count(), 4);
    // Picked by position among the board's headings, so a heading added ahead of it would make
    // this read the wrong one.
    auto *needs = panel.findChildren<Eyebrow *>().at(1);
    QCOMPARE(needs->text(), QStringLiteral("NEEDS YOU · 4"));
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("trafficCount"))->text(), QStringLiteral("4"));
    QCOMPARE(panel.strips().size(), 5);
    QCOMPARE(TrafficStrip::lineColor(panel.strips().first()->item()), QColor(255, 77, 109));
}

void TestTrafficPanel::finishingAircraftHasNoNeed()
{
    PanelFixture f;
    AircraftState auto1 = PanelFixture::aircraft(QStringLiteral("AUT1"));
    // inheritedBy is what makes the aircraft a finishing one. The due hand-off here, and the
    // conflict and low-altitude alert below, would each produce a need on an ordinary aircraft.
    auto1.inheritedBy = QStringLiteral("kestrel");
    auto1.handoffDue = true;
    f.session->setAircraft({auto1});
    f.alerts(QStringLiteral(R"({"conflicts":[{"a":"AUT1","b":"XYZ9"}],"msaw":["AUT1"]})"));
    // Proves that the alert message was taken in. Without this, a message that failed to parse
    // would leave the aircraft without a need and the test would pass for the wrong reason.
    QCOMPARE(f.session->alerts().conflicts.size(), 1);
    const QList<TrafficItem> s = TrafficPanel::sections(*f.session);
    QCOMPARE(s.size(), 1);
    QVERIFY(s.first().finishing);
    QVERIFY(!s.first().need);
}

void TestTrafficPanel::unknownSectorsReadAsTheirIds()
{
    // A sector no position or sector list names still says which one it is, never "the next
    // controller" or an empty name.
    PanelFixture f;
    AircraftState due = PanelFixture::aircraft(QStringLiteral("DUE1"));
    due.handoffDue = true;
    due.nextSectorId = QStringLiteral("ZQX_99");
    AircraftState offered = PanelFixture::aircraft(QStringLiteral("OFR1"), QStringLiteral("ZQX_98"));
    offered.handoffState = QStringLiteral("offered");
    offered.handoffTo = QStringLiteral("ME");
    f.session->setAircraft({due, offered});
    const QList<TrafficItem> s = TrafficPanel::sections(*f.session);
    QCOMPARE(s.size(), 2);
    // The two needs take their names from opposite ends: the due aircraft names the sector it goes
    // to, the offer names the sector that owns it now.
    QCOMPARE(s.at(0).need, amber("Hand off to ZQX_99"));
    QCOMPARE(s.at(1).need, amber("Handoff from ZQX_98 — tap to accept"));
}

void TestTrafficPanel::handOffNamesItsReceiver_data()
{
    QTest::addColumn<QString>("handoffState");
    QTest::addColumn<QString>("next");
    QTest::addColumn<double>("overdueSec");
    QTest::addColumn<Need>("need");
    // Once a hand-off exists, its receiver is named from handoffTo and not from the next sector,
    // which is empty here.
    QTest::newRow("accepted, no next sector any more") << "accepted" << "" << 0.0 << amber("ZQX_97 has it — switch it over");
    // Lateness still outranks the accepted state and turns the need red: 60 - 15 leaves 45 s. The
    // name remains the receiver's.
    QTest::newRow("accepted and late") << "accepted" << "" << 15.0 << bad("Hand off to ZQX_97 now — 45s");
    // The next sector has changed to ZQX_99 since the offer, but the one that refused is ZQX_97,
    // and naming the other would mislead the player.
    QTest::newRow("refused, another sector ahead now") << "rejected" << "ZQX_99" << 0.0
                                                       << bad("ZQX_97 refused the handoff — keep it");
    QTest::newRow("late, no hand-off yet") << "" << "ZQX_99" << 15.0 << bad("Hand off to ZQX_99 now — 45s");
}

void TestTrafficPanel::handOffNamesItsReceiver()
{
    // An aircraft on short final has no next sector left, yet the tower it was handed to has it.
    QFETCH(QString, handoffState);
    QFETCH(QString, next);
    QFETCH(double, overdueSec);
    QFETCH(Need, need);
    PanelFixture f;
    AircraftState a = PanelFixture::aircraft(QStringLiteral("FIN1"));
    a.handoffState = handoffState;
    // A receiver is set only together with a hand-off state, so the row without one has to fall
    // back on the next sector.
    a.handoffTo = handoffState.isEmpty() ? QString() : QStringLiteral("ZQX_97");
    a.nextSectorId = next;
    a.overdueSec = overdueSec;
    f.session->setAircraft({a});
    const QList<TrafficItem> s = TrafficPanel::sections(*f.session);
    QCOMPARE(s.size(), 1);
    QCOMPARE(s.at(0).need, need);
}

void TestTrafficPanel::vfrSwitch_data()
{
    QTest::addColumn<bool>("vfrOn");
    QTest::newRow("VFR traffic on") << true;
    QTest::newRow("VFR traffic off") << false;
}

void TestTrafficPanel::vfrSwitch()
{
    QFETCH(bool, vfrOn);
    PanelFixture f;
    f.session->setVfrTrafficField(vfrOn);
    // One VFR aircraft the player has and one on its way in. The switch covers both lists: turned
    // off, it takes even the player's own VFR aircraft off the board.
    AircraftState mine = PanelFixture::aircraft(QStringLiteral("N123AB"));
    mine.flightRules = QStringLiteral("VFR");
    AircraftState coming = PanelFixture::aircraft(QStringLiteral("N456CD"), QStringLiteral("NB"));
    coming.flightRules = QStringLiteral("VFR");
    coming.nextSectorId = QStringLiteral("ME");
    f.session->setAircraft({mine, coming});
    QCOMPARE(callsigns(TrafficPanel::sections(*f.session)), vfrOn ? QStringList{"N123AB"} : QStringList());
    QCOMPARE(callsigns(TrafficPanel::inboundItems(*f.session)), vfrOn ? QStringList{"N456CD"} : QStringList());
}

void TestTrafficPanel::inboundOrderAndNoRepeats()
{
    PanelFixture f;
    AircraftState near = PanelFixture::aircraft(QStringLiteral("NEAR1"), QStringLiteral("NB"));
    near.nextSectorId = QStringLiteral("ME");
    near.nextInNm = 3;
    AircraftState far = PanelFixture::aircraft(QStringLiteral("FAR1"), QStringLiteral("NB"));
    far.nextSectorId = QStringLiteral("ME");
    far.nextInNm = 30;
    AircraftState pointed = PanelFixture::aircraft(QStringLiteral("PO1"), QStringLiteral("NB"));
    pointed.pointOutTo = QStringLiteral("ME");
    pointed.nextInNm = 50;
    AircraftState offered = PanelFixture::aircraft(QStringLiteral("OFR1"), QStringLiteral("NB"));
    offered.nextSectorId = QStringLiteral("ME");
    offered.handoffState = QStringLiteral("offered");
    offered.handoffTo = QStringLiteral("ME");
    // The point-out is the farthest at 50 nm and comes last in the input, yet leads the list; the
    // other two follow by distance, 3 nm before 30. OFR1 is bound for ME as well but is left out,
    // being on offer to the player.
    f.session->setAircraft({far, near, offered, pointed});
    QCOMPARE(callsigns(TrafficPanel::inboundItems(*f.session)), (QStringList{"PO1", "NEAR1", "FAR1"}));

    TrafficPanel panel(*f.session, {}, {});
    QStringList shown;
    for (TrafficStrip *s : panel.strips())
        shown.append(s->item().ac.callsign);
    // The offered hand-off shows once, under "Needs you", never again under "Inbound".
    QCOMPARE(shown, (QStringList{"OFR1", "PO1", "NEAR1", "FAR1"}));
    // The strip after the offer is PO1, the first of the inbound group, and the board's strips
    // carry the same mark as the items.
    QVERIFY(panel.strips().at(1)->item().coming);
}

void TestTrafficPanel::stripsSelectAndTapAcceptsAnOffer()
{
    PanelFixture f;
    f.session->setEndpoint(EngineEndpoint::onDevice); // so the coordination goes out
    AircraftState offered = PanelFixture::aircraft(QStringLiteral("OFR1"), QStringLiteral("NB"));
    offered.handoffState = QStringLiteral("offered");
    offered.handoffTo = QStringLiteral("ME");
    f.session->setAircraft({offered, PanelFixture::aircraft(QStringLiteral("AAL1"))});
    std::optional<QString> selected;
    // The selection lives in the test and the board reaches it through these two callbacks, one
    // reading and one writing. They capture selected by reference, so it is declared before the
    // panel and outlives it.
    TrafficPanel panel(*f.session,
                       {[&selected] { return selected; }, [&selected](const std::optional<QString> &id) { selected = id; }}, {});
    panel.resize(360, 500);
    panel.show();
    // The offer is strip 0 because needs come before quiet traffic, although AAL1 is the aircraft
    // the player already has.
    QTest::mouseClick(panel.strips().at(0), Qt::LeftButton);
    QCOMPARE(selected, std::optional<QString>(QStringLiteral("OFR1")));
    // The selection is kept outside the board, so the board is told to show it before the strip's
    // own state is read.
    panel.showSelection();
    QVERIFY(panel.strips().at(0)->selected());
    // "Tap to accept": the tap accepts the offer, and a second one doesn't let it go.
    const auto accepted = [&f] {
        QStringList out;
        for (const QJsonObject &o : seat::coordinates(f.env.core))
            out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        return out;
    };
    // Exactly one message went out for one tap; a repeated one would make the list longer and fail
    // here.
    QCOMPARE(accepted(), QStringList{QStringLiteral(R"({"acceptHandoff":"OFR1"})")});
    // A second tap on an ordinary strip clears the selection, as AAL1 shows below. On an offer it
    // must leave OFR1 selected.
    QTest::mouseClick(panel.strips().at(0), Qt::LeftButton);
    QCOMPARE(selected, std::optional<QString>(QStringLiteral("OFR1")));
    QTest::mouseClick(panel.strips().at(1), Qt::LeftButton);
    QCOMPARE(selected, std::optional<QString>(QStringLiteral("AAL1")));
    QTest::mouseClick(panel.strips().at(1), Qt::LeftButton);
    QCOMPARE(selected, std::nullopt);
}

// Real pointer moves and presses: while the pointer is over the board its strips keep their
// places however the order changes, a press acts on the strip drawn under it, and the new
// order shows once the pointer leaves or rests.
void TestTrafficPanel::orderHoldsUnderThePointer()
{
    PanelFixture f;
    const AircraftState first = PanelFixture::aircraft(QStringLiteral("ASA817"));
    const AircraftState second = PanelFixture::aircraft(QStringLiteral("SWA522"));
    AircraftState secondNeeds = second;
    secondNeeds.handoffState = QStringLiteral("rejected"); // now needs the player: it goes first
    f.session->setAircraft({first, second});

    ShownBoard board(*f.session);
    QWidget &window = board.window;
    TrafficPanel &panel = board.panel;
    std::optional<QString> &selected = board.selected;
    // Pointer positions and enter events mean something only once the window is really on screen,
    // so everything below waits for this.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto order = [&board] { return board.order(); };
    QCOMPARE(order(), (QStringList{"ASA817", "SWA522"}));

    // The pointer rests on the first strip; SWA522 starts to need the player.
    TrafficStrip *aimed = panel.strips().at(0);
    // The point is fixed in window coordinates. If the strips moved, it would fall on another
    // strip, which is just what the checks below would notice.
    const QPoint aim = aimed->mapTo(&window, aimed->rect().center());
    QTest::mouseMove(&window, aim);
    // Whether the pointer is over a widget changes when the enter event arrives, not when the move
    // is sent, so this has to be polled.
    QTRY_VERIFY(panel.underMouse());
    const QRect before = aimed->geometry();
    f.session->setAircraft({first, secondNeeds});
    // Checked with no wait in between: the hold must already be in force when setAircraft returns,
    // or the strips would jump for a moment.
    QVERIFY(panel.orderHeld());
    QCOMPARE(order(), (QStringList{"ASA817", "SWA522"}));
    QCOMPARE(aimed->geometry(), before);
    // The strip still shows what changed on it.
    QCOMPARE(panel.strips().at(1)->item().need->bad, true);

    // The press lands on the strip drawn under the pointer, and the order changing again while
    // the button is down moves nothing either.
    // (The window system hands a press to the widget under the pointer.)
    QWidget *under = window.childAt(aim);
    QVERIFY(under);
    QTest::mousePress(under, Qt::LeftButton, {}, under->mapFrom(&window, aim));
    // The selection is made on the press, before the button comes up. The release further down
    // must not act a second time, since another click on the same strip would clear it.
    QCOMPARE(selected, std::optional<QString>(first.id));
    // Sent while the button is down. Had the strips been rebuilt or moved, the widget that took
    // the press would no longer be the one under the pointer.
    f.session->setAircraft({first, secondNeeds});
    QCOMPARE(window.childAt(aim), under);
    QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(&window, aim));
    QCOMPARE(selected, std::optional<QString>(first.id));
    QCOMPARE(order(), (QStringList{"ASA817", "SWA522"}));

    // The pointer leaves: the board takes its new order.
    QTest::mouseMove(&window, QPoint(700, 300));
    // The move ends beyond the board's right edge at 360. Leaving releases the order, after which
    // SWA522 with its refused hand-off goes first.
    QTRY_VERIFY(!panel.orderHeld());
    QCOMPARE(order(), (QStringList{"SWA522", "ASA817"}));

    // Back over the board and resting there: the next order shows after the rest.
    QTest::mouseMove(&window, aim);
    QTRY_VERIFY(panel.underMouse());
    // SWA522 needs nothing any more, so the waiting order is the session's own, ASA817 first. The
    // board still shows the opposite until the rest is over.
    f.session->setAircraft({first, second});
    QVERIFY(panel.orderHeld());
    QCOMPARE(order(), (QStringList{"SWA522", "ASA817"}));
    // The 20 seconds are only an upper limit for slow machines; the wait ends as soon as the hold
    // is released.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.orderHeld(), 20000);
    QCOMPARE(order(), (QStringList{"ASA817", "SWA522"}));

    // The pointer came to rest before the order changed: the order still shows after a rest,
    // not only once the pointer moves again.
    QTest::qWait(PointerHold::kRestMs + 200);
    // By now the pointer has been still for longer than a whole rest, so no further move will
    // start the timing. The change itself has to, or the order would stay held for good.
    f.session->setAircraft({first, secondNeeds});
    QVERIFY(panel.orderHeld());
    QCOMPARE(order(), (QStringList{"ASA817", "SWA522"}));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.orderHeld(), 20000);
    QCOMPARE(order(), (QStringList{"SWA522", "ASA817"}));
}

namespace {

// The strip drawn at `at` in `window`, if any.
TrafficStrip *stripAt(QWidget &window, QPoint at)
{
    // childAt returns the deepest widget, which may be a part inside a strip, so the search climbs
    // through the parents until it meets the strip. It ends with null over a heading, an empty
    // area or a point outside the board.
    for (QWidget *w = window.childAt(at); w; w = w->parentWidget()) {
        if (auto *strip = qobject_cast<TrafficStrip *>(w))
            return strip;
    }
    return nullptr;
}

QString callsignAt(QWidget &window, QPoint at)
{
    // Nothing drawn there gives an empty callsign, which matches no aircraft, so callers can
    // compare without a null check.
    const TrafficStrip *strip = stripAt(window, at);
    return strip ? strip->item().ac.callsign : QString();
}

} // namespace

void TestTrafficPanel::rowUnderARestingPointerStays_data()
{
    QTest::addColumn<QStringList>("was");        // the traffic before, "!" marking one that needs the player
    QTest::addColumn<QStringList>("then");       // the traffic afterwards
    QTest::addColumn<QStringList>("newOrder");   // the strips once the order shows
    QTest::addColumn<bool>("leave");             // the pointer leaves instead of resting
    QTest::addColumn<int>("waitingNeeds");       // strips needing the player said in the header meanwhile
    QTest::addColumn<QStringList>("leftBehind"); // greyed where they stood, above the aimed strip, at rest
    QTest::addColumn<int>("needsAbove");         // needing strips scrolled out of sight above, said at rest
    // Each row starts with FDX2572 as the second strip, the one the pointer rests on. A new row
    // must keep it there, because the test aims at index 1.
    const QStringList was{"AAL147", "FDX2572", "JBU1640", "UAL10"};
    QTest::newRow("inserted above") << was << QStringList{"AAL147", "AAL747", "FDX2572", "JBU1640", "UAL10"}
                                    << QStringList{"AAL147", "AAL747", "FDX2572", "JBU1640", "UAL10"} << false << 0
                                    << QStringList{} << 0;
    QTest::newRow("inserted below") << was << QStringList{"AAL147", "FDX2572", "DAL2499", "JBU1640", "UAL10"}
                                    << QStringList{"AAL147", "FDX2572", "DAL2499", "JBU1640", "UAL10"} << false << 0
                                    << QStringList{} << 0;
    // AAL147 stood above the aimed strip and is gone from the traffic, so its picture fills the
    // place it left. A row leaving from below needs none, as the JBU1640 case shows.
    QTest::newRow("top row leaves") << was << QStringList{"FDX2572", "JBU1640", "UAL10"}
                                    << QStringList{"FDX2572", "JBU1640", "UAL10"} << false << 0 << QStringList{"AAL147"} << 0;
    // The aimed aircraft itself goes, so a picture of it stays under the pointer. AAL1731 arrives
    // with a need: it is announced first because it isn't drawn yet, and at rest because it lies
    // scrolled out of sight above.
    QTest::newRow("the aimed one leaves, a card comes") << was << QStringList{"AAL147", "JBU1640", "UAL10", "!AAL1731"}
                                                       << QStringList{"AAL1731", "AAL147", "JBU1640", "UAL10"} << false << 1
                                                       << QStringList{"FDX2572"} << 1;
    QTest::newRow("row below leaves") << was << QStringList{"AAL147", "FDX2572", "UAL10"}
                                      << QStringList{"AAL147", "FDX2572", "UAL10"} << false << 0 << QStringList{} << 0;
    QTest::newRow("needs you gains a card") << was << QStringList{"AAL147", "FDX2572", "JBU1640", "UAL10", "!AAL1731"}
                                            << QStringList{"AAL1731", "AAL147", "FDX2572", "JBU1640", "UAL10"} << false << 1
                                            << QStringList{} << 1;
    // The aimed strip moves to the top, into a group of its own. What used to stand above it, the
    // "WORKING" heading and AAL147, now belongs below, so both remain as pictures. Nothing is
    // announced, since the needing strip is already drawn.
    QTest::newRow("the aimed one needs you") << was << QStringList{"AAL147", "!FDX2572", "JBU1640", "UAL10"}
                                             << QStringList{"FDX2572", "AAL147", "JBU1640", "UAL10"} << false << 0
                                             << QStringList{"WORKING", "AAL147"} << 0;
    QTest::newRow("the one above needs you no more")
        << QStringList{"!AAL147", "FDX2572", "JBU1640", "UAL10"} << QStringList{"FDX2572", "JBU1640", "UAL10", "AAL147"} << QStringList{"FDX2572", "JBU1640", "UAL10", "AAL147"}
        << false << 0 << QStringList{"NEEDS YOU · 0", "AAL147"} << 0;
    // Rows where the pointer leaves never reach the rest, so their last two columns are not
    // compared and stay empty.
    QTest::newRow("two cards, then the pointer leaves") << was
        << QStringList{"!AAL1731", "!DAL2499", "AAL147", "FDX2572", "JBU1640", "UAL10"}
        << QStringList{"AAL1731", "DAL2499", "AAL147", "FDX2572", "JBU1640", "UAL10"} << true << 2 << QStringList{} << 0;
    QTest::newRow("inserted above, then the pointer leaves") << was
        << QStringList{"AAL747", "AAL147", "FDX2572", "JBU1640", "UAL10"}
        << QStringList{"AAL747", "AAL147", "FDX2572", "JBU1640", "UAL10"} << true << 0 << QStringList{} << 0;
}

// A real pointer rests on FDX2572 while the board changes: the strip under it stays that
// aircraft's while the order waits, and once the pointer rests there the new order shows
// around it; leaving shows it too. A click then selects the aircraft drawn under the pointer.
void TestTrafficPanel::rowUnderARestingPointerStays()
{
    QFETCH(QStringList, was);
    QFETCH(QStringList, then);
    QFETCH(QStringList, newOrder);
    QFETCH(bool, leave);
    QFETCH(int, waitingNeeds);
    QFETCH(QStringList, leftBehind);
    QFETCH(int, needsAbove);
    PanelFixture f;
    // Builds the aircraft from the names in a row. The "!" is taken off before the callsign is
    // made and becomes a refused hand-off, the need that puts a strip at the top.
    const auto traffic = [](const QStringList &names) {
        QList<AircraftState> out;
        for (const QString &name : names) {
            AircraftState a = PanelFixture::aircraft(name.startsWith(u'!') ? name.mid(1) : name);
            if (name.startsWith(u'!'))
                a.handoffState = QStringLiteral("rejected"); // the player has to keep it
            out.append(a);
        }
        return out;
    };
    f.session->setAircraft(traffic(was));

    ShownBoard board(*f.session);
    QWidget &window = board.window;
    TrafficPanel &panel = board.panel;
    std::optional<QString> &selected = board.selected;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto order = [&board] { return board.order(); };
    auto *strips = panel.findChild<QScrollArea *>(QStringLiteral("trafficStrips"));
    TrafficStrip *aimed = panel.strips().at(1);
    const QPoint aim = aimed->mapTo(&window, aimed->rect().center());
    QTest::mouseMove(&window, aim);
    QTRY_VERIFY(panel.underMouse());
    QCOMPARE(callsignAt(window, aim), QStringLiteral("FDX2572"));

    f.session->setAircraft(traffic(then));
    // The order counts as held in every row, even where only something below the pointer changed.
    QVERIFY(panel.orderHeld());
    QCOMPARE(callsignAt(window, aim), QStringLiteral("FDX2572"));
    // A strip that needs the player and isn't drawn yet is said in the header.
    auto *waiting = panel.findChild<QLabel *>(QStringLiteral("waitingNeeds"));
    QCOMPARE(waiting->isVisible(), waitingNeeds > 0);
    // The text is matched up to "need", so "+1 need" passes whether or not the word goes on with
    // an s.
    if (waitingNeeds > 0)
        QVERIFY(waiting->text().startsWith(QStringLiteral("+%1 need").arg(waitingNeeds)));

    if (leave) {
        QTest::mouseMove(&window, QPoint(700, 300));
        QTRY_VERIFY(!panel.orderHeld());
        QCOMPARE(order(), newOrder);
        // The new cards are drawn now, so the announcement has nothing left to say.
        QVERIFY(!waiting->isVisible());
        // The pointer goes back so that both branches reach the shared press check with it on the
        // board.
        QTest::mouseMove(&window, aim);
        QTRY_VERIFY(panel.underMouse());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!panel.orderHeld(), 20000);
        QCOMPARE(order(), newOrder);
        // What stood above the strip and went stays drawn there, greyed: no empty room opens
        // over it. So does the strip under the pointer when its aircraft leaves the list. A
        // needing strip the rows scrolled out of sight is said in the header.
        QStringList greyed;
        // Collects the picture the pointer is on, if there is one. It is needed for the row in
        // which FDX2572 has left and no live strip can be under the pointer.
        QString greyedUnder;
        for (QWidget *w : panel.findChildren<QWidget *>(QStringLiteral("leftBehind"))) {
            if (!w->isVisible())
                continue;
            // A widget's geometry is in its parent's coordinates, so the aimed point is mapped
            // into the parent and not into the widget itself.
            if (w->geometry().contains(w->parentWidget()->mapFrom(&window, aim)))
                greyedUnder = w->accessibleName();
            greyed << w->accessibleName();
        }
        QCOMPARE(greyed, leftBehind);
        // Either the live strip or its picture must be under the pointer: in one form or the
        // other, FDX2572 hasn't moved from there.
        QCOMPARE(newOrder.contains(QStringLiteral("FDX2572")) ? callsignAt(window, aim) : greyedUnder, QStringLiteral("FDX2572"));
        // The picture of a strip that moved below selects its aircraft.
        for (QWidget *w : panel.findChildren<QWidget *>(QStringLiteral("leftBehind"))) {
            // Leaves out headings and aircraft that are gone, since neither is in the new order.
            // In the row where the aimed one needs the player, that passes over "WORKING" and
            // clicks AAL147 alone.
            if (!w->isVisible() || !newOrder.contains(w->accessibleName()) || w->accessibleName() == u"FDX2572")
                continue;
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, w->height() / 2));
            QCOMPARE(selected, std::optional<QString>(PanelFixture::aircraft(w->accessibleName()).id));
            // Cleared so that the final press starts with nothing selected; pressing a strip that
            // is selected already would let it go.
            selected.reset();
            QTest::mouseMove(&window, aim);
        }
        // No blank margin may remain at the top: the pictures or the scroll position, and not
        // empty space, keep the strip in its place.
        QCOMPARE(strips->widget()->contentsMargins().top(), 0);
        QCOMPARE(waiting->isVisible(), needsAbove > 0);
    }

    if (!newOrder.contains(QStringLiteral("FDX2572"))) {
        // A picture of a strip gone takes no click.
        QTest::mouseClick(window.childAt(aim), Qt::LeftButton, {}, window.childAt(aim)->mapFrom(&window, aim));
        QCOMPARE(selected, std::nullopt);
        // Leaving drops the pictures, and the order stays the one already shown at rest.
        QTest::mouseMove(&window, QPoint(720, 320));
        QTRY_VERIFY(panel.findChildren<QWidget *>(QStringLiteral("leftBehind")).isEmpty());
        QCOMPARE(order(), newOrder);
        // With FDX2572 gone there is no strip left at the aimed point to press, so the shared
        // check below doesn't apply.
        return;
    }
    // The press lands on what is drawn under the pointer.
    const QString drawn = callsignAt(window, aim);
    // An empty callsign here would mean that the pointer is over a heading or a gap, and the
    // comparison after the click would say nothing about strips.
    QVERIFY(!drawn.isEmpty());
    QWidget *under = window.childAt(aim);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&window, aim));
    QCOMPARE(selected, std::optional<QString>(drawn));
    // Holds only after a rest. When the pointer left, the board was laid out afresh with no strip
    // to keep in place, so another aircraft may be drawn at that point.
    if (!leave)
        QCOMPARE(drawn, QStringLiteral("FDX2572"));

    // Gone again, the board gives back the room it made around the strip, drops what it left
    // behind and shows its top again: what came in above is in sight.
    QTest::mouseMove(&window, QPoint(700, 300));
    QTRY_VERIFY(!panel.underMouse());
    QTRY_COMPARE(strips->widget()->contentsMargins(), QMargins());
    QTRY_VERIFY(panel.findChildren<QWidget *>(QStringLiteral("leftBehind")).isEmpty());
    QCOMPARE(strips->verticalScrollBar()->value(), 0);
    QVERIFY(!waiting->isVisible());
    QCOMPARE(order(), newOrder);
}

void TestTrafficPanel::tipStaysUnderARestingPointer_data()
{
    QTest::addColumn<QStringList>("then");     // the traffic afterwards, "!" marking one that needs the player
    QTest::addColumn<int>("aimedAltFt");       // FDX2572's altitude afterwards
    // The same three aircraft the test starts with. A row using this list changes no strip's
    // place, only what the aimed strip shows.
    const QStringList was{"AAL147", "FDX2572", "JBU1640"};
    QTest::newRow("its altitude changes") << was << 9000;
    QTest::newRow("inserted at the top, shown at rest") << QStringList{"AAL747", "AAL147", "FDX2572", "JBU1640"} << 8000;
    QTest::newRow("inserted just above, shown at rest") << QStringList{"AAL147", "AAL747", "FDX2572", "JBU1640"} << 8000;
    QTest::newRow("the row above leaves, shown at rest") << QStringList{"FDX2572", "JBU1640"} << 8000;
    QTest::newRow("a row below leaves") << QStringList{"AAL147", "FDX2572"} << 8000;
    // The refused hand-off changes the strip's line and also moves it to the top, so the tip has
    // to follow both its new text and its new place.
    QTest::newRow("its own line changes") << QStringList{"AAL147", "!FDX2572", "JBU1640"} << 8000;
}

// The tip of the strip under a resting pointer stays up while the board changes around it,
// showing the strip's line as it is now.
void TestTrafficPanel::tipStaysUnderARestingPointer()
{
    QFETCH(QStringList, then);
    QFETCH(int, aimedAltFt);
    PanelFixture f;
    // The altitude applies only to FDX2572 and only afterwards, so the first load is the same in
    // every row.
    const auto traffic = [aimedAltFt](const QStringList &names, bool after) {
        QList<AircraftState> out;
        for (const QString &name : names) {
            AircraftState a = PanelFixture::aircraft(name.startsWith(u'!') ? name.mid(1) : name);
            if (name.startsWith(u'!'))
                a.handoffState = QStringLiteral("rejected");
            a.destination = QStringLiteral("KLAX"); // the tip reads "To LAX"
            if (after && a.callsign == u"FDX2572")
                a.altFt = aimedAltFt;
            out.append(a);
        }
        return out;
    };
    f.session->setAircraft(traffic({"AAL147", "FDX2572", "JBU1640"}, false));
    ShownBoard board(*f.session);
    QVERIFY(QTest::qWaitForWindowExposed(&board.window));
    TrafficStrip *aimed = board.panel.strips().at(1);
    const QPoint aim = aimed->mapTo(&board.window, aimed->rect().center());
    QTest::mouseMove(&board.window, aim);
    QTRY_VERIFY(aimed->underMouse());
    // The tooltip event is sent straight to the strip, which brings the tip up without depending
    // on the hover delay of the platform.
    QHelpEvent help(QEvent::ToolTip, aimed->rect().center(), aimed->mapToGlobal(aimed->rect().center()));
    QApplication::sendEvent(aimed, &help);
    QTRY_VERIFY(QToolTip::isVisible());

    f.session->setAircraft(traffic(then, true));
    QTRY_VERIFY_WITH_TIMEOUT(!board.panel.orderHeld(), 20000);
    QTest::qWait(PointerHold::kRestMs); // a tip on its way out goes within this
    // First make sure that the strip is still under the pointer: a tip that stayed up over another
    // aircraft would be wrong, however correct its text.
    QCOMPARE(callsignAt(board.window, aim), QStringLiteral("FDX2572"));
    QVERIFY(QToolTip::isVisible());
    // Compared with the strip's tooltip as it is now, so a tip left standing with its old line
    // fails here. It also relies on the board keeping the same strip widget for the aircraft
    // throughout.
    QCOMPARE(QToolTip::text(), aimed->toolTip());
    // The tip is global to the application. Left up, it would satisfy the next row's visibility
    // check before that row had shown its own.
    QToolTip::hideText();
}

// Squeezed by a tall dock, the board gives the strips the height the frequency list took, and
// the list comes back with the room.
void TestTrafficPanel::shortBoardKeepsItsHeightForTheStrips()
{
    // The tower seat has others to call, so its board has a frequency list to give up. Without one
    // the test would have nothing to measure.
    PanelFixture f(QStringLiteral("TWR"));
    QList<AircraftState> traffic;
    for (const char *callsign : {"ASA817", "SWA522", "SKW1631", "DAL1027", "SWA882"})
        traffic.append(PanelFixture::aircraft(QString::fromLatin1(callsign), QStringLiteral("TWR")));
    f.session->setAircraft(traffic);
    TrafficPanel panel(*f.session, {}, {});
    QVERIFY(panel.strips().size() == traffic.size());
    panel.resize(360, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.frequencyList()->isVisible());
    auto *strips = panel.findChild<QWidget *>(QStringLiteral("trafficStrips"));
    // The height of the strips with the list showing; both later checks are measured against it.
    const int tall = strips->height();

    panel.resize(360, 300);
    QTRY_VERIFY(!panel.frequencyList()->isVisible());
    // 700 - tall is what everything but the strips takes up. Were that unchanged at 300, the
    // strips would have 300 - (700 - tall). With tall at 450, for example, that is 50, and they
    // must now exceed 90, so the room of the hidden list really went to them.
    QTRY_VERIFY(strips->height() > 300 - (700 - tall) + 40);
    // Its open or closed choice is the player's and stays as it was.
    QVERIFY(panel.frequencyList()->open());

    panel.resize(360, 700);
    QTRY_VERIFY(panel.frequencyList()->isVisible());
    // The height must come back exactly, so nothing of the squeezed layout may linger.
    QTRY_COMPARE(strips->height(), tall);
}

void TestTrafficPanel::emptyBoardAndPicture()
{
    PanelFixture f;
    {
        TrafficPanel empty(*f.session, {}, {});
        // This panel is never shown, so isVisible would be false for each child. isVisibleTo asks
        // whether the child would show if the panel did.
        QVERIFY(empty.findChild<QLabel *>(QStringLiteral("emptyText"))->isVisibleTo(&empty));
        QVERIFY(empty.strips().isEmpty());
        // KLAX has nobody else to call in this airspace: no list, header included.
        QVERIFY(!empty.frequencyList()->isVisibleTo(&empty));
    }

    // A full board, one strip selected, for looking at.
    AircraftState red = PanelFixture::aircraft(QStringLiteral("AAL1960"));
    // 12 s late leaves 48 on the countdown, a red need that puts this aircraft first and so makes
    // UAL2, with its amber one, the second strip.
    red.overdueSec = 12;
    red.nextSectorId = QStringLiteral("NB");
    red.destination = QStringLiteral("KSAN");
    AircraftState selectedOne = PanelFixture::aircraft(QStringLiteral("UAL2"));
    selectedOne.altFt = 7960;
    selectedOne.assignedAltFt = 12000;
    selectedOne.destination = QStringLiteral("KSFO");
    selectedOne.handoffDue = true;
    AircraftState auto1 = PanelFixture::aircraft(QStringLiteral("SKW3301"));
    auto1.inheritedBy = QStringLiteral("kestrel");
    auto1.procedureLabel = QStringLiteral("ORCKA5");
    AircraftState working = PanelFixture::aircraft(QStringLiteral("DAL88"));
    working.sopNote = QStringLiteral("Descend via the ANJLL4");
    AircraftState coming = PanelFixture::aircraft(QStringLiteral("SWA5"), QStringLiteral("NB"));
    coming.nextSectorId = QStringLiteral("ME");
    coming.nextInNm = 12.5;
    coming.altFt = 11000;
    coming.assignedAltFt = 8000;
    coming.destination = QStringLiteral("KLAX");
    f.session->setAircraft({red, selectedOne, auto1, working, coming});
    // Selected before the panel is built, so this also covers a board that has to show an existing
    // selection from the start.
    std::optional<QString> selected = QStringLiteral("UAL2");
    // The writing callback does nothing: this board is only looked at, and the selection must stay
    // on UAL2.
    TrafficPanel panel(*f.session, {[&selected] { return selected; }, [](const std::optional<QString> &) {}}, {});
    QVERIFY(grabTo(panel, QStringLiteral("traffic-panel"), QSize(360, 620)));
    TrafficStrip *strip = panel.strips().at(1);
    QCOMPARE(strip->item().ac.callsign, QStringLiteral("UAL2"));
    QVERIFY(strip->selected());
    // The selected strip keeps light text on its wash: the callsign's pixels are bright.
    const QImage image = strip->grab().toImage();
    // Counts light pixels in a patch of 66 by 20 that covers the callsign. More than 20 of its
    // 1320 must be brighter than 200 of 255, which dark text on the selection colour wouldn't
    // reach.
    int bright = 0;
    for (int x = 14; x < 80; ++x) {
        for (int y = 10; y < 30; ++y)
            bright += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
    }
    QVERIFY2(bright > 20, qPrintable(QString::number(bright)));
}

QTEST_MAIN(TestTrafficPanel)
#include "tst_trafficpanel.moc"
