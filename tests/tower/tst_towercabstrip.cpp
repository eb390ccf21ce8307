// The tower cab strip and the dock's cab button: the states a snapshot gives, the payloads they
// send, refusals, and engine texts kept as text.

#include "tower/TowerCabDockButton.h"
#include "tower/TowerCabStrip.h"

#include "engine/TowerModel.h"
#include "panels/PanelFixture.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The tables compare tints as whole QColor values, so these five have to equal the strip's colours
// channel for channel. A change of palette there has to be made here too.
const QColor amber(255, 181, 71);
const QColor green(74, 222, 159);
const QColor cyan(94, 230, 255);
const QColor slate(154, 168, 187);
const QColor dimSlate(95, 109, 128);

// KSAN's tower "TWR" with its partner "TW2" (LAX-S); `extra` adds members.
TowerCabSnapshot snapshot(const QString &extra = {})
{
    // `extra` is a bare list of JSON members without a comma at either end: the comma before it is
    // added here, and only when there is something to add. Two members in one `extra` need their
    // own comma between them. Rows rely on 27 coming first in myRunways and on the partner runways
    // reading "24L/24R" when joined.
    const QString json = uR"({"airport":"KSAN","mySectorId":"TWR","myRunways":["27","09"],"partnerSectorId":"TW2",)"
                         uR"("partnerShortLabel":"LAX-S","partnerFreq":"118.300","partnerRunways":["24L","24R"])"_s +
                         (extra.isEmpty() ? QString() : u","_s + extra) + u"}"_s;
    const auto cab = TowerCabSnapshot::decodeJSON(json);
    // A fixture that doesn't decode ends the whole run and prints its JSON. That way a slip in
    // `extra` is not mistaken for a wrong state in one row.
    if (!cab)
        qFatal("bad fixture %s", qPrintable(json));
    return *cab;
}

QString reservation(const QString &sector, const QString &status, const QString &cs = u"SWA12"_s, int remaining = 38)
{
    // The three-argument arg() fills %1 to %3 by number, so the status lands after the fixed
    // runway; the second call fills the %4 that is left, unquoted, as a number. The runway is 24L
    // whichever sector holds the reservation, so the player's own claims read 24L as well.
    return uR"("reservation":{"sectorId":"%1","callsign":"%2","runway":"24L","status":"%3","remainingSec":%4})"_s.arg(sector, cs, status)
        .arg(remaining);
}

QStringList labels(const TowerCabStrip::State &s)
{
    // Flattened to a list so that one comparison checks the number and order of the buttons along
    // with their texts.
    QStringList out;
    for (const auto &a : s.actions)
        out.append(a.label);
    return out;
}

QStringList actions(const TowerCabStrip::State &s)
{
    // An action without an "action" member adds an empty string instead of being skipped, so the
    // list stays in step with labels().
    QStringList out;
    for (const auto &a : s.actions)
        out.append(a.action.value(u"action").toString());
    return out;
}

QString compact(const QJsonObject &o)
{
    // QJsonObject keeps its keys sorted, so expected payloads must list them alphabetically, as in
    // action, callsign, runway. The comparison is on text, and another order would fail although
    // the JSON means the same.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// One of the player's departures from KSAN, taxiing to 27.
AircraftState departure(const QString &cs = u"AAL3"_s, const QString &runway = u"27"_s)
{
    // Owner, phase, origin and runway set here are what make the aircraft claimable. Tests start
    // from this one and change a single trait to see the claim lose its callsign.
    AircraftState a = PanelFixture::aircraft(cs, u"TWR"_s);
    a.phase = u"taxi"_s;
    a.origin = u"KSAN"_s;
    a.destination = u"KLAX"_s;
    a.runway = runway;
    return a;
}

// KSAN's tower seat on the in-process core, whose sends the test reads.
struct Cab : PanelFixture
{
    // The seat is the same "TWR" that snapshot() gives as mySectorId, so reservations made for TWR
    // count as the player's own.
    Cab() : PanelFixture(u"TWR"_s) { session->setEndpoint(EngineEndpoint::onDevice); }
};

} // namespace

