// The dock's hand-off, take-over and release controls against a real session and a scripted
// core: the ownership row's rules and texts, the hand-off control's faces, Accept with its
// watchdog, the release control's states and its refusal during the relief, and when a tower
// seat still needs a release. Coordination is checked as the JSON that left.
#include "engine/SeatFixture.h"
#include "instructions/Dock.h"
#include "instructions/DockControl.h"
#include "instructions/DockHandOff.h"
#include "instructions/DockModel.h"
#include "theme/PointerHold.h"
#include "theme/ScopeTheme.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tst_dockhandoff {

using namespace Qt::StringLiterals;

namespace {

// The owner is the sector that works the aircraft, and an empty string leaves it with nobody. The
// callsign AAL1 and the id id-AAL1 differ on purpose of the checks below: outgoing JSON is
// compared with the callsign, accepting() with the id.
AircraftState plane(const QString &owner)
{
    AircraftState a = aircraftNamed(u"AAL1"_s, u"id-AAL1"_s);
    a.ownerSectorId = owner;
    a.type = u"B738"_s;
    a.origin = u"KLAS"_s;
    a.destination = u"KLAX"_s;
    return a;
}

// Builds the whole chain for one aircraft: environment, session, seated player, dock model. Member
// order matters: the session is made from env, and the dock holds a raw pointer to the session, so
// destruction in reverse order takes the dock first and env last.
struct Fixture
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    std::unique_ptr<DockModel> dock;

    explicit Fixture(const AircraftState &a, const QString &seatId = u"ME"_s)
    {
        // The endpoint, the seat and the aircraft are in place before the model is built, so its
        // first refresh already sees the player's sector and the traffic.
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, seatId);
        session->setAircraft({a});
        // The scripted answer is an empty JSON object, so nothing the tests read from the dock
        // comes from the core's reply. It is set before refresh() so that the reply is ready when
        // it is wanted.
        env.core.answer(CoreCall::dock, u"{}"_s);
        dock = std::make_unique<DockModel>(session.get(), nullptr, a);
        dock->refresh();
        settle();
    }
    // The end of the relief is counted on the session's world clock, 90 seconds ahead, and not on
    // the wall clock. Zero ends it.
    void relief(bool on) { session->setReliefUntilSec(on ? session->worldTimeSec() + 90 : 0); }
    // Returns what has been sent since the fixture was built, in order, so a later check must list
    // the earlier messages too. Compact output has no spaces, which lets the tests compare against
    // plain literals.
    QStringList coordination() const
    {
        QStringList out;
        for (const QJsonObject &o : seat::coordinates(env.core))
            out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        return out;
    }
};