// The table tests call the static functions and compare plain values; the widget tests click real
// buttons and read what arrived at the fixture's core. A test that needs a session builds its own
// Cab, so sends and refusals don't leak from one row into the next.
class TestTowerCabStrip : public QObject
{
    Q_OBJECT

private slots:
    // The first case that fits; other combinations fall through to held or idle.
    void states_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("seconds"); // -1: no countdown
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("actions");
        // Added to a reservation with a comma in between, since both are bare members of the same
        // object.
        const QString next = uR"("myNextDeparture":{"callsign":"AAL3","runway":"27"})"_s;
        // The ** pairs are the strip's own bold markers, which are still in the state's line and
        // become tags only in the label. The 38 comes from the helper's default remainingSec, and
        // the claim button names the player's next departure with its runway in brackets.
        QTest::newRow("partner heads-up") << reservation(u"TW2"_s, u"heads_up"_s) + u',' + next << u"Planning **24L** · **SWA12**"_s << 38 << amber
                                          << QStringList{u"✓ Go ahead"_s, u"✋ I'm next (AAL3 (27))"_s, u"⏸ Hold"_s}
                                          << QStringList{u"approve"_s, u"claim"_s, u"hold_partner"_s};
        // An empty callsign reads "dep" here, and 0 seconds is still a countdown. With no next
        // departure in the snapshot the claim button falls back to the player's first runway, 27.
        QTest::newRow("heads-up without a callsign") << reservation(u"TW2"_s, u"heads_up"_s, {}, 0) << u"Planning **24L** · **dep**"_s << 0
                                                     << amber << QStringList{u"✓ Go ahead"_s, u"✋ I'm next (27)"_s, u"⏸ Hold"_s}
                                                     << QStringList{u"approve"_s, u"claim"_s, u"hold_partner"_s};
        // The reservation still carries 38 seconds, but a rolling departure shows no countdown.
        // Approve and hold are gone as well, leaving the claim.
        QTest::newRow("partner rolling") << reservation(u"TW2"_s, u"rolling"_s) << u"Rolling **24L** · **SWA12** — crossing active"_s << -1
                                         << amber << QStringList{u"📢 Call next · 27"_s} << QStringList{u"claim"_s};
        QTest::newRow("my claim, 5 s") << reservation(u"TWR"_s, u"claimed"_s, u"AAL3"_s, 5) << u"You're next on **24L** · **AAL3** — LAX-S holding"_s
                                       << 5 << green << QStringList{u"✕ Cancel"_s} << QStringList{u"cancel"_s};
        // For the player's own claim 0 seconds means no countdown, unlike the heads-up row above.
        // An empty callsign drops its whole part of the line instead of reading "dep".
        QTest::newRow("my claim, 0 s, no callsign") << reservation(u"TWR"_s, u"claimed"_s, {}, 0) << u"You're next on **24L** — LAX-S holding"_s
                                                    << -1 << green << QStringList{u"✕ Cancel"_s} << QStringList{u"cancel"_s};
        // Once the player's own departure rolls there is nothing left to press, so both lists are
        // empty.
        QTest::newRow("mine rolling") << reservation(u"TWR"_s, u"rolling"_s, u"AAL3"_s) << u"Rolling **24L** · **AAL3** — LAX-S holding"_s << -1
                                      << green << QStringList{} << QStringList{};
        // The partner's next departure has no runway, so the bracket shows the joined list
        // 24L/24R. The resume button names that list too.
        QTest::newRow("partner held 45 s") << uR"("partnerHeldSec":45,"partnerNextDeparture":{"callsign":"SWA9","runway":""})"_s
                                           << u"LAX-S held · **SWA9** (24L/24R)"_s << 45 << amber
                                           << QStringList{u"▶ Resume 24L/24R"_s, u"📢 Call next · 27"_s}
                                           << QStringList{u"resume_partner"_s, u"claim"_s};
        // Held means more than 0 seconds. A zero gives the same state as a snapshot without the
        // member, with Hold offered instead of Resume.
        QTest::newRow("held 0 s is idle") << uR"("partnerHeldSec":0)"_s << u"No crossing departure queued on 24L/24R"_s << -1 << dimSlate
                                          << QStringList{u"📢 Call next · 27"_s, u"⏸ Hold 24L/24R"_s} << QStringList{u"claim"_s, u"hold_partner"_s};
        // The departure's own runway 24R replaces the joined list in the line, while the hold
        // button still names both runways, because a hold covers the partner and not one
        // departure.
        QTest::newRow("idle with the partner's next") << uR"("partnerNextDeparture":{"callsign":"SWA9","runway":"24R"})"_s
                                                      << u"Next on **24R**: **SWA9**"_s << -1 << dimSlate
                                                      << QStringList{u"📢 Call next · 27"_s, u"⏸ Hold 24L/24R"_s}
                                                      << QStringList{u"claim"_s, u"hold_partner"_s};
        // The second literal starts with its own comma because it follows the reservation
        // directly. A claim by the partner has no case of its own, so the 12 held seconds decide
        // the state and the reservation's 38 are ignored.
        QTest::newRow("partner 'claimed' falls through to held") << reservation(u"TW2"_s, u"claimed"_s) + uR"(,"partnerHeldSec":12)"_s
                                                                 << u"LAX-S held"_s << 12 << amber
                                                                 << QStringList{u"▶ Resume 24L/24R"_s, u"📢 Call next · 27"_s}
                                                                 << QStringList{u"resume_partner"_s, u"claim"_s};
        // ZZZ is neither mySectorId nor partnerSectorId, so its heads-up must not offer an
        // approval or show its 38 seconds.
        QTest::newRow("a third sector's reservation is idle") << reservation(u"ZZZ"_s, u"heads_up"_s)
                                                              << u"No crossing departure queued on 24L/24R"_s << -1 << dimSlate
                                                              << QStringList{u"📢 Call next · 27"_s, u"⏸ Hold 24L/24R"_s}
                                                              << QStringList{u"claim"_s, u"hold_partner"_s};
    }
    void states()
    {
        QFETCH(QString, extra);
        QFETCH(QString, line);
        QFETCH(int, seconds);
        QFETCH(QColor, tint);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, actions);
        Cab f;
        // state() is static and takes everything it needs as arguments, so no strip is built here.
        // The last argument is the selected aircraft, none in these rows.
        const TowerCabStrip::State s = TowerCabStrip::state(*f.session, snapshot(extra), std::nullopt);
        QCOMPARE(s.line, line);
        // The table's -1 becomes an empty optional, which keeps "no countdown" apart from a
        // countdown standing at 0. One heads-up row expects the latter.
        QCOMPARE(s.seconds, seconds < 0 ? std::nullopt : std::optional<qint64>(seconds));
        QCOMPARE(s.tint, tint);
        // The fetched locals hide the helpers of the same name, and the leading :: reaches the
        // functions again.
        QCOMPARE(::labels(s), labels);
        QCOMPARE(::actions(s), actions);
    }

    void headsUpHelpAndTints()
    {
        Cab f;
        const auto s = TowerCabStrip::state(*f.session, snapshot(reservation(u"TW2"_s, u"heads_up"_s)), std::nullopt);
        // The help texts name the partner by its short label LAX-S and not by its sector id TW2.
        // The positions 0, 1, 2 are approve, claim and hold, as in the heads-up row of states().
        QCOMPARE(s.actions.at(0).help, u"Approve LAX-S's crossing departure now"_s);
        QCOMPARE(s.actions.at(1).help, u"Wave off LAX-S and take the next crossing gap for your runway"_s);
        QCOMPARE(s.actions.at(2).help, u"Hold LAX-S's crossing departures for 60 s"_s);
        QCOMPARE(s.actions.at(0).tint, green);
        QCOMPARE(s.actions.at(1).tint, cyan);
        QCOMPARE(s.actions.at(2).tint, amber);
        const auto idle = TowerCabStrip::state(*f.session, snapshot(), std::nullopt);
        // Position 1 is the hold button when idle. It is slate there, while the same hold is amber
        // during a heads-up.
        QCOMPARE(idle.actions.at(1).tint, slate);
    }

    void myNextLabel_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        // Ends with a comma, so each row begins with a member and closes the object itself. The
        // empty partnerRunways is what the check for "—" in myNextLabel() relies on.
        const QString base = uR"({"airport":"KSAN","mySectorId":"TWR","partnerSectorId":"TW2","partnerShortLabel":"N","partnerFreq":"1","partnerRunways":[],)"_s;
        // Runway 09 isn't among myRunways, which shows that the bracket takes the departure's
        // runway and not the seat's list.
        QTest::newRow("next with its runway") << base + uR"("myRunways":["27"],"myNextDeparture":{"callsign":"AAL3","runway":"09"}})"_s << u"AAL3 (09)"_s;
        // A known departure without a runway stays a bare callsign; 27 is not borrowed for it.
        QTest::newRow("next without a runway") << base + uR"("myRunways":["27"],"myNextDeparture":{"callsign":"AAL3","runway":""}})"_s << u"AAL3"_s;
        QTest::newRow("no next: the first runway") << base + uR"("myRunways":["27","09"]})"_s << u"27"_s;
        QTest::newRow("no runway either") << base + uR"("myRunways":[]})"_s << u"mine"_s;
    }
    void myNextLabel()
    {
        QFETCH(QString, json);
        QFETCH(QString, label);
        const auto cab = TowerCabSnapshot::decodeJSON(json);
        QVERIFY(cab);
        QCOMPARE(TowerCabStrip::myNextLabel(*cab), label);
        QVERIFY(TowerCabStrip::partnerRunways(*cab) == u"—"_s);
    }

    // The claim names the selected aircraft only for one of the player's departures from here.
    void claimAction_data()
    {
        QTest::addColumn<std::optional<AircraftState>>("selected");
        QTest::addColumn<QString>("payload");
        // The explicit empty runway replaces the helper's default of 27.
        AircraftState noRunway = departure(u"AAL3"_s, {});
        AircraftState arrival = departure();
        // Swapping the two ends makes it land here. It is still owned by TWR and in phase taxi, so
        // the origin alone has to rule it out.
        arrival.origin = u"KLAX"_s;
        arrival.destination = u"KSAN"_s;
        AircraftState theirs = departure();
        theirs.ownerSectorId = u"NB"_s;
        AircraftState airborne = departure();
        // An empty phase is how an airborne aircraft appears in these rows.
        airborne.phase.clear();
        QTest::newRow("my departure with a runway") << std::optional(departure()) << uR"({"action":"claim","callsign":"AAL3","runway":"27"})"_s;
        // A missing runway leaves the key out of the payload altogether; it is not sent as an
        // empty string.
        QTest::newRow("my departure, no runway") << std::optional(noRunway) << uR"({"action":"claim","callsign":"AAL3"})"_s;
        QTest::newRow("an arrival") << std::optional(arrival) << uR"({"action":"claim"})"_s;
        QTest::newRow("someone else's") << std::optional(theirs) << uR"({"action":"claim"})"_s;
        QTest::newRow("airborne") << std::optional(airborne) << uR"({"action":"claim"})"_s;
        QTest::newRow("nothing selected") << std::optional<AircraftState>() << uR"({"action":"claim"})"_s;
    }
    void claimAction()
    {
        QFETCH(std::optional<AircraftState>, selected);
        QFETCH(QString, payload);
        Cab f;
        QCOMPARE(compact(TowerCabStrip::claimAction(*f.session, snapshot(), selected)), payload);
        // Both claim buttons send it.
        const auto s = TowerCabStrip::state(*f.session, snapshot(reservation(u"TW2"_s, u"heads_up"_s)), selected);
        // Position 1 of a heads-up is the claim. Its action must carry the same callsign and
        // runway as the idle strip's, so both have to be built from the selection in one way.
        QCOMPARE(compact(s.actions.at(1).action), payload);
    }

    // A refusal stays under the buttons through new snapshots until a click goes out.
    void refusals()
    {
        Cab f;
        // Clicks are refused while the session's time is before 130. The test later sets the time
        // to exactly 130 and the click goes out, so the end second is already free.
        f.session->setReliefUntilSec(130);
        TowerCabStrip strip(*f.session, snapshot(reservation(u"TW2"_s, u"heads_up"_s)), std::nullopt);
        auto *error = strip.findChild<QLabel *>(u"error"_s);
        // Looks the button up afresh at each call, so a strip that rebuilt its buttons would hand
        // back another pointer, and a missing button gives null.
        auto hold = [&] {
            for (auto *b : strip.findChildren<QPushButton *>())
                if (b->text() == u"⏸ Hold"_s)
                    return b;
            // The cast gives both returns the type QPushButton *, without which the lambda's
            // return type could not be deduced.
            return static_cast<QPushButton *>(nullptr);
        };
        QVERIFY(hold());
        hold()->click();
        QCOMPARE(strip.error(), std::optional<QString>(u"You're still taking the briefing."_s));
        QCOMPARE(error->text(), u"You're still taking the briefing."_s);
        // isHidden() tells whether the label itself was hidden. isVisible() would also depend on
        // its parents being on screen.
        QVERIFY(!error->isHidden());
        QVERIFY(seat::coordinates(f.env.core).isEmpty());

        QPushButton *before = hold();
        // One second less is the ordinary tick of a countdown. Rebuilding the buttons on it could
        // take one away between press and release, and clearing the refusal would remove it before
        // it is read.
        strip.setCab(snapshot(reservation(u"TW2"_s, u"heads_up"_s, u"SWA12"_s, 37)));
        QCOMPARE(hold(), before); // updated in place: same buttons, the refusal kept
        QVERIFY(!error->isHidden());

        f.session->setWorldTimeSec(130);
        hold()->click();
        QCOMPARE(strip.error(), std::nullopt);
        QVERIFY(error->isHidden());
        const auto sent = seat::coordinates(f.env.core);
        // One send in all: the refused click was dropped, not kept back and delivered once the
        // relief was over.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(compact(sent.first()), uR"({"towerCab":{"action":"hold_partner"}})"_s);
    }

    // Engine texts stay text: the line is built of escaped pieces, the header is plain.
    void escaping()
    {
        Cab f;
        // Holds a tag and an entity that is already escaped. Escaping it once turns &amp; into
        // &amp;amp;, so text that was left alone or escaped twice would both differ from the
        // expected line.
        const QString hostile = u"<img src=x>&amp;"_s;
        TowerCabSnapshot cab = snapshot(reservation(u"TW2"_s, u"heads_up"_s));
        cab.reservation->callsign = hostile;
        cab.partnerShortLabel = u"<b>LAX</b>"_s;
        TowerCabStrip strip(*f.session, cab, std::nullopt);
        auto *line = strip.findChild<QLabel *>(u"line"_s);
        // The only real tags are those made from the strip's ** markers. They are put around
        // pieces escaped beforehand, which is why the callsign's own brackets come out as
        // entities.
        QCOMPARE(line->text(), u"Planning <b>24L</b> · <b>&lt;img src=x&gt;&amp;amp;</b>"_s);
        auto *partner = strip.findChild<QLabel *>(u"partner"_s);
        // With Qt's automatic format the label would take <b>LAX</b> for markup. Plain format
        // shows the characters as they are, so this text needs no escaping.
        QCOMPARE(partner->textFormat(), Qt::PlainText);
        QCOMPARE(partner->text(), u"<b>LAX</b> · 118.300 (24L/24R)"_s);
        QCOMPARE(TowerCabStrip::richLine(u"a ** b"_s), u"a ** b"_s); // an unpaired marker stays
    }

    // No snapshot hides the strip; the next one shows it again.
    void showsAndHides()
    {
        Cab f;
        TowerCabStrip strip(*f.session, std::nullopt, std::nullopt);
        QVERIFY(strip.isHidden());
        strip.setCab(snapshot());
        // A parentless widget starts hidden in Qt, so this holds only because setCab() showed the
        // strip itself.
        QVERIFY(!strip.isHidden());
        QCOMPARE(strip.findChild<QLabel *>(u"line"_s)->text(), u"No crossing departure queued on 24L/24R"_s);
        strip.setCab(std::nullopt);
        QVERIFY(strip.isHidden());
    }

    void dockButton_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("runway");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("label"); // empty: no button
        QTest::addColumn<QString>("payload");
        // %1 is the runway the button is expected to name. The callsign is fixed because
        // dockButton() builds its aircraft as AAL3.
        const QString claim = uR"({"action":"claim","callsign":"AAL3","runway":"%1"})"_s;
        // 09 is the aircraft's own runway and wins over 27, the only one the snapshot in
        // dockButton() lists.
        QTest::newRow("taxiing departure") << u"taxi"_s << u"KSAN"_s << u"KLAX"_s << u"09"_s << QString() << u"📢 Call next 09"_s << claim.arg(u"09");
        // The dock fills a missing runway with the first of mine and sends it too. The strip's
        // claim differs: it leaves the runway out, as claimAction_data() shows.
        QTest::newRow("no runway: the first of mine") << u"parked"_s << u"KSAN"_s << u"KLAX"_s << QString() << QString() << u"📢 Call next 27"_s
                                                      << claim.arg(u"27");
        QTest::newRow("at the runway") << u"takeoff"_s << u"KSAN"_s << u"KLAX"_s << u"27"_s << QString() << QString() << QString();
        QTest::newRow("airborne") << QString() << u"KSAN"_s << u"KLAX"_s << u"27"_s << QString() << QString() << QString();
        QTest::newRow("an arrival from elsewhere") << u"taxi"_s << u"KLAX"_s << u"KSAN"_s << u"27"_s << QString() << QString() << QString();
        // It leaves from KSAN and returns there. Ruling out aircraft bound for KSAN would wrongly
        // take the button from it, so the origin has to decide.
        QTest::newRow("a pattern flight") << u"taxi"_s << u"KSAN"_s << u"KSAN"_s << u"27"_s << QString() << u"📢 Call next 27"_s << claim.arg(u"27");
        // The reservation names 24L but the label says 27, so the runway shown is the aircraft's
        // and not the reservation's. A click now cancels, with no callsign in the payload.
        QTest::newRow("claimed for it") << u"taxi"_s << u"KSAN"_s << u"KLAX"_s << u"27"_s << reservation(u"TWR"_s, u"claimed"_s, u"AAL3"_s)
                                        << u"✓ Cab: Next (27)"_s << uR"({"action":"cancel"})"_s;
        // Without a callsign the claim is matched by runway. The aircraft has none either, so its
        // fallback 27 is compared with the reservation's 27.
        QTest::newRow("claimed for the runway, no callsign") << u"taxi"_s << u"KSAN"_s << u"KLAX"_s << QString()
                                                             << uR"("reservation":{"sectorId":"TWR","callsign":"","runway":"27","status":"claimed","remainingSec":9})"_s
                                                             << u"✓ Cab: Next (27)"_s << uR"({"action":"cancel"})"_s;
        // The seat holds a claim, but for UAL1. The button for AAL3 must offer its own call and
        // not cancel the other one.
        QTest::newRow("another's claim") << u"taxi"_s << u"KSAN"_s << u"KLAX"_s << u"27"_s << reservation(u"TWR"_s, u"claimed"_s, u"UAL1"_s)
                                         << u"📢 Call next 27"_s << claim.arg(u"27");
    }
    void dockButton()
    {
        QFETCH(QString, phase);
        QFETCH(QString, origin);
        QFETCH(QString, destination);
        QFETCH(QString, runway);
        QFETCH(QString, extra);
        QFETCH(QString, label);
        QFETCH(QString, payload);
        Cab f;
        AircraftState a = departure(u"AAL3"_s, runway);
        a.phase = phase;
        a.origin = origin;
        a.destination = destination;
        f.session->setAircraft({a});
        TowerCabDockButton button(*f.session, a);
        QVERIFY(button.isHidden()); // no snapshot yet
        // The snapshot arrives after the button was built, so the test also covers the button
        // following the model. Parsing and printing the JSON again makes it compact before the
        // model gets it.
        f.session->tower().applyCabJson(QString::fromUtf8(QJsonDocument::fromJson(
            uR"({"airport":"KSAN","mySectorId":"TWR","myRunways":["27"],"partnerSectorId":"TW2","partnerShortLabel":"LAX-S","partnerFreq":"1","partnerRunways":["24L"]%1})"_s
                .arg(extra.isEmpty() ? QString() : u","_s + extra).toUtf8()).toJson(QJsonDocument::Compact)));
        // Without this, rows that expect no button would pass on a snapshot that failed to decode.
        QVERIFY(f.session->tower().cab());
        QCOMPARE(button.isHidden(), label.isEmpty());
        if (label.isEmpty())
            return;
        QCOMPARE(button.button()->text(), label);
        button.button()->click();
        const auto sent = seat::coordinates(f.env.core);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(compact(sent.first().value(u"towerCab").toObject()), payload);
    }

    // The dock has no place for a refusal: nothing is sent and nothing shown.
    void dockButtonDuringTheRelief()
    {
        Cab f;
        f.session->setReliefUntilSec(200);
        f.session->tower().setCab(snapshot());
        TowerCabDockButton button(*f.session, departure());
        // The button stays on offer during the relief; the refusal happens at the click.
        QVERIFY(!button.isHidden());
        button.button()->click();
        QVERIFY(seat::coordinates(f.env.core).isEmpty());
        QCOMPARE(button.findChildren<QLabel *>().size(), 0);
    }

    // At the sizes the scope gives them the strips keep every piece whole inside the card, the
    // buttons apart, and the card washed in the state's tint; the dock button's face fits it.
    void drawnWithinItsCard()
    {
        Cab f;
        f.session->setReliefUntilSec(130);
        TowerCabStrip strip(*f.session, snapshot(reservation(u"TW2"_s, u"heads_up"_s) + uR"(,"myNextDeparture":{"callsign":"AAL3","runway":"27"})"_s),
                            std::nullopt);
        // The first button is the approval. Clicking it during the relief brings up the refusal,
        // so the picture and the layout check below include the error line, the tallest form of
        // this card.
        strip.findChildren<QPushButton *>().first()->click();
        QVERIFY(grabTo(strip, u"tower-cab-strip"_s, QSize(360, 220)));
        QVERIFY(!strip.findChild<QLabel *>(u"error"_s)->isHidden());
        QCOMPARE(laidOutProblem(strip), QString());
        // The expected tint comes from state() for the snapshot the strip holds, so the check
        // follows the state's colour instead of fixing amber. A 0 means within tolerance.
        QCOMPARE(washOffBy(strip, TowerCabStrip::state(*f.session, *strip.cab(), std::nullopt).tint), 0);

        TowerCabStrip held(*f.session, snapshot(uR"("partnerHeldSec":60,"partnerNextDeparture":{"callsign":"SWA9","runway":"24R"})"_s), std::nullopt);
        QVERIFY(grabTo(held, u"tower-cab-strip-held"_s, QSize(360, 180)));
        QCOMPARE(laidOutProblem(held), QString());
        QCOMPARE(washOffBy(held, TowerCabStrip::state(*f.session, *held.cab(), std::nullopt).tint), 0);

        f.session->tower().setCab(snapshot(reservation(u"TWR"_s, u"claimed"_s, u"AAL3"_s)));
        TowerCabDockButton claimed(*f.session, departure());
        QVERIFY(grabTo(claimed, u"tower-cab-dock-button"_s, QSize(260, 60)));
        // laidOutProblem() skips hidden children, so with the button hidden the next check would
        // pass without looking at anything.
        QVERIFY(claimed.button()->isVisible());
        QCOMPARE(laidOutProblem(claimed), QString());
    }

private:
    // The first visible label or button cut by `w`'s edge, a plain label whose text is wider than
    // its box, or two buttons on each other; empty when there is none.
    static QString laidOutProblem(QWidget &w)
    {
        // Holds the buttons already passed. Each new one is compared with these alone, which
        // covers every pair once.
        QList<QRect> buttons;
        for (QWidget *child : w.findChildren<QWidget *>()) {
            if (!child->isVisible() || !(qobject_cast<QLabel *>(child) || qobject_cast<QPushButton *>(child)))
                continue;
            // Children may sit inside nested containers, so the position is mapped to the card
            // before it is compared with the card's edge or another button.
            const QRect r(child->mapTo(&w, QPoint(0, 0)), child->size());
            const QString name = child->objectName() + u' ' + child->property("text").toString();
            if (!w.rect().contains(r))
                return u"cut by the edge: "_s + name;
            // Rich labels are left out because their text() includes the tags and would measure
            // too wide, and wrapping ones because a long text there goes onto further lines.
            if (auto *label = qobject_cast<QLabel *>(child); label && label->textFormat() == Qt::PlainText && !label->wordWrap()
                && label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
                return u"text wider than its label: "_s + name;
            if (auto *button = qobject_cast<QPushButton *>(child)) {
                if (button->fontMetrics().horizontalAdvance(button->text()) > button->width())
                    return u"text wider than its button: "_s + name;
                for (const QRect &other : std::as_const(buttons))
                    if (other.intersects(r))
                        return u"buttons on each other: "_s + name;
                buttons.append(r);
            }
        }
        return {};
    }
    // How far (largest channel difference) the card's blank left edge is from the ink washed with
    // `tint` at 6 %, less a few levels of rounding.
    static int washOffBy(QWidget &w, const QColor &tint)
    {
        const QImage image = w.grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        // The image is in device pixels, so the point 4 in from the left at mid-height is scaled
        // by the ratio. It has to fall on bare card: a border or text there would be measured
        // instead of the wash.
        const QColor p = image.pixelColor(int(4 * dpr), int(w.height() / 2 * dpr));
        const QColor ink(5, 8, 13);
        // Moves 6 % of the way from ink to tint. For amber, red gives 5 + 250 * 0.06 = 20, green 8
        // + 173 * 0.06 = 18 and blue 13 + 58 * 0.06 = 16 after rounding.
        const auto mix = [](int a, int b) { return int(std::lround(a + (b - a) * 0.06)); };
        const int off = std::max({std::abs(p.red() - mix(ink.red(), tint.red())), std::abs(p.green() - mix(ink.green(), tint.green())),
                                  std::abs(p.blue() - mix(ink.blue(), tint.blue()))});
        // A difference of up to 2 levels counts as none; a difference of 5 is reported as 3.
        return std::max(0, off - 2);
    }
};

// The test class is declared in this .cpp, so its moc output has to be included after it, or the
// meta-object code would be missing at link time.
QTEST_MAIN(TestTowerCabStrip)
#include "tst_towercabstrip.moc"