// The button a control shows now (those it replaced are only hidden until deleted).
template<typename T = QPushButton>
T *shown(const QWidget &control, const QString &name)
{
    for (T *w : control.findChildren<T *>(name)) {
        if (!w->isHidden())
            return w;
    }
    // Null means that no control of that name and type is showing. Polling checks test the pointer
    // before they read its text, because a rebuild may leave a moment without one.
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the rows for
// the slot it is named after. QFETCH finds columns by name, so the names in each pair must match.
// Every row builds its own Fixture, so no session state passes between rows.
class TestDockHandOff : public QObject
{
    Q_OBJECT
private slots:
    void ownership_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("offeredTo");
        QTest::addColumn<QString>("pointOutTo");
        QTest::addColumn<QString>("next");
        QTest::addColumn<double>("nextInNm");
        QTest::addColumn<QString>("inheritedBy");
        QTest::addColumn<bool>("relief");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("action");
        // Actions travel through the table as int, and the test casts the result the same way
        // before comparing.
        const int none = int(DockHandOff::Action::none), have = int(DockHandOff::Action::haveThePosition),
                  take = int(DockHandOff::Action::takeThisOne), accept = int(DockHandOff::Action::acceptOrReject);
        // This row and the next differ only in the relief flag: with the relief running, the
        // relieved text and its action win over the inheritedBy wording.
        QTest::newRow("relief on my own") << u"ME"_s << QString() << QString() << QString() << 0.0 << u"kestrel"_s << true
                                          << DockHandOff::relievedText << have;
        QTest::newRow("kestrel finishing") << u"ME"_s << QString() << QString() << QString() << 0.0 << u"kestrel"_s << false
                                           << u"Kestrel is finishing it — it hands AAL1 on as it leaves your airspace."_s << take;
        // This inheritedBy value is worded as "The computer", whereas "kestrel" above appears as a
        // capitalised name. The action is the same for both.
        QTest::newRow("the computer finishing") << u"ME"_s << QString() << QString() << QString() << 0.0 << u"stand-in"_s << false
                                                << u"The computer is finishing it — it hands AAL1 on as it leaves your airspace."_s << take;
        // Distances are shown as whole miles with the half going up: 12.5 reads 13 here, and 12.4
        // in the next row reads 12.
        QTest::newRow("offered, 12.5 nm") << u"NB"_s << u"ME"_s << QString() << u"ME"_s << 12.5 << QString() << false
                                          << u"San Diego Departure is handing AAL1 off to you — 13 nm from your airspace."_s << accept;
        // An offer to the player can be accepted even when the aircraft has no owner. The owner's
        // name is then empty, so the sentence begins with the space that would follow it.
        QTest::newRow("offered, 12.4 nm, no owner") << QString() << u"ME"_s << QString() << QString() << 12.4 << QString() << false
                                                    << u" is handing AAL1 off to you — 12 nm from your airspace."_s << accept;
        // Owning the aircraft outranks an offer to oneself: no Accept or Reject appears, and the 3
        // nm is not mentioned.
        QTest::newRow("my own, offered to me") << u"ME"_s << u"ME"_s << QString() << QString() << 3.0 << QString() << false
                                               << u"Worked by SoCal Approach Coast."_s << none;
        // The next sector is also the player's, which alone would give the "Coming to you" text.
        // The point-out is tested with it to show that it takes precedence and offers no action.
        QTest::newRow("pointed out") << u"NB"_s << QString() << u"ME"_s << u"ME"_s << 4.0 << QString() << false
                                     << u"Pointed out to you: in your airspace, staying with its own controller — worked by San Diego Departure."_s
                                     << none;
        QTest::newRow("coming") << u"NB"_s << QString() << QString() << u"ME"_s << 12.5 << QString() << false
                                << u"Coming to you in about 13 nm — worked by San Diego Departure."_s << none;
        // With no owner and a next sector other than the player's, the general wording is left,
        // and the 2 nm plays no part in it.
        QTest::newRow("nobody's") << QString() << QString() << QString() << u"TWR"_s << 2.0 << QString() << false
                                  << u"Worked by another position."_s << none;
    }
    void ownership()
    {
        QFETCH(QString, owner);
        QFETCH(QString, offeredTo);
        QFETCH(QString, pointOutTo);
        QFETCH(QString, next);
        QFETCH(double, nextInNm);
        QFETCH(QString, inheritedBy);
        QFETCH(bool, relief);
        QFETCH(QString, text);
        QFETCH(int, action);
        AircraftState a = plane(owner);
        // State and addressee are set together, so an empty offeredTo gives an aircraft with no
        // offer at all.
        if (!offeredTo.isEmpty()) {
            a.handoffState = u"offered"_s;
            a.handoffTo = offeredTo;
        }
        a.pointOutTo = pointOutTo;
        a.nextSectorId = next;
        a.nextInNm = nextInNm;
        a.inheritedBy = inheritedBy;
        Fixture f(a);
        // The relief starts after the dock's refresh, yet ownership() must see it, because it
        // works from the session it is handed and not from the model.
        f.relief(relief);
        const DockHandOff::Ownership o = DockHandOff::ownership(*f.session, a);
        QCOMPARE(o.text, text);
        QCOMPARE(int(o.action), action);
    }

    void control_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("overdueSec");
        QTest::addColumn<bool>("due");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("pending");
        // Nobody named to take it: no control at all, whatever the state says (an empty text).
        QTest::newRow("no target, accepted") << QString() << u"accepted"_s << 30.0 << true << QString() << QColor() << false;
        QTest::newRow("no target, offered") << QString() << u"offered"_s << 0.0 << false << QString() << QColor() << false;
        QTest::newRow("no target, overdue") << QString() << QString() << 30.0 << true << QString() << QColor() << false;
        QTest::newRow("no target, due") << QString() << QString() << 0.0 << true << QString() << QColor() << false;
        // Once accepted, the overdue time no longer matters: 30 seconds leave no countdown in the
        // text. The contact line is built from the sector's short name and its frequency.
        QTest::newRow("accepted") << u"NB"_s << u"accepted"_s << 30.0 << false << u"✓ Contact SAN Dep 124.500"_s << ScopeTheme::good << false;
        // Without a frequency the line stops after the name and its trailing space.
        QTest::newRow("accepted, no frequency") << u"EDGE"_s << u"accepted"_s << 0.0 << false << u"✓ Contact Edge "_s << ScopeTheme::good << false;
        // The only row with pending set. A standing offer hides both the due flag and the
        // countdown, though 75 seconds have passed.
        QTest::newRow("offered, overdue") << u"NB"_s << u"offered"_s << 75.0 << true << u"Waiting for SAN Dep…"_s << ScopeTheme::textMuted << true;
        QTest::newRow("rejected, 0") << u"NB"_s << u"rejected"_s << 0.0 << false << u"✗ Rejected — hand off again → SAN Dep"_s << ScopeTheme::danger << false;
        // The countdown is what remains of 60 seconds, in whole seconds rounded down: 60 - 0.4 =
        // 59.6 shows 59s. At 59.7 it shows 0s, and at 75 it stays at 0s instead of going negative.
        // Exactly 0 overdue, as in the row above, shows no countdown.
        QTest::newRow("rejected, 0.4") << u"NB"_s << u"rejected"_s << 0.4 << false << u"✗ Rejected — hand off again → SAN Dep · 59s"_s << ScopeTheme::danger << false;
        QTest::newRow("rejected, 59.7") << u"NB"_s << u"rejected"_s << 59.7 << true << u"✗ Rejected — hand off again → SAN Dep · 0s"_s << ScopeTheme::danger << false;
        QTest::newRow("rejected, 75") << u"NB"_s << u"rejected"_s << 75.0 << false << u"✗ Rejected — hand off again → SAN Dep · 0s"_s << ScopeTheme::danger << false;
        // With nothing overdue the due flag picks the colour: warning when due, dim when not. Once
        // overdue, the rows further down expect danger whether due is set or not.
        QTest::newRow("plain, 0, due") << u"NB"_s << QString() << 0.0 << true << u"Hand off → SAN Dep"_s << ScopeTheme::warning << false;
        QTest::newRow("plain, 0") << u"NB"_s << QString() << 0.0 << false << u"Hand off → SAN Dep"_s << ScopeTheme::textDim << false;
        // Checked in and not yet answered: in the air the answer comes first, on the ground (held
        // short for the tower) the hand-off is the answer.
        QTest::newRow("due, checked in") << u"NB"_s << u"checkedIn"_s << 0.0 << true << u"Hand off → SAN Dep"_s << ScopeTheme::textDim << false;
        QTest::newRow("due, checked in, on the ground") << u"NB"_s << u"checkedIn taxi"_s << 0.0 << true << u"Hand off → SAN Dep"_s << ScopeTheme::warning << false;
        QTest::newRow("plain, 0.4") << u"NB"_s << QString() << 0.4 << true << u"Hand off → SAN Dep · 59s"_s << ScopeTheme::danger << false;
        QTest::newRow("plain, 59.7") << u"NB"_s << QString() << 59.7 << false << u"Hand off → SAN Dep · 0s"_s << ScopeTheme::danger << false;
        QTest::newRow("plain, 75") << u"NB"_s << QString() << 75.0 << false << u"Hand off → SAN Dep · 0s"_s << ScopeTheme::danger << false;
    }
    void control()
    {
        QFETCH(QString, target);
        QFETCH(QString, state);
        QFETCH(double, overdueSec);
        QFETCH(bool, due);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QFETCH(bool, pending);
        AircraftState a = plane(u"ME"_s);
        a.nextSectorId = target;
        // "checkedIn" and a phase stand for the pilot's unanswered call and the aircraft's phase.
        const bool checkedIn = state.startsWith(u"checkedIn"_s);
        // "checkedIn taxi" gives the phase "taxi", and plain "checkedIn" gives an empty phase,
        // which stands for airborne. The state is then cleared so that this test shorthand never
        // reaches handoffState.
        if (checkedIn) {
            a.phase = state.section(u' ', 1);
            state.clear();
        }
        a.handoffState = state;
        a.overdueSec = overdueSec;
        a.handoffDue = due;
        Fixture f(a);
        if (checkedIn)
            f.session->setCheckedIn({a.callsign});
        // EDGE is added to the current list and the whole list is set again, so that NB and the
        // other sectors still resolve.
        QList<SectorInfo> sectors = f.session->sectors();
        sectors.append(seat::sector(u"EDGE"_s, u"arrival"_s, u"Edge"_s));
        f.session->setSectors(sectors);
        const std::optional<DockHandOff::Control> c = DockHandOff::control(*f.session, a);
        // An empty expected text means no control. The two must agree before the early return,
        // otherwise a missing control would pass unnoticed.
        QCOMPARE(c.has_value(), !text.isEmpty());
        if (!c)
            return;
        QCOMPARE(c->text, text);
        QCOMPARE(c->colour, colour);
        QCOMPARE(c->pending, pending);
    }

    // The pointer rests on the hand-off button as the aircraft's state changes: a new text on
    // the same control shows at once, while "Hand off" turning into "Recall" or "Contact" waits for the
    // pointer to leave (a second click would recall what the first handed off), the button
    // drawn doing nothing meanwhile.
    void controlNeverTurnsUnderThePointer_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("overdueSec");
        QTest::addColumn<QString>("buttonThen"); // the button under the pointer afterwards
        QTest::addColumn<QString>("textThen");
        QTest::addColumn<QString>("afterLeaving");
        QTest::addColumn<bool>("held");           // the face drawn stays, doing nothing
        QTest::addColumn<QString>("textAfter");   // the button's text once the pointer left
        QTest::newRow("offered: Recall waits") << u"offered"_s << 0.0 << u"dockHandOffButton"_s << u"Hand off → SAN Dep · 59s"_s
                                               << u"dockRecall"_s << true << u"Recall"_s;
        // The button has the same object name before and after, so only its text and enabled state
        // tell the held hand-off face from the contact face.
        QTest::newRow("accepted: Contact waits") << u"accepted"_s << 0.0 << u"dockHandOffButton"_s
                                                 << u"Hand off → SAN Dep · 59s"_s << u"dockHandOffButton"_s << true
                                                 << u"✓ Contact SAN Dep 124.500"_s;
        // 60 - 1.4 = 58.6 shows 58s. The control keeps its meaning, so the new text appears under
        // the pointer and the button stays enabled.
        QTest::newRow("the countdown ticks") << QString() << 1.4 << u"dockHandOffButton"_s << u"Hand off → SAN Dep · 58s"_s
                                             << u"dockHandOffButton"_s << false << u"Hand off → SAN Dep · 58s"_s;
    }
    void controlNeverTurnsUnderThePointer()
    {
        QFETCH(QString, state);
        QFETCH(double, overdueSec);
        QFETCH(QString, buttonThen);
        QFETCH(QString, textThen);
        QFETCH(QString, afterLeaving);
        QFETCH(bool, held);
        QFETCH(QString, textAfter);
        AircraftState a = plane(u"ME"_s);
        a.nextSectorId = u"NB"_s;
        // This gives the starting face "Hand off → SAN Dep · 59s", the text the held rows expect
        // to find unchanged.
        a.overdueSec = 0.4;
        Fixture f(a);
        QWidget window;
        window.resize(600, 200);
        auto *control = new DockControl(f.dock.get(), DockControl::Kind::handOff, &window);
        control->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton *button = shown(*control, u"dockHandOffButton"_s);
        QVERIFY(button);
        // The control must know that the pointer is on it before the aircraft changes, or it would
        // be free to swap faces at once. Hence the wait for underMouse().
        QTest::mouseMove(&window, button->mapTo(&window, button->rect().center()));
        QTRY_VERIFY(control->underMouse());
        const int rowHeight = control->sizeHint().height();
        const int buttonHeight = button->height();

        // A copy keeps the id and callsign, so the session receives a change to the same aircraft
        // and not a new one.
        AircraftState then = a;
        then.handoffState = state;
        then.handoffTo = state.isEmpty() ? QString() : u"NB"_s;
        then.overdueSec = overdueSec;
        f.session->setAircraft({then});
        // The wait is longer than the hold's rest time, so a hold that gave way to a motionless
        // pointer would be caught here.
        QTest::qWait(PointerHold::kRestMs + 300); // resting changes nothing
        // Looked up again, since the control may have replaced the button, and the earlier pointer
        // would then refer to a hidden one.
        QPushButton *under = shown(*control, buttonThen);
        QVERIFY(under);
        QCOMPARE(under->text(), textThen);
        QCOMPARE(under->isEnabled(), !held);
        if (!under->isEnabled()) {
            // The second click of a double click lands on the held face: nothing goes out.
            QTest::mouseClick(under, Qt::LeftButton);
            QVERIFY(f.coordination().isEmpty() && seat::commands(f.env.core).isEmpty());
        }

        // A point near the bottom right corner of the 600 by 200 window, well away from the
        // control placed at 20, 20.
        QTest::mouseMove(&window, QPoint(590, 190));
        QTRY_VERIFY(!control->underMouse());
        // Finding the name is not enough: in the accepted row the held face has that name too.
        // Being enabled is what shows that the swap has happened.
        QTRY_VERIFY(shown(*control, afterLeaving) && shown(*control, afterLeaving)->isEnabled());
        QCOMPARE(shown(*control, afterLeaving)->text(), textAfter);
        // The new face is as high as the old: the tab row it stands in, and the dock's rows
        // under it, keep their places.
        QCOMPARE(control->sizeHint().height(), rowHeight);
        QCOMPARE(shown(*control, afterLeaving)->height(), buttonHeight);
    }

    // What the watchdog finds when it fires decides: the offer still standing brings the error
    // and Accept back; a taken or vanished aircraft, or a closed dock, changes nothing.
    void acceptWatchdog_data()
    {
        // The column "then" says what happens between the click on Accept and the watchdog.
        // "accepting" is expected to stay set in each row but the first, because the watchdog
        // clears it only when it finds the offer still standing.
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("accepting");
        QTest::newRow("still offered")
            << u"offered"_s
            << u"No answer from the server on AAL1 — it may be busy or restarting. Click Accept again."_s << false;
        QTest::newRow("taken") << u"taken"_s << QString() << true;
        QTest::newRow("gone") << u"gone"_s << QString() << true;
        QTest::newRow("dock closed") << u"closed"_s << QString() << true;
    }
    void acceptWatchdog()
    {
        QFETCH(QString, then);
        QFETCH(QString, error);
        QFETCH(bool, accepting);
        AircraftState a = plane(u"NB"_s);
        a.handoffState = u"offered"_s;
        a.handoffTo = u"ME"_s;
        Fixture f(a);
        // Set before the click that starts the wait. The 30 ms delay lets the 80 ms pause further
        // down outlast it.
        f.dock->setAcceptWatchdogDelay(std::chrono::milliseconds(30));
        DockControl row(f.dock.get(), DockControl::Kind::ownership);
        row.show();
        // Fetches the button anew each time, because the row may replace it when its face changes.
        auto acceptButton = [&row] { return shown(row, u"dockAccept"_s); };
        QVERIFY(acceptButton());
        acceptButton()->click();
        QCOMPARE(f.coordination(), QStringList{uR"({"acceptHandoff":"AAL1"})"_s});
        // The model remembers the aircraft by id, while the message just checked names it by
        // callsign.
        QCOMPARE(f.dock->accepting(), std::optional<QString>(a.id));
        QTRY_VERIFY(acceptButton() && acceptButton()->text() == u"Accepting…"_s);

        // "offered" matches none of these branches, so the offer simply stands until the watchdog
        // fires.
        if (then == "taken"_L1) {
            AircraftState taken = a;
            // The aircraft now belongs to the player and the offer is over, which is how a
            // successful accept looks from the session.
            taken.ownerSectorId = u"ME"_s;
            taken.handoffState.clear();
            f.session->setAircraft({taken});
        } else if (then == "gone"_L1) {
            f.session->setAircraft({});
        } else if (then == "closed"_L1) {
            f.dock->takeDown();
        }
        QTest::qWait(80);
        QCOMPARE(f.dock->error().value_or(QString()), error);
        QCOMPARE(f.dock->accepting().has_value(), accepting);
        if (then == "offered"_L1) {
            QTRY_VERIFY(acceptButton() && acceptButton()->text() == u"Accept"_s);
        }
        // The watchdog only reports. It does not send the accept a second time, so the one message
        // from the click remains the only one.
        QCOMPARE(f.coordination().size(), 1);
    }

    // One aircraft serves two controls: being the player's but inherited by kestrel gives the Take
    // button, and being offered to NB gives Recall. Both controls share one model, so their
    // messages land in the same list.
    void otherCoordination()
    {
        AircraftState a = plane(u"ME"_s);
        a.inheritedBy = u"kestrel"_s;
        a.nextSectorId = u"NB"_s;
        a.handoffState = u"offered"_s;
        a.handoffTo = u"NB"_s;
        Fixture f(a);
        DockControl row(f.dock.get(), DockControl::Kind::ownership);
        row.show();
        shown(row, u"dockTake"_s)->click();
        DockControl control(f.dock.get(), DockControl::Kind::handOff);
        control.show();
        // The waiting text is a label beside the Recall button, hence the explicit QLabel in the
        // lookup.
        QCOMPARE(shown<QLabel>(control, u"dockHandOffWaiting"_s)->text(), u"Waiting for SAN Dep…"_s);
        shown(control, u"dockRecall"_s)->click();

        // A neighbour's aircraft offered to the player: Reject answers the offer.
        AircraftState offered = plane(u"NB"_s);
        offered.handoffState = u"offered"_s;
        offered.handoffTo = u"ME"_s;
        f.session->setAircraft({offered});
        // The same row widget must turn from Take to Accept and Reject, so the model is refreshed
        // and events are settled before Reject is looked up.
        f.dock->refresh();
        settle();
        QVERIFY(shown(row, u"dockReject"_s));
        shown(row, u"dockReject"_s)->click();
        // Checks the order as well as the content: take, recall, reject, with one message for each
        // click.
        QCOMPARE(f.coordination(), (QStringList{uR"({"takeAircraft":"AAL1"})"_s, uR"({"recallHandoff":"AAL1"})"_s,
                                                uR"({"rejectHandoff":"AAL1"})"_s}));
        // Accepting is a state of its own; rejecting must not leave the dock waiting for an
        // aircraft.
        QVERIFY(!f.dock->accepting());
    }

    // "presses" says whether a click may send a request. It is true before the first request and
    // after a refusal, and false while waiting or once released.
    void release_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("presses");
        QTest::newRow("none") << QString() << QString() << u"Request release"_s << ScopeTheme::text << true;
        QTest::newRow("requested") << u"requested"_s << u"NB"_s << u"Release requested — waiting on San Diego Departure…"_s
                                   << ScopeTheme::warning << false;
        // With nobody named, the text falls back to "Departure". The released row relies on the
        // same fallback.
        QTest::newRow("requested, nobody named") << u"requested"_s << QString()
                                                 << u"Release requested — waiting on Departure…"_s << ScopeTheme::warning << false;
        QTest::newRow("released") << u"released"_s << QString() << u"✓ Released · Departure"_s << ScopeTheme::good << false;
        QTest::newRow("unable") << u"unable"_s << u"NB"_s << u"✗ Unable — request release again"_s << ScopeTheme::danger << true;
    }
    void release()
    {
        QFETCH(QString, state);
        QFETCH(QString, to);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QFETCH(bool, presses);
        // Owned by the tower, on the ground at KSAN and bound for KLAX: one of the combinations
        // for which releaseNeeded() below expects true.
        AircraftState a = plane(u"TWR"_s);
        a.origin = u"KSAN"_s;
        a.phase = u"taxi"_s;
        a.releaseState = state;
        a.releaseTo = to;
        Fixture f(a, u"TWR"_s);
        const DockHandOff::Release r = DockHandOff::release(*f.session, a);
        QCOMPARE(r.text, text);
        QCOMPARE(r.colour, colour);
        QCOMPARE(r.presses, presses);

        DockControl control(f.dock.get(), DockControl::Kind::release);
        control.show();
        auto *button = shown(control, u"dockReleaseButton"_s);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        // During the relief nothing goes out, and the error line says why.
        f.relief(true);
        button->click();
        QCOMPARE(f.coordination(), QStringList{});
        // The refusal is shown only where a click would have sent something. A control that is
        // waiting or released stays silent during the relief too.
        QCOMPARE(f.dock->error().value_or(QString()), presses ? DockHandOff::briefingRefusal : QString());
        f.relief(false);
        button->click();
        // With the relief over, the same button sends its request. The list holds a single entry,
        // which also shows that the refused click was not queued.
        QCOMPARE(f.coordination(), presses ? QStringList{uR"({"requestRelease":"AAL1"})"_s} : QStringList{});
    }

    // Covers every combination of 2 seats, 4 phases and 3 flights, 24 rows in all. Four of them
    // expect true: the tower seat, parked or taxiing, with a departure or a pattern flight.
    void releaseNeeded_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("flight"); // arrival, departure, pattern at KSAN
        QTest::addColumn<bool>("needed");
        for (const QString &seat : {u"TWR"_s, u"GND"_s}) {
            for (const QString &phase : {QString(), u"parked"_s, u"taxi"_s, u"takeoff"_s}) {
                for (const QString &flight : {u"arrival"_s, u"departure"_s, u"pattern"_s}) {
                    // An empty phase means airborne, which is too late for a release, as is the
                    // takeoff phase. An arrival needs none, and the ground seat never asks.
                    const bool needed = seat == "TWR"_L1 && !phase.isEmpty() && phase != "takeoff"_L1 && flight != "arrival"_L1;
                    QTest::addRow("%s %s %s", qPrintable(seat), phase.isEmpty() ? "airborne" : qPrintable(phase),
                                  qPrintable(flight))
                        << seat << phase << flight << needed;
                }
            }
        }
    }
    void releaseNeeded()
    {
        QFETCH(QString, seat);
        QFETCH(QString, phase);
        QFETCH(QString, flight);
        QFETCH(bool, needed);
        AircraftState a = plane(seat);
        a.phase = phase;
        // An arrival runs KLAX to KSAN, a departure KSAN to KLAX, and a pattern flight has KSAN at
        // both ends.
        a.origin = flight == "arrival"_L1 ? u"KLAX"_s : u"KSAN"_s;
        a.destination = flight == "departure"_L1 ? u"KLAX"_s : u"KSAN"_s;
        Fixture f(a, seat);
        QCOMPARE(DockHandOff::releaseNeeded(*f.session, a), needed);
        // The model must give the same answer as the static rule, since both are asked about the
        // same aircraft.
        QCOMPARE(f.dock->releaseNeeded(), needed);
    }

    // The status body of an aircraft offered to the player, as the dock shows it.
    void statusBodyPicture()
    {
        AircraftState a = plane(u"NB"_s);
        a.handoffState = u"offered"_s;
        a.handoffTo = u"ME"_s;
        a.nextSectorId = u"ME"_s;
        a.nextInNm = 12.5;
        a.altFt = 9000;
        a.iasKts = 250;
        Fixture f(a);
        Dock dock(f.session.get(), nullptr, a, [] {});
        // show() then lays out the dock and marks it visible without a window appearing, so
        // visibility checks and grab() work as they would on screen.
        dock.setAttribute(Qt::WA_DontShowOnScreen);
        dock.setFixedWidth(640);
        dock.show();
        settle();
        QVERIFY(dock.ownershipPlace()->isVisibleTo(&dock));
        QVERIFY(shown(dock, u"dockAccept"_s) && shown(dock, u"dockReject"_s));
        // The width is fixed at 640, so this fits only the height to the settled content before
        // the picture is taken.
        dock.adjustSize();
        const QString path = QDir::temp().filePath(u"dock-status-accept.png"_s);
        // The test checks only that the file could be saved, not what it looks like. The name is
        // constant, so each run replaces the last picture.
        QVERIFY(dock.grab().save(path));
        qInfo() << "picture:" << path;
    }

    // One claim per press of "I have the position"; none without a held position.
    void haveThePosition()
    {
        Fixture f(plane(u"ME"_s));
        DockHandOff::haveThePosition(*f.session);
        // The second call repeats the first without any change between them, to show that an
        // earlier claim does not suppress a new one.
        DockHandOff::haveThePosition(*f.session);
        settle();
        int claims = 0;
        for (const QJsonObject &m : sentLocal(f.env.core)) {
            // Other local messages may be in the list, so only those carrying a claim are checked
            // and counted. The claim names the position P_ME, not the sector ME.
            if (m.contains(u"claim"_s)) {
                QCOMPARE(m.value(u"claim"_s).toObject(), (QJsonObject{{u"sectorId"_s, u"P_ME"_s}}));
                ++claims;
            }
        }
        QCOMPARE(claims, 2);
        QCOMPARE(f.session->lastClaim(), std::optional<QString>(u"P_ME"_s));

        // The last claim is cleared as well, otherwise P_ME from the presses above would still be
        // there and hide whether this call claimed anything.
        f.session->setMySectorIds({});
        f.session->setLastClaim(std::nullopt);
        DockHandOff::haveThePosition(*f.session);
        settle();
        QVERIFY(!f.session->lastClaim());
    }
};

} // namespace tst_dockhandoff

// The class name is qualified because the macro stands outside the namespace. The moc include
// after it is needed because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_dockhandoff::TestDockHandOff)
#include "tst_dockhandoff.moc"
