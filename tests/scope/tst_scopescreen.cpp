/*
 * Drives the scope screen with a faked core, session, clock and store, and checks what its keys,
 * scrolls, drags and buttons do. Tests that need a screen build a ScopeFixture, usually give it
 * aircraft and held sectors through work(), and create the screen with make(). They then call the
 * screen's handlers directly or send Qt events. Results are read from the screen's state, from the
 * session, or from the log of calls the fake core received. Pure rules such as framing, zooming
 * and vector labels are called without a screen. Input is often handled a moment late, so many
 * checks poll with QTRY or call settle() first.
 */
#include "scope/ScopeFixture.h"
#include "common/TestPaths.h"

#include "engine/SeatFixture.h"
#include "instructions/CommandBar.h"
#include "voice/TalkButton.h"

#include "engine/PushToTalk.h"
#include "radar/KeyMonitor.h"
#include "radar/ScopeInput.h"
#include "radar/ScopeKeyHandlers.h"
#include "radar/ScopeRenderer.h"
#include "radar/ScopeSettings.h"
#include "scope/CameraMoves.h"
#include "scope/DragVector.h"
#include "scope/ScopeCanvas.h"
#include "scope/ScopeFraming.h"
#include "scope/ScopeMoreMenu.h"
#include "scope/ScopeToolbar.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include "panels/TrafficPanel.h"
#include "panels/TrafficStrip.h"
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

#include <cmath>

using Key = KeyEvent::Key;
// QTest columns store their values in QVariant, so these enums are registered as meta types for
// the data tables below. The macro has to stand at global scope, which is why it comes before the
// unnamed namespace.
Q_DECLARE_METATYPE(Key)
Q_DECLARE_METATYPE(PushToTalk::State)

namespace {

// Which handler ran with what, and what it answered.
struct HandlerLog
{
    QStringList calls;
    // What each handler returns, so that a test can play a screen that takes the key as well as
    // one that refuses it.
    bool answer = true;
    // The three lambdas keep a pointer to this log, so the log must outlive the handlers made from
    // it. Each one notes its name and argument before it returns the answer, so a refused key is
    // recorded too.
    ScopeKeyHandlers handlers()
    {
        return {[this](bool down) { calls << QString::fromLatin1(down ? "space:true" : "space:false"); return answer; },
                [this](bool shift) { calls << QString::fromLatin1(shift ? "tab:true" : "tab:false"); return answer; },
                [this] { calls << QStringLiteral("escape"); return answer; }};
    }
};

// The view point of a plane point `nm` away along a true bearing from the view centre.
QPointF along(const ScopeCamera &camera, QSizeF size, QPointF fromView, double bearingDeg, double nm)
{
    // The step is made in the plane, where x grows to the east and y to the north. That is why
    // sine goes with x and cosine with y: bearing 0 gives (0, nm) and bearing 90 gives (nm, 0).
    // Going through the camera both ways keeps the result right at whatever scale and centre the
    // test picked.
    const QPointF a = camera.toPlane(fromView, size);
    const double r = bearingDeg * M_PI / 180;
    return camera.toView(a + QPointF(std::sin(r) * nm, std::cos(r) * nm), size);
}

// A window with a scope area under a key monitor that swallows and records everything it is
// offered, the scope's command line and another text field.
struct MonitoredWindow
{
    // Outlives the window: the monitor may still hand over a held release while the window goes.
    QList<KeyEvent> seen;
    // The window lives by value and owns the three widgets below, which become its children when
    // the layout takes them. Members are destroyed in reverse order, so the window goes before the
    // list of events the callback writes to.
    QWidget window;
    QWidget *scope = new QWidget;
    QLineEdit *line = new QLineEdit;
    QLineEdit *foreign = new QLineEdit;
    KeyMonitor *monitor = nullptr;

    // Only one of the two text fields is marked as the scope's line. The other stays unmarked on
    // purpose, so that tests can tell the scope's own typing from typing elsewhere in the same
    // window.
    MonitoredWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(scope);
        layout->addWidget(line);
        layout->addWidget(foreign);
        KeyMonitor::markScopeLine(line);
        // The callback answers true to everything, which means swallowed. A character that still
        // turns up in a field is therefore proof that the monitor never offered that press.
        monitor = new KeyMonitor(scope, [this](const KeyEvent &e) { seen << e; return true; }, {});
    }
    // Tests have to check this result before they send keys. Without an active window the focus
    // can't be settled, and without an installed monitor nothing would be offered, so the rows
    // that expect no offer would pass for the wrong reason.
    bool activate()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window) && monitor->installed();
    }
};

// Gives the first argument of the call with this index to the named core method. The lookup uses
// value(), so asking for a call that was never made yields an empty entry for the comparison to
// fail on, not an index out of range.
QString callOf(const FakeCoreRuntime &core, const QString &method, int index = 0)
{
    return FakeCoreRuntime::text(core.argsOf(method).value(index), 0);
}

} // namespace

// QtTest runs the private slots in the order they are declared, and a slot whose name ends in
// _data fills the table for the one it is named after, which then runs once per row. The class has
// no fields, so nothing carries over from one test to the next. Some slots are defined further
// down, after the main function.
class TestScopeScreen : public QObject
{
    Q_OBJECT

private slots:
    // ---- Key routing -------------------------------------------------------------------------
    void routeScopeKey_data();
    void routeScopeKey();
    void keyFromQt_data();
    void keyFromQt();
    void monitorOffers_data();
    void monitorOffers();
    void monitorIgnoresAutoRepeatReleases();
    void spaceStartsOnlyWhenEverythingHolds_data();
    void spaceStartsOnlyWhenEverythingHolds();
    void spaceReleaseFinishesAndResignCancels();
    void spaceTalksAgainAfterARefusal();
    void sentLineTakesTheRefusedOneAway_data();
    void sentLineTakesTheRefusedOneAway();
    void tabWalksBothWaysAndWraps_data();
    void tabWalksBothWaysAndWraps();
    void escapeCancelsAnyTurnUnderWay_data();
    void escapeCancelsAnyTurnUnderWay();
    void escapeChain();
    void keysReachTheScopeFromItsCommandLine();
    void heldSpaceIsOneTurn_data();
    void heldSpaceIsOneTurn();
    void losingTheWindowWhileTalkingSends();

    // ---- Scroll and zoom ---------------------------------------------------------------------
    void scrollFactors_data();
    void scrollFactors();
    void zoomKeepsThePointUnderTheAnchor();
    void pinchAppliesOnlyTheChange();
    void animatedZoomPaintsTheMapTwice_data();
    void animatedZoomPaintsTheMapTwice();
    void scrollOverPanels_data();
    void scrollOverPanels();

    // ---- Framing and layout ------------------------------------------------------------------
    void frameRadar_data();
    void frameRadar();
    void frameRadarFocusArea_data();
    void frameRadarFocusArea();
    void frameSurface_data();
    void frameSurface();
    void frameWithoutMapDoesNothing();
    void trafficLayout_data();
    void trafficLayout();
    void trafficChoiceSticksAndIsSaved();
    void savedKeysRead_data();
    void savedKeysRead();
    void trafficButtonCountsNeeds();
    void noticeLineMovesNoRow();

    // ---- Vectors, clicks and drags -----------------------------------------------------------
    void vectorHeading_data();
    void vectorHeading();
    void vectorSnapsToFix_data();
    void vectorSnapsToFix();
    void hitTestPrefersTheEarlierOfEqualDistances();
    void dragSendsOnlyPastThreshold_data();
    void dragSendsOnlyPastThreshold();
    void dragFromOtherAircraftPans_data();
    void dragFromOtherAircraftPans();
    void unreadableVectorShowsMessage();
    void selectionMirrorsSharedBothWays();
    void clickSelectsAndClears();
    void toolbarGiveBackAsksFirst_data();
    void toolbarGiveBackAsksFirst();
    void noticeFollowsEveryInput();
    void engineLostOnTheScope();
    void offerAfterTheEngineIsLost_data();
    void offerAfterTheEngineIsLost();
    void quietEngineIsNoticed();
    void giveBackWithoutASocketSendsNothing();
};

// ---- Key routing ---------------------------------------------------------------------------

void TestScopeScreen::routeScopeKey_data()
{
    // An empty call means that no handler may run. Press and release are separate rows because
    // only Space has a meaning on release: it ends a talk, while Tab and Escape act on the press
    // alone.
    QTest::addColumn<Key>("key");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("call");

    QTest::newRow("space press") << Key::space << true << false << "space:true";
    QTest::newRow("space release") << Key::space << false << false << "space:false";
    QTest::newRow("tab press") << Key::tab << true << false << "tab:false";
    QTest::newRow("shift-tab press") << Key::tab << true << true << "tab:true";
    QTest::newRow("tab release passes") << Key::tab << false << false << "";
    QTest::newRow("escape press") << Key::escape << true << false << "escape";
    QTest::newRow("escape release passes") << Key::escape << false << false << "";
    QTest::newRow("down arrow passes") << Key::down << true << false << "";
    QTest::newRow("left arrow passes") << Key::left << true << false << "";
    QTest::newRow("return passes") << Key::enter << true << false << "";
}

// Each row runs twice, with handlers that accept and handlers that refuse. The key counts as
// swallowed only when a handler ran and also said yes, so a refused Escape is called once and then
// passes on to the window.
void TestScopeScreen::routeScopeKey()
{
    QFETCH(Key, key);
    QFETCH(bool, down);
    QFETCH(bool, shift);
    QFETCH(QString, call);
    for (bool answer : {true, false}) {
        HandlerLog log;
        log.answer = answer;
        KeyEvent e{key, down, shift, false};
        // The leading colons are needed. Inside this member function the plain name would find the
        // test slot itself and not the free function under test.
        const bool swallowed = ::routeScopeKey(e, log.handlers());
        QCOMPARE(log.calls.join(u','), call);
        QCOMPARE(swallowed, !call.isEmpty() && answer);
    }
}

void TestScopeScreen::keyFromQt_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("made");
    QTest::addColumn<Key>("key");
    QTest::addColumn<bool>("shift");

    QTest::newRow("space") << int(Qt::Key_Space) << 0 << true << Key::space << false;
    // Qt reports Shift and Tab together as its own key, Backtab. The scope knows only Tab with a
    // shift flag, so the conversion must fold the two into one key.
    QTest::newRow("backtab is shift-tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true << Key::tab << true;
    QTest::newRow("return") << int(Qt::Key_Return) << 0 << true << Key::enter << false;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << Key::enter << false;
    QTest::newRow("up") << int(Qt::Key_Up) << 0 << true << Key::up << false;
    // For keys that make nothing, the last two columns are only fillers: the test reads key and
    // shift only when an event was made.
    QTest::newRow("F1 makes nothing") << int(Qt::Key_F1) << 0 << false << Key::other << false;
    QTest::newRow("letter makes nothing") << int(Qt::Key_A) << 0 << false << Key::other << false;
}

void TestScopeScreen::keyFromQt()
{
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    QFETCH(bool, made);
    QFETCH(Key, key);
    QFETCH(bool, shift);
    QKeyEvent e(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(modifiers));
    const std::optional<KeyEvent> k = KeyEvent::from(e);
    QCOMPARE(k.has_value(), made);
    if (made) {
        QCOMPARE(k->key, key);
        QCOMPARE(k->shift, shift);
        QVERIFY(k->down);
    }
}

void TestScopeScreen::monitorOffers_data()
{
    // The focus column also takes otherWindow, which puts the field in a second top-level window.
    // The text column matters as much as the offer: a swallowed Space leaves the field empty, and
    // one that passes shows up as a single blank.
    QTest::addColumn<QString>("focus"); // "line" (the scope's), "foreign" (another text field), "dialog"
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("text"); // what the focused field holds afterwards

    QTest::newRow("space in the command line") << "line" << int(Qt::Key_Space) << 0 << true << "";
    QTest::newRow("ctrl-space passes") << "line" << int(Qt::Key_Space) << int(Qt::ControlModifier) << false << "";
    QTest::newRow("alt-escape passes") << "line" << int(Qt::Key_Escape) << int(Qt::AltModifier) << false << "";
    QTest::newRow("shift-tab offered") << "line" << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true << "";
    QTest::newRow("down offered") << "line" << int(Qt::Key_Down) << 0 << true << "";
    QTest::newRow("F1 never offered") << "line" << int(Qt::Key_F1) << 0 << false << "";
    QTest::newRow("space in another text field types") << "foreign" << int(Qt::Key_Space) << 0 << false << " ";
    QTest::newRow("space in a dialog types") << "dialog" << int(Qt::Key_Space) << 0 << false << " ";
    QTest::newRow("escape in a dialog passes") << "dialog" << int(Qt::Key_Escape) << 0 << false << "";
    QTest::newRow("space in another window types") << "otherWindow" << int(Qt::Key_Space) << 0 << false << " ";
    QTest::newRow("tab in another window passes") << "otherWindow" << int(Qt::Key_Tab) << 0 << false << "";
}

// The monitored window is set up first in every row, then the row may open a dialog or another
// window over it and take the focus there. The key goes to the field that ends up focused, and
// both the recorded events and that field's text are checked.
void TestScopeScreen::monitorOffers()
{
    QFETCH(QString, focus);
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    QFETCH(bool, offered);
    QFETCH(QString, text);

    MonitoredWindow w;
    QVERIFY(w.activate());
    QWidget &window = w.window;
    QLineEdit *line = w.line;
    QLineEdit *foreign = w.foreign;
    QList<KeyEvent> &seen = w.seen;

    QLineEdit *target = focus == u"line" ? line : foreign;
    // The dialog is a child of the window although it lives on the stack. It is declared after the
    // window's owner, so it is destroyed first and has left its parent by the time the parent
    // deletes its children.
    QDialog dialog(&window);
    QLineEdit *dialogField = nullptr;
    if (focus == u"dialog") {
        dialogField = new QLineEdit(&dialog);
        dialog.setModal(true);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        target = dialogField;
    }
    // Another of the program's windows (an extra window, the settings) is the active one.
    QWidget other;
    // The monitor is still installed for the first window here. Only the active window differs, so
    // these rows show that an installed monitor alone is not enough for a key to be offered.
    if (focus == u"otherWindow") {
        auto *field = new QLineEdit(&other);
        field->setFocusPolicy(Qt::StrongFocus);
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        target = field;
    }
    target->setFocus();
    // Focus can arrive after the call that asks for it, above all in a window that has just been
    // activated. Sending the key before it has settled would test a different field than the row
    // names.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(qtKey), Qt::KeyboardModifiers(modifiers));
    // A release of Space is offered wherever the focus is (so a held talk never sticks); the
    // presses are what the rules decide.
    const bool pressOffered = std::any_of(seen.cbegin(), seen.cend(), [](const KeyEvent &e) { return e.down; });
    QCOMPARE(pressOffered, offered);
    QCOMPARE(target->text(), text);
}

// Plays a held Space with Qt's repeat flag set on the pairs in between. The presses in them are
// offered as repeats and the releases are dropped, so the receiver sees one long hold.
void TestScopeScreen::monitorIgnoresAutoRepeatReleases()
{
    // X11 repeats a held key as release+press pairs: the talk must survive them.
    MonitoredWindow w;
    QVERIFY(w.activate());
    QLineEdit *line = w.line;
    QList<KeyEvent> &seen = w.seen;
    line->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), line);

    QTest::keyPress(line, Qt::Key_Space);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(line, &release);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(line, &press);
    }
    QTest::keyRelease(line, Qt::Key_Space);
    // Five events are one first press, three repeated presses and one real release. Had the three
    // flagged releases come through there would be eight. The check polls because the last release
    // may be handed over a little later than it was sent.
    QTRY_COMPARE(seen.size(), 5);
    QVERIFY(seen.first().down && !seen.first().isRepeat);
    for (int i = 1; i < 4; ++i)
        QVERIFY(seen[i].down && seen[i].isRepeat);
    QVERIFY(!seen.last().down);
    QCOMPARE(line->text(), QString());
}

void TestScopeScreen::spaceStartsOnlyWhenEverythingHolds_data()
{
    QTest::addColumn<bool>("sectors");
    QTest::addColumn<double>("reliefUntil");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<PushToTalk::State>("talk");
    QTest::addColumn<bool>("starts");

    const auto idle = PushToTalk::State::idle;
    const double nan = std::nan("");
    // This row is the base case. Each later row that must not start changes just one condition
    // from it, so a failure points to the condition that is no longer looked at.
    QTest::newRow("all hold") << true << 0.0 << "" << idle << true;
    QTest::newRow("white space only") << true << 0.0 << " \t " << idle << true;
    QTest::newRow("no sectors") << false << 0.0 << "" << idle << false;
    QTest::newRow("relief running") << true << 500.0 << "" << idle << false;
    // A comparison with a value that is not a number is always false, so a plain test for "relief
    // still running" would let this one through. The row pins down that an unreadable relief time
    // blocks the talk.
    QTest::newRow("relief time not a number") << true << nan << "" << idle << false;
    QTest::newRow("typed text") << true << 0.0 << "AAL1 " << idle << false;
    QTest::newRow("talk listening") << true << 0.0 << "" << PushToTalk::State::listening << false;
    QTest::newRow("talk transcribing") << true << 0.0 << "" << PushToTalk::State::transcribing << false;
}

// Sets the four conditions one after another on a working position and then presses Space through
// the screen's own handler. The return value, the screen's talking flag and the session's key must
// all tell the same story, since a mismatch would leave a talk that no release can end.
void TestScopeScreen::spaceStartsOnlyWhenEverythingHolds()
{
    QFETCH(bool, sectors);
    QFETCH(double, reliefUntil);
    QFETCH(QString, typed);
    QFETCH(PushToTalk::State, talk);
    QFETCH(bool, starts);

    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make();
    // work() has just given the position its sectors, so the row without any must take them away
    // again after the screen exists.
    if (!sectors)
        f.session->setMySectorIds({});
    f.session->setReliefUntilSec(reliefUntil);
    s.input().setTyped(typed);
    f.talk().setState(talk);

    QCOMPARE(s.spaceKey(true), starts);
    QCOMPARE(s.input().spaceTalking, starts);
    QCOMPARE(f.session->ptt().keyed(), starts);
    if (starts)
        QVERIFY(s.spaceKey(true)); // repeats are swallowed while talking
}

// Separates three ways for a talk to end: the release of the key, the loss of the keyboard, and
// the scope going away. The number of prompt requests to the core tells a finished turn from an
// abandoned one, because all three leave the same flags behind.
void TestScopeScreen::spaceReleaseFinishesAndResignCancels()
{
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make();
    QVERIFY(!s.spaceKey(false)); // a release without a talk passes
    QVERIFY(s.spaceKey(true));
    QVERIFY(s.spaceKey(false));
    QVERIFY(!s.input().spaceTalking);

    // Losing the keys while talking is letting go: the turn is finished, so what was heard
    // goes out (the release asks the core for the prompt), not dropped.
    const qsizetype prompts = f.env.core.argsOf(CoreCall::speechPrompt).size();
    QVERIFY(s.spaceKey(true));
    s.resigned();
    QVERIFY(!s.input().spaceTalking);
    QVERIFY(!f.session->ptt().keyed());
    QCOMPARE(f.env.core.argsOf(CoreCall::speechPrompt).size(), prompts + 1);

    // The scope going away abandons it instead.
    QVERIFY(s.spaceKey(true));
    s.dropTalk();
    QVERIFY(!s.input().spaceTalking);
    QVERIFY(!f.session->ptt().keyed());
    // The count is still the one reached by the resignation above. A third request here would mean
    // that leaving the scope had sent off half a sentence.
    QCOMPARE(f.env.core.argsOf(CoreCall::speechPrompt).size(), prompts + 1);
}

// Real key events after a spoken line was refused: the line waits in the command line, and
// holding Space says it again (the line kept); once the player edits it, Space types.
void TestScopeScreen::spaceTalksAgainAfterARefusal()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make();
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto *line = s.commandBar()->findChild<QLineEdit *>();
    QVERIFY(line);
    const QString refused = QStringLiteral("american one runway two seven cleared to land");
    emit f.session->spokenLineRefused(refused);
    QTRY_COMPARE(QApplication::focusWidget(), line);
    QCOMPARE(line->text(), refused);

    // Two rounds are needed. The first shows that Space talks although the line is not empty, and
    // the second that the first attempt didn't turn the refused line into one that counts as the
    // player's own typing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const qsizetype begun = f.env.core.argsOf(CoreCall::spokenCallsigns).size();
        QTest::keyPress(line, Qt::Key_Space);
        QVERIFY(s.input().spaceTalking);
        QVERIFY(f.session->ptt().keyed());
        QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(line, &repeatRelease);
        QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(line, &repeatPress);
        QTest::keyRelease(line, Qt::Key_Space);
        // A release is not acted on at once, since it could be the first half of a repeat pair.
        // The flag is polled for that reason, and the core's calls are counted only after it has
        // dropped.
        QTRY_VERIFY(!s.input().spaceTalking);
        QCOMPARE(f.env.core.argsOf(CoreCall::spokenCallsigns).size(), begun + 1); // a new attempt
        QCOMPARE(line->text(), refused);
    }

    // Put right by hand: a space now belongs to the line.
    line->setCursorPosition(line->text().size());
    // The backspace takes the final d of "land", and the typed "d," puts it back with a comma
    // after it. The text then still begins with the refused words, so it is the editing that gives
    // Space back to the line, not a different beginning.
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, QStringLiteral("d,"));
    QTest::keyClick(line, Qt::Key_Space);
    QCOMPARE(line->text(), refused + QStringLiteral(", "));
    QVERIFY(!s.input().spaceTalking);
    QVERIFY(!f.session->ptt().keyed());
}

// A refused spoken line put in the command line goes when a later spoken line is sent, by
// Space or the talk button; a line the player wrote or edited stays, and a refusal arriving
// while the player writes leaves their line alone. Real key and mouse events.
void TestScopeScreen::sentLineTakesTheRefusedOneAway_data()
{
    QTest::addColumn<QString>("ownLine");   // typed before the refusal came, or none
    QTest::addColumn<QString>("edit");      // typed after it, or none
    QTest::addColumn<bool>("space");        // said again with Space, else with the talk button
    QTest::addColumn<QString>("lineAfter"); // the command line once the later line is sent

    const QString refused = QStringLiteral("american one runway two seven cleared to land");
    QTest::newRow("left as it was, Space") << "" << "" << true << "";
    QTest::newRow("left as it was, talk button") << "" << "" << false << "";
    QTest::newRow("edited") << "" << "x" << false << refused + QStringLiteral("x");
    // The talk button is used here, and in the edited row, because the line then holds the
    // player's text and Space would only type a blank.
    QTest::newRow("the player's own line first") << "AAL1 h1" << "" << false << "AAL1 h1";
}

// Runs a whole turn: a refusal arrives, the player may type before or after it, and a second
// spoken line is understood. The command line is compared once that second line has been heard, as
// that is the moment when the refused text has to go.
void TestScopeScreen::sentLineTakesTheRefusedOneAway()
{
    QFETCH(QString, ownLine);
    QFETCH(QString, edit);
    QFETCH(bool, space);
    QFETCH(QString, lineAfter);
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    // The fake core has to read the later line successfully, since a second refusal would put new
    // text in the line. This answer is a valid heading for AAL1, the aircraft the fixture owns.
    f.env.core.answer(CoreCall::parseVoice,
                      QStringLiteral(R"({"ok":true,"commands":[{"callsign":"AAL1","kind":"heading","degrees":180}]})"));
    ScopeScreen &s = f.make();
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto *line = s.commandBar()->findChild<QLineEdit *>();
    QVERIFY(line);
    if (!ownLine.isEmpty()) {
        line->setFocus();
        QTest::keyClicks(line, ownLine);
    }
    const QString refused = QStringLiteral("american one runway two seven cleared to land");
    emit f.session->spokenLineRefused(refused);
    // With an own line of "AAL1 h1" the refusal must not replace it. Without one, the refused
    // words appear. Either way the text has settled before any edit is appended to it.
    QTRY_COMPARE(line->text(), ownLine.isEmpty() ? refused : ownLine);
    if (!edit.isEmpty()) {
        line->setFocus();
        line->setCursorPosition(line->text().size());
        QTest::keyClicks(line, edit);
    }

    const qint64 heardBefore = f.session->heardCount();
    // What the fake recogniser hands back when the turn is finished. It has to be set before the
    // key goes down so that it is there on release.
    f.talk().heard = QStringLiteral("american one turn left heading one eight zero");
    if (space) {
        QTest::keyPress(line, Qt::Key_Space);
        QVERIFY(s.input().spaceTalking);
        QTest::keyRelease(line, Qt::Key_Space);
    } else {
        auto *button = s.commandBar()->findChild<TalkButton *>();
        QVERIFY(button && button->isVisible());
        QTest::mousePress(button, Qt::LeftButton);
        // The release must not come before the press has keyed the talk, or there would be no turn
        // to finish and nothing would be heard.
        QTRY_VERIFY(f.session->ptt().keyed());
        QTest::mouseRelease(button, Qt::LeftButton);
    }
    // Recognition finishes after the release, so the growing count is what marks the end of the
    // turn. Reading the command line earlier could find the refused text still in place.
    QTRY_VERIFY(f.session->heardCount() > heardBefore);
    QVERIFY(f.session->lastHeard() && f.session->lastHeard()->ok);
    QCOMPARE(line->text(), lineAfter);
}

void TestScopeScreen::tabWalksBothWaysAndWraps_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none forward") << "" << false << "A";
    QTest::newRow("none backward") << "" << true << "C";
    QTest::newRow("first forward") << "A" << false << "B";
    QTest::newRow("last forward wraps") << "C" << false << "A";
    QTest::newRow("first backward wraps") << "A" << true << "C";
    // An aircraft that can't be found in the walk counts as no selection. Forward then starts at
    // the first one and backward at the last, just as in the two rows with nothing selected.
    QTest::newRow("not in list forward") << "X" << false << "A";
    QTest::newRow("not in list backward") << "X" << true << "C";
}

// Of the four aircraft, X belongs to another sector, so the walk is A, B, C. The row from A to B
// shows that X is stepped over, and the rows that select X show that a foreign aircraft gives no
// place to count from.
void TestScopeScreen::tabWalksBothWaysAndWraps()
{
    QFETCH(QString, selected);
    QFETCH(bool, backwards);
    QFETCH(QString, expected);
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("A"), QStringLiteral("SCT1")), ownedBy(QStringLiteral("X"), QStringLiteral("ZLA2")),
            ownedBy(QStringLiteral("B"), QStringLiteral("SCT1")), ownedBy(QStringLiteral("C"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make();
    s.setSelectedId(selected.isEmpty() ? std::nullopt : std::optional(selected));
    QVERIFY(s.tabKey(backwards));
    QCOMPARE(s.selectedId(), std::optional(expected));

    f.session->setMySectorIds({});
    QVERIFY(!s.tabKey(false)); // no position: Tab passes
}

void TestScopeScreen::escapeCancelsAnyTurnUnderWay_data()
{
    // The three ways a turn can be under way are set one at a time. Space held, the button keyed
    // and a recorder still listening must each be enough for Escape to cancel.
    QTest::addColumn<bool>("spaceHeld");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<PushToTalk::State>("talk");
    QTest::addColumn<bool>("cancels");

    QTest::newRow("space held") << true << false << PushToTalk::State::idle << true;
    QTest::newRow("talk button held") << false << true << PushToTalk::State::idle << true;
    QTest::newRow("listening, key already up") << false << false << PushToTalk::State::listening << true;
    // Recognition of a finished turn is not abandoned: Escape goes on to clear the line.
    QTest::newRow("transcribing") << false << false << PushToTalk::State::transcribing << false;
    QTest::newRow("idle") << false << false << PushToTalk::State::idle << false;
}

// Escape is taken in every row, so its return value says little. The typed text tells the cases
// apart: "l180" is still there if the press went to the talk, and gone if it went on to the line.
void TestScopeScreen::escapeCancelsAnyTurnUnderWay()
{
    QFETCH(bool, spaceHeld);
    QFETCH(bool, keyed);
    QFETCH(PushToTalk::State, talk);
    QFETCH(bool, cancels);

    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make();
    if (spaceHeld)
        QVERIFY(s.spaceKey(true));
    // The text goes in after Space was pressed. In the other order Space would belong to the line,
    // and the row with Space held could not start its talk.
    s.input().setTyped(QStringLiteral("l180"));
    // The row's own flag is false when Space is held, so it is combined with spaceHeld. Writing it
    // alone would undo the keying that spaceKey() has just done.
    f.session->ptt().setKeyed(keyed || spaceHeld);
    f.talk().setState(talk);

    QVERIFY(s.escapeKey());
    QCOMPARE(s.input().typed().isEmpty(), !cancels);
    QVERIFY(!s.input().spaceTalking || !cancels);
    if (cancels)
        QVERIFY(!f.session->ptt().keyed());
}

// Sets up every layer that Escape can back out of and peels them off one press at a time: talk,
// typed text, staged command, selection, side panel. Each check also shows that the layers beneath
// were left alone, so changing the order breaks the test at the step that moved.
void TestScopeScreen::escapeChain()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make();
    s.setSide(SidePanel::charts);
    s.setSelectedId(QStringLiteral("AAL1"));
    s.input().dockStaged = true;
    s.input().setTyped(QStringLiteral("l180"));
    QVERIFY(s.spaceKey(false) == false);
    f.session->ptt().setKeyed(true);

    QVERIFY(s.escapeKey()); // talk abandoned first
    QVERIFY(!f.session->ptt().keyed());
    QCOMPARE(s.input().typed(), QStringLiteral("l180"));
    QVERIFY(s.escapeKey());
    QCOMPARE(s.input().typed(), QString());
    QVERIFY(s.escapeKey());
    // For a staged command the screen raises this counter to ask for the clearing. The selection
    // must survive that press, so the step has its own place in the chain.
    QCOMPARE(s.input().clearTick(), 1);
    // The flag is dropped by hand so that the chain can go on. While it is set, the next Escape
    // would ask for clearing again and never reach the selection.
    s.input().dockStaged = false;
    const qint64 focus = s.input().focusTick();
    QVERIFY(s.escapeKey());
    QCOMPARE(s.selectedId(), std::nullopt);
    QCOMPARE(s.input().focusTick(), focus + 1);
    // During the relief the side column is the briefing: Escape leaves the panel choice alone.
    f.session->setReliefUntilSec(500);
    // With talk, text, staging and selection gone, only the panel is left, and the relief shields
    // it. Escape returns false, so the key can pass on, and the same press works once the relief
    // time is back at zero.
    QVERIFY(!s.escapeKey());
    QCOMPARE(s.side(), std::optional(SidePanel::charts));
    f.session->setReliefUntilSec(0);
    QVERIFY(s.escapeKey());
    QCOMPARE(s.side(), std::nullopt);
    QVERIFY(!s.escapeKey());
}

// Real key events into the scope's focused typed line (the command line's, then the dock's):
// the monitor hands Tab, Shift-Tab, Space and Escape to the screen's handlers, and the line
// shown keeps the focus and its text.
void TestScopeScreen::keysReachTheScopeFromItsCommandLine()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("A"), QStringLiteral("SCT1")), ownedBy(QStringLiteral("B"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make();
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto *line = s.commandBar()->findChild<QLineEdit *>();
    QVERIFY(line);
    line->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), line);

    // Selecting one of the player's aircraft opens its dock, whose typed line takes the focus
    // in the command line's place.
    QTest::keyClick(line, Qt::Key_Tab);
    QCOMPARE(s.selectedId(), std::optional(QStringLiteral("A")));
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("dockField"));
    // With A selected, going backwards wraps to B, the last of the two. The key goes to whichever
    // widget has the focus, because the typed line in use is no longer the one the test began
    // with.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(s.selectedId(), std::optional(QStringLiteral("B")));
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("dockField"));
    // From here on the variable means the dock's field. It stands only as long as an aircraft is
    // selected, so it must be looked up again when the selection ends.
    line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(line);

    // Held Space talks (X11 repeats as release and press pairs); the release ends it.
    QTest::keyPress(line, Qt::Key_Space);
    QVERIFY(s.input().spaceTalking);
    QVERIFY(f.session->ptt().keyed());
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(line, &repeatRelease);
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(line, &repeatPress);
    // The flagged pair just sent must not have ended the talk. This is checked without waiting,
    // before the real release is sent.
    QVERIFY(s.input().spaceTalking);
    QTest::keyRelease(line, Qt::Key_Space);
    QTRY_VERIFY(!s.input().spaceTalking);
    QCOMPARE(line->text(), QString());

    // With something typed, Space belongs to the line.
    QTest::keyClicks(line, QStringLiteral("l180"));
    QTest::keyClick(line, Qt::Key_Space);
    QCOMPARE(line->text(), QStringLiteral("l180 "));
    QCOMPARE(s.input().typed(), QStringLiteral("l180 "));
    QVERIFY(!s.input().spaceTalking);

    // Escape backs out one step at a time: the typed line, then the selection.
    QTest::keyClick(line, Qt::Key_Escape);
    QCOMPARE(line->text(), QString());
    QCOMPARE(s.selectedId(), std::optional(QStringLiteral("B")));
    QTest::keyClick(line, Qt::Key_Escape);
    QCOMPARE(s.selectedId(), std::nullopt);
    // Clearing the selection closes the dock, so its field must not be used any more. The focus
    // has to be back in the command line for typing to go on without a click.
    line = s.commandBar()->findChild<QLineEdit *>();
    QTRY_COMPARE(QApplication::focusWidget(), line);

    // Ctrl-Tab is left to the window.
    QTest::keyClick(line, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(s.selectedId(), std::nullopt);
}

// ---- Scroll and zoom -----------------------------------------------------------------------

void TestScopeScreen::scrollFactors_data()
{
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<double>("factor");

    // A notch of 120 units is worth a factor of exp(0.08), which is about 1.0833, and one notch
    // down gives the inverse, 0.9231. Three notches multiply to exp(0.24), about 1.2712, so
    // turning the wheel back by the same amount restores the scale.
    QTest::newRow("one notch up") << QPoint() << QPoint(0, 120) << 1.0833;
    QTest::newRow("one notch down") << QPoint() << QPoint(0, -120) << 0.9231;
    QTest::newRow("three notches") << QPoint() << QPoint(0, 360) << 1.2712;
    // When both deltas are present the pixels decide. Ten pixels give exp(0.06), about 1.0618,
    // while the notch in the same event would have given 1.0833.
    QTest::newRow("10 px precise") << QPoint(0, 10) << QPoint(0, 120) << 1.0618;
    QTest::newRow("-10 px precise") << QPoint(0, -10) << QPoint(0, -120) << 0.9418;
    QTest::newRow("sideways zooms nothing") << QPoint() << QPoint(120, 0) << 1.0;
}

void TestScopeScreen::scrollFactors()
{
    QFETCH(QPoint, pixel);
    QFETCH(QPoint, angle);
    QFETCH(double, factor);
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), pixel, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The factors in the table are rounded to four decimals, so the tolerance has to be wider than
    // that rounding.
    QVERIFY(std::abs(ScopeCanvas::wheelFactor(e) - factor) < 1e-4);
}

// Checks the rule twice, on the pure function and through a wheel event. The plane point under the
// anchor is noted before the zoom and projected again afterwards; it has to fall on the same view
// point, or the map would slide away from the pointer.
void TestScopeScreen::zoomKeepsThePointUnderTheAnchor()
{
    const QSizeF size(800, 600);
    const ScopeCamera camera{{3, -4}, 10, 80};
    const QPointF anchor(120, 450);
    const QPointF plane = camera.toPlane(anchor, size);
    const ScopeCamera zoomed = CameraMoves::zoomed(camera, std::exp(0.24), anchor, size);
    const QPointF back = zoomed.toView(plane, size);
    QVERIFY(std::hypot(back.x() - anchor.x(), back.y() - anchor.y()) < 1e-9);
    // The scale is held between 0.6 and the camera's own maximum. Ten times 100 would be 1000 and
    // stops at 80, and ten times 0.001 would be 0.01 and stops at 0.6.
    QCOMPARE(CameraMoves::zoomed(camera, 100, anchor, size).scale, 80.0);
    QCOMPARE(CameraMoves::zoomed(camera, 0.001, anchor, size).scale, 0.6);

    // The wheel over the radar zooms it about the pointer.
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make(QSize(800, 600));
    s.setCamera(camera);
    QWheelEvent e(anchor, anchor, QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.canvas(), &e);
    // Three notches at once take the scale from 10 to about 12.71. The exact exponential is
    // compared here, so the rounding used in the factor table plays no part.
    QVERIFY(std::abs(s.camera().scale - 10 * std::exp(0.24)) < 1e-9);
    const QPointF after = s.camera().toView(plane, size);
    QVERIFY(std::hypot(after.x() - anchor.x(), after.y() - anchor.y()) < 1e-9);
}

// A pinch reports its total so far, so the screen must apply the ratio to the last report. From
// scale 10, 1.5 gives 15, and 2.0 then gives 15 × 2.0 / 1.5 = 20, not 30. Ending the gesture
// resets the reference to 1: the next 0.5 halves 20 to 10, where a stale reference of 2.0 would
// have given 5.
void TestScopeScreen::pinchAppliesOnlyTheChange()
{
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make(QSize(800, 600));
    s.setCamera({{0, 0}, 10, 80});
    s.magnify(1.5, QPointF(400, 300));
    s.magnify(2.0, QPointF(400, 300));
    QVERIFY(std::abs(s.camera().scale - 20) < 1e-9);
    s.magnifyEnded();
    s.magnify(0.5, QPointF(400, 300));
    QVERIFY(std::abs(s.camera().scale - 10) < 1e-9);
}

// The radar tools' zoom glides over a few frames: the map picture is painted when the glide
// starts and when it ends, and moved with the camera in between.
void TestScopeScreen::animatedZoomPaintsTheMapTwice_data()
{
    QTest::addColumn<double>("factor");
    QTest::newRow("in") << 1.4;
    QTest::newRow("out") << 1 / 1.4;
}

// Counts how often the map picture is built during one glide. Rebuilding it for every frame would
// make the glide stutter, so at most two builds are allowed, however many frames are drawn.
void TestScopeScreen::animatedZoomPaintsTheMapTwice()
{
    QFETCH(double, factor);
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    // The second argument turns animation on. With it off the camera would have no glide to
    // follow.
    ScopeScreen &s = f.make({1400, 900}, true);
    s.setCamera({{0, 0}, 6, 80}); // ends any fitting glide
    s.canvas()->repaint();
    s.canvas()->repaint();
    // The two repaints before this settle the picture for the new camera, so builds left over from
    // the set-up are not charged to the glide.
    const int builds = s.renderer().mapBuilds();
    const ScopeCamera start = s.camera();
    s.animatedZoom(factor);
    const ScopeCamera target = s.cameraTarget();
    QVERIFY(s.cameraGlide());
    int between = 0;
    while (s.cameraGlide()) {
        // Every pass forces a frame, and the short wait lets the event loop move the glide on.
        // Without the wait the camera would stand still and the loop would not end.
        s.canvas()->repaint();
        const double scale = s.camera().scale;
        // Only a frame with a scale strictly between start and target counts. For the row that
        // zooms in, that is between 6 and 8.4; frames at the ends would not show that the picture
        // is moved rather than rebuilt.
        between += scale != start.scale && scale != target.scale;
        QTest::qWait(5);
    }
    s.canvas()->repaint();
    QCOMPARE(s.camera().scale, target.scale);
    QVERIFY2(s.renderer().mapBuilds() - builds <= 2, qPrintable(QString::number(s.renderer().mapBuilds() - builds)));
    // On a slow machine the glide can be over before a single frame was drawn inside it. The build
    // count would then say nothing about those frames, so the test is skipped and not passed.
    if (between == 0)
        QSKIP("the glide ended before a frame could be drawn within it");
}

// A scroll the panels over the radar leave alone zooms the radar about the pointer; a list
// keeps its scrolling (also at its end) and a claiming panel keeps its own.
void TestScopeScreen::scrollOverPanels_data()
{
    QTest::addColumn<QString>("over"); // object name of the widget scrolled over
    QTest::addColumn<bool>("zooms");
    QTest::newRow("radar tools") << "radarTools" << true;
    QTest::newRow("toolbar") << "scopeToolbar" << true;
    QTest::newRow("traffic list") << "trafficList" << false;
    QTest::newRow("claiming panel") << "claiming" << false;
}

void TestScopeScreen::scrollOverPanels()
{
    QFETCH(QString, over);
    QFETCH(bool, zooms);
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make(QSize(1400, 900));
    QWidget *target = nullptr;
    if (over == u"trafficList") {
        // A scroll area takes its wheel events on the viewport, so the event is aimed there and
        // not at the frame around it.
        target = s.findChild<QWidget *>(QStringLiteral("trafficPanel"))->findChild<QAbstractScrollArea *>()->viewport();
    } else if (over == u"claiming") {
        target = new QWidget(&s);
        target->setGeometry(900, 300, 200, 200);
        target->show();
        ScopeScreen::claimScroll(target);
    } else {
        target = s.findChild<QWidget *>(over);
    }
    QVERIFY(target);
    s.setCamera({{0, 0}, 10, 80});
    const QPointF local(5, 5);
    // The same point in the screen's coordinates, since the zoom is anchored there and not in
    // those of the small widget under the pointer.
    const QPointF onScreen = target->mapTo(&s, local);
    // As the window system delivers it, so an event the widget leaves goes on to its parents.
    QWheelEvent e(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(target, &e);
    // One notch would take the scale from 10 to about 10.83, so a scale of exactly 10 means that
    // the scroll never reached the radar.
    QCOMPARE(s.camera().scale != 10, zooms);
    if (zooms) {
        // About the pointer: the plane point under it stays there.
        const ScopeCamera before{{0, 0}, 10, 80};
        const QPointF plane = before.toPlane(onScreen, QSizeF(s.size()));
        const QPointF back = s.camera().toView(plane, QSizeF(s.size()));
        QVERIFY(std::hypot(back.x() - onScreen.x(), back.y() - onScreen.y()) < 1e-9);
    }
}

// ---- Framing and layout --------------------------------------------------------------------

void TestScopeScreen::frameRadar_data()
{
    QTest::addColumn<QStringList>("sectors");
    QTest::addColumn<bool>("focusView");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRectF>("rest");   // the open radar the layout leaves for the picture
    QTest::addColumn<QRectF>("area");   // the plane rectangle fitted
    QTest::addColumn<QRectF>("target"); // the view rectangle aimed at

    QTest::newRow("no sector wide view") << QStringList{QStringLiteral("NOPE")} << false << QSizeF(1400, 900)
                                          << QRectF(444, 90, 932, 790) << QRectF(-132, -132, 264, 264)
                                          << QRectF(444, 90, 932, 790);
    QTest::newRow("no sector focus view") << QStringList{QStringLiteral("NOPE")} << true << QSizeF(1400, 900)
                                           << QRectF(90, 90, 1286, 790) << QRectF(-70, -70, 140, 140)
                                           << QRectF(90, 90, 1286, 790);
    // The open area has a negative width here. The target keeps its top left corner and is widened
    // to at least 200 by 200, so the scale stays positive: 200 / 140 × 0.85, about 1.21.
    QTest::newRow("tiny window") << QStringList{QStringLiteral("NOPE")} << true << QSizeF(100, 100)
                                 << QRectF(444, 90, -20, 10) << QRectF(-70, -70, 140, 140) << QRectF(444, 90, 200, 200);
}

// Checks the three steps of the fit separately: the plane area to show, the view rectangle to show
// it in, and the camera that joins the two. A failure then tells which step went wrong. The sector
// asked for is not on the map, so the fallback squares are used.
void TestScopeScreen::frameRadar()
{
    QFETCH(QStringList, sectors);
    QFETCH(bool, focusView);
    QFETCH(QSizeF, size);
    QFETCH(QRectF, rest);
    QFETCH(QRectF, area);
    QFETCH(QRectF, target);

    const auto map = fixtureMap();
    ScopeFraming::Input in;
    in.mySectorIds = sectors;
    in.focusView = focusView;
    in.size = size;
    in.rest = rest;
    QCOMPARE(ScopeFraming::radarArea(*map, in), area);
    QCOMPARE(ScopeFraming::radarTarget(in), target);

    // The camera passed in has a maximum scale of 1, which would stop each of these fits. The
    // result must carry the radar's own limit of 80 and use that one for the clamp.
    const ScopeCamera cam = ScopeFraming::frame(*map, ScopeCamera{{0, 0}, 4, 1}, in);
    QCOMPARE(cam.maxScale, 80.0);
    // The tighter side decides, with 15 percent left as margin. In the first row that is min(932 /
    // 264, 790 / 264) × 0.85, about 2.54, so the height limits the picture.
    const double scale = std::clamp(std::min(target.width() / area.width(), target.height() / area.height()) * 0.85, 0.6, 80.0);
    QCOMPARE(cam.scale, scale);
    // The middle of the area lands on the middle of the target.
    const QPointF mid = cam.toView(area.center(), size);
    QVERIFY(std::hypot(mid.x() - target.center().x(), mid.y() - target.center().y()) < 1e-9);
}

// With the focus view on, the fit shows the focus area cut down to the core's ring (unless
// they don't meet), grown by 10 NM; one camera checked to the digit.
void TestScopeScreen::frameRadarFocusArea_data()
{
    QTest::addColumn<QRectF>("focusArea");
    QTest::addColumn<QRectF>("ring"); // centre and radius as a square; null: no ring
    QTest::addColumn<QRectF>("area");

    QTest::newRow("no ring") << QRectF(0, 0, 40, 30) << QRectF() << QRectF(-10, -10, 60, 50);
    // The ring covers x 30 to 50 and y 5 to 25, and the area x 0 to 40 and y 0 to 30. They share x
    // 30 to 40 and y 5 to 25. Ten more on each side makes x 20 to 50 and y -5 to 35, which is the
    // rectangle expected.
    QTest::newRow("ring cuts the area") << QRectF(0, 0, 40, 30) << QRectF(30, 5, 20, 20) << QRectF(20, -5, 30, 40);
    QTest::newRow("ring apart from the area") << QRectF(0, 0, 40, 30) << QRectF(100, 100, 20, 20)
                                              << QRectF(-10, -10, 60, 50);
}

void TestScopeScreen::frameRadarFocusArea()
{
    QFETCH(QRectF, focusArea);
    QFETCH(QRectF, ring);
    QFETCH(QRectF, area);
    ScopeFocus focus;
    focus.area.addRect(focusArea);
    // The table gives the ring as the square around it, so half the width is the radius. A null
    // rectangle leaves the ring unset, which is not the same as a ring of radius zero.
    if (!ring.isNull())
        focus.ring = ScopeFocus::Ring{ring.center(), ring.width() / 2};
    ScopeFraming::Input in;
    in.mySectorIds = {QStringLiteral("NOPE")};
    in.focusView = true;
    in.focus = focus;
    in.size = QSizeF(1400, 900);
    const auto map = fixtureMap();
    QCOMPARE(ScopeFraming::radarArea(*map, in), area);
    in.focusView = false; // the wide view ignores the focus area
    QCOMPARE(ScopeFraming::radarArea(*map, in), QRectF(-132, -132, 264, 264));

    // No held sector on the map, no focus area, the traffic list closed: the camera to the digit.
    ScopeFraming::Input plain;
    plain.mySectorIds = {QStringLiteral("NOPE")};
    plain.size = QSizeF(1400, 900);
    plain.rest = QRectF(90, 90, 1286, 790);
    const ScopeCamera cam = ScopeFraming::frame(*map, ScopeCamera{{0, 0}, 4, 80}, plain);
    // The height limits the fit: 790 / 140 × 0.85 = 4.7964. The open area's middle is at (733,
    // 485), which is 33 right of and 35 below the view's middle. The camera centre therefore moves
    // 33 / 4.7964 = 6.88 to the west and 35 / 4.7964 = 7.30 to the north.
    QVERIFY(std::abs(cam.scale - 4.796428571428572) < 1e-9);
    QVERIFY(std::abs(cam.center.x() - -6.880119136262099) < 1e-9);
    QVERIFY(std::abs(cam.center.y() - 7.297096053611318) < 1e-9);
}

void TestScopeScreen::frameSurface_data()
{
    QTest::addColumn<SeatKind>("seat");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRectF>("work");
    QTest::addColumn<QRectF>("target");

    // The runway names past the layout's ends keep a margin from the panels on both sides.
    QTest::newRow("ground") << SeatKind::ground << QSizeF(1400, 900) << QRectF(90, 90, 1310, 700)
                            << QRectF(114, 90, 1262, 700);
    QTest::newRow("tower") << SeatKind::tower << QSizeF(1400, 900) << QRectF(444, 90, 584, 400)
                           << QRectF(468, 90, 536, 400);
    // Taking 24 points off each side would leave a width of 52, and the height is only 50. Both
    // are raised to 200, while the corner stays where the margin put it, at x = 90 + 24 = 114.
    QTest::newRow("small window") << SeatKind::tower << QSizeF(300, 300) << QRectF(90, 90, 100, 50)
                                  << QRectF(114, 90, 200, 200);
}

// The surface seats fit the airport layout into the work area, with an empty map, so nothing here
// can depend on airspace. The same input is then used without a layout to show what is left for
// the camera to do.
void TestScopeScreen::frameSurface()
{
    QFETCH(SeatKind, seat);
    QFETCH(QSizeF, size);
    QFETCH(QRectF, work);
    QFETCH(QRectF, target);
    ScopeFraming::Input in;
    in.seat = seat;
    in.work = work;
    in.size = size;
    in.surfaceBounds = QRectF(-1, -0.5, 2, 1);
    QCOMPARE(ScopeFraming::surfaceTarget(in), target);
    const ScopeCamera cam = ScopeFraming::frame(MapGeometry(), ScopeCamera{}, in);
    QCOMPARE(cam.maxScale, 9000.0);
    // The layout is 2 wide and 1 high, with 5 percent left as margin. For the ground seat the
    // width decides: min(1262 / 2, 700 / 1) × 0.95 = 599.45, a scale far beyond the radar's limit
    // of 80.
    QCOMPARE(cam.scale, std::min(target.width() / 2, target.height() / 1) * 0.95);
    const QPointF mid = cam.toView(QPointF(0, 0), size);
    QVERIFY(std::hypot(mid.x() - target.center().x(), mid.y() - target.center().y()) < 1e-9);

    // Without a layout the camera only takes the seat's zoom limit.
    in.surfaceBounds.reset();
    // Centre and scale come back as they went in and only the limit rises from 80 to 9000. A
    // layout that arrives later can then be fitted without being clamped to the radar's range.
    const ScopeCamera kept = ScopeFraming::frame(MapGeometry(), ScopeCamera{{2, 3}, 7, 80}, in);
    QCOMPARE(kept, (ScopeCamera{{2, 3}, 7, 9000}));
}

// The screen is made before work() here, the reverse of most tests, so that it starts with no map.
// Framing must then leave the camera alone rather than fit it to nothing.
void TestScopeScreen::frameWithoutMapDoesNothing()
{
    ScopeFixture f;
    ScopeScreen &s = f.make();
    const ScopeCamera before = s.camera();
    s.frameAirspace();
    QCOMPARE(s.camera(), before);
    // The map arrives; the next change of the held sectors fits the camera.
    f.work({});
    QVERIFY(s.camera() != before);
}

void TestScopeScreen::trafficLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<bool>("open");
    QTest::addColumn<double>("panel");

    QTest::newRow("landscape") << QSize(1400, 900) << false << true << 360.0;
    QTest::newRow("square is wide") << QSize(1000, 1000) << false << true << 360.0;
    QTest::newRow("portrait") << QSize(900, 1400) << true << false << 330.0;
}

// The layout follows from the window's shape: higher than wide is narrow, and a square still
// counts as wide. The panel and the button that opens it are never both on offer, so the button's
// hidden state has to equal the open state.
void TestScopeScreen::trafficLayout()
{
    QFETCH(QSize, size);
    QFETCH(bool, narrow);
    QFETCH(bool, open);
    QFETCH(double, panel);
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make(size);
    QCOMPARE(s.narrow(), narrow);
    QCOMPARE(s.trafficOpen(), open);
    QCOMPARE(s.panelWidth(), panel);
    // A widget removed with deleteLater() can still be found until the event loop has run. The
    // pending deletions are carried out here, so the search below sees what is really left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(s.findChild<QWidget *>(QStringLiteral("trafficPanel")) != nullptr, open);
    QCOMPARE(s.findChild<QWidget *>(QStringLiteral("trafficButton"))->isHidden(), open);
}

// As long as the player has not chosen, turning the window opens or closes the list and nothing is
// stored. A choice is written at once and outlasts later turns, and going back to no choice
// removes the key, so a default is never saved as if it had been picked.
void TestScopeScreen::trafficChoiceSticksAndIsSaved()
{
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make(QSize(1400, 900));
    QVERIFY(s.trafficOpen());
    s.resize(900, 1400); // follows the window's shape while unset
    QVERIFY(!s.trafficOpen());
    QVERIFY(!f.env.store.contains(ScopeScreen::kTrafficOpenKey));

    s.setShowTraffic(true);
    QCOMPARE(f.env.store.value(ScopeScreen::kTrafficOpenKey), QVariant(true));
    s.resize(1400, 900);
    s.resize(900, 1400);
    QVERIFY(s.trafficOpen()); // the choice sticks

    s.setSide(SidePanel::messages);
    QCOMPARE(f.env.store.value(ScopeScreen::kSideKey), QVariant(QStringLiteral("messages")));
    s.setSide(std::nullopt);
    QVERIFY(!f.env.store.contains(ScopeScreen::kSideKey));
    s.setShowTraffic(std::nullopt);
    QVERIFY(!f.env.store.contains(ScopeScreen::kTrafficOpenKey));
}

void TestScopeScreen::savedKeysRead_data()
{
    QTest::addColumn<QVariant>("traffic");
    QTest::addColumn<QVariant>("side");
    QTest::addColumn<std::optional<bool>>("show");
    QTest::addColumn<std::optional<SidePanel>>("panel");

    QTest::newRow("stored") << QVariant(false) << QVariant(QStringLiteral("charts")) << std::optional(false)
                            << std::optional(SidePanel::charts);
    // The stored types are taken strictly: the text "true" is not a yes and a number is not a
    // panel name. Both read as no choice, so a damaged store leads back to the defaults.
    QTest::newRow("wrong types") << QVariant(QStringLiteral("true")) << QVariant(3) << std::optional<bool>()
                                 << std::optional<SidePanel>();
    QTest::newRow("unknown panel") << QVariant() << QVariant(QStringLiteral("weather")) << std::optional<bool>()
                                   << std::optional<SidePanel>();
}

// The values are put in the store before the screen is made, as this is about what a new screen
// reads. An invalid traffic value means that the key is not written at all.
void TestScopeScreen::savedKeysRead()
{
    QFETCH(QVariant, traffic);
    QFETCH(QVariant, side);
    QFETCH(std::optional<bool>, show);
    QFETCH(std::optional<SidePanel>, panel);
    ScopeFixture f;
    if (traffic.isValid())
        f.env.store.setValue(ScopeScreen::kTrafficOpenKey, traffic);
    f.env.store.setValue(ScopeScreen::kSideKey, side);
    ScopeScreen &s = f.make();
    QCOMPARE(s.showTraffic(), show);
    QCOMPARE(s.side(), panel);
}

void TestScopeScreen::noticeLineMovesNoRow()
{
    // A score or failure line comes and goes over the radar: the traffic list's rows and the
    // radar tools keep their places, so a click lands on the row aimed at.
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1")), ownedBy(QStringLiteral("UAL2"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make(QSize(1400, 900));
    auto *board = s.findChild<TrafficPanel *>(QStringLiteral("trafficPanel"));
    QVERIFY(board);
    QVERIFY(board->strips().size() >= 2);
    QCOMPARE(board->strips().first()->item().ac.callsign, QStringLiteral("AAL1"));
    // Looks up the first strip on every call instead of keeping a pointer, so the position is
    // still read correctly if the list has rebuilt its strips in between.
    const auto firstRowAt = [&s, board] {
        TrafficStrip *first = board->strips().first();
        return first->mapTo(&s, first->rect().center());
    };
    QWidget *tools = s.findChild<QWidget *>(QStringLiteral("radarTools"));
    QWidget *panel = s.findChild<QWidget *>(QStringLiteral("trafficPanel"));
    const QPoint rowAt = firstRowAt();
    const QRect toolsAt = tools->geometry();

    f.session->setLastMessage(QStringLiteral("+40 · AAL1 handed off on time"));
    // The notice and the layout around it may be updated through queued events. Comparing
    // positions before these have run would pass even if the rows moved a moment later.
    settle();
    auto *notice = s.findChild<QLabel *>(QStringLiteral("scopeNotice"));
    QVERIFY(notice->isVisible());
    QVERIFY(!notice->text().isEmpty());
    QCOMPARE(firstRowAt(), rowAt);
    QCOMPARE(tools->geometry(), toolsAt);
    QVERIFY(!notice->geometry().intersects(panel->geometry()));
    QVERIFY(!notice->geometry().intersects(toolsAt));
    QVERIFY(notice->geometry().right() < s.width());
    QVERIFY(s.grab().save((qfBinDir() + QStringLiteral("/scope-score-line.png"))));

    // The click meant for AAL1, where its row was before the line came, selects AAL1.
    QTest::mouseClick(s.windowHandle(), Qt::LeftButton, {}, rowAt);
    // The click was sent to the native window and not to a strip, so Qt looked for the widget
    // under that point. A notice lying over the row, or a row that had moved, would have caught or
    // missed the click.
    QCOMPARE(s.selectedId(), std::optional(QStringLiteral("AAL1")));
    f.session->setLastMessage(std::nullopt);
    settle();
    QVERIFY(notice->isHidden());
    QCOMPARE(firstRowAt(), rowAt);
}

// The window is higher than wide, so the list is closed and the button is what the player sees. Of
// the two aircraft only the one with its handoff due is counted, and the text must follow the new
// aircraft list without the screen being made again.
void TestScopeScreen::trafficButtonCountsNeeds()
{
    ScopeFixture f;
    AircraftState calm = ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"));
    f.work({calm});
    ScopeScreen &s = f.make(QSize(900, 1400));
    QCOMPARE(s.trafficButtonText(), QStringLiteral("Traffic"));
    AircraftState due = ownedBy(QStringLiteral("UAL2"), QStringLiteral("SCT1"));
    due.handoffDue = true;
    f.session->setAircraft({calm, due});
    auto *button = s.findChild<QPushButton *>(QStringLiteral("trafficButton"));
    QCOMPARE(button->text(), QStringLiteral("Needs you · 1"));
}

// ---- Vectors, clicks and drags -------------------------------------------------------------

void TestScopeScreen::vectorHeading_data()
{
    QTest::addColumn<double>("bearing"); // true
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");

    // True 0 less 12 of variation is -12, which rounds to -10 on the five degree grid and wraps to
    // 350. A row at true 102 becomes 90 exactly, so it shows the subtraction without any rounding.
    QTest::newRow("north, variation 12") << 0.0 << "HDG 350" << "h350";
    QTest::newRow("1.2 magnetic is north") << 13.2 << "HDG 360" << "h360";
    QTest::newRow("3 magnetic rounds up") << 15.0 << "HDG 005" << "h005";
    QTest::newRow("2.4 magnetic rounds down") << 14.4 << "HDG 360" << "h360";
    QTest::newRow("east") << 102.0 << "HDG 090" << "h090";
    QTest::newRow("just west of north") << 10.0 << "HDG 360" << "h360";
}

// Draws a line of 5 NM at the given true bearing and reads the label and the command text from it.
// Both come from one rounded heading, always with three digits, so what the player sees while
// dragging is what would be sent.
void TestScopeScreen::vectorHeading()
{
    QFETCH(double, bearing);
    QFETCH(QString, label);
    QFETCH(QString, text);
    MapGeometry map; // no magnetic table: 12° east everywhere
    // The only fix is far outside the reach of the line's end. At this scale fixes can be snapped
    // to, and a near one would turn the label into a direct instead of a heading.
    map.fixes = {{QStringLiteral("FAR"), QPointF(500, 500), {}}};
    const ScopeCamera camera{{0, 0}, 10, 80};
    const QSizeF size(800, 600);
    const QPointF from(400, 300);
    const QPointF to = along(camera, size, from, bearing, 5);
    QCOMPARE(DragVector::label(&map, camera, from, to, size), (DragVector::Label{label, text}));
    QCOMPARE(DragVector::label(nullptr, camera, from, to, size), DragVector::Label());
    // The rounding itself, free of the drawing's floating point.
    QCOMPARE(DragVector::heading(14.5, 12), 5);   // 2.5 magnetic: halves away from zero
    QCOMPARE(DragVector::heading(13.2, 12), 360); // 1.2 magnetic
    QCOMPARE(DragVector::heading(12, 12), 360);   // 0 magnetic is written 360
    // True 5 less 12 is -7, which rounds to -5 and wraps to 355. Without the wrap the text would
    // carry a minus sign.
    QCOMPARE(DragVector::heading(5, 12), 355);    // negative magnetic bearings wrap
}

void TestScopeScreen::vectorSnapsToFix_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("offset"); // points from the fix's drawn point
    QTest::addColumn<bool>("snaps");

    QTest::newRow("at 2.5 within 21.9") << 2.5 << 21.9 << true;
    QTest::newRow("at 2.5 at 22") << 2.5 << 22.0 << false;
    QTest::newRow("at 2.49 on the fix") << 2.49 << 0.0 << false;
    // At this scale the fix is drawn 800 points right of the middle, outside the 800 point wide
    // view. It is still snapped to, so only the scale and the distance to the line's end matter.
    QTest::newRow("zoomed in on the fix") << 40.0 << 3.0 << true;
}

// Two rules have to hold together: the scale is at least 2.5, and the end is less than 22 points
// from the fix as drawn. The distance is counted on the view and not in miles, so zooming in makes
// the catch area smaller on the ground.
void TestScopeScreen::vectorSnapsToFix()
{
    QFETCH(double, scale);
    QFETCH(double, offset);
    QFETCH(bool, snaps);
    MapGeometry map;
    map.fixes = {{QStringLiteral("SEAVU"), QPointF(20, 0), {}}, {QStringLiteral("LAX"), QPointF(-20, 0), {}}};
    const ScopeCamera camera{{0, 0}, scale, 80};
    const QSizeF size(800, 600);
    const QPointF fix = camera.toView(QPointF(20, 0), size);
    const QPointF end = fix + QPointF(0, offset);
    const DragVector::Label l = DragVector::label(&map, camera, camera.toView(QPointF(0, 0), size), end, size);
    if (snaps)
        QCOMPARE(l, (DragVector::Label{QStringLiteral("DIRECT SEAVU"), QStringLiteral("dSEAVU")}));
    else
        QVERIFY(l.label.startsWith(QStringLiteral("HDG ")));
}

// C is listed last but is only 1 point away, so the nearest wins whatever the order. Without it, A
// and B are both exactly 10 away, and the earlier one is taken, which keeps repeated clicks on the
// same spot on the same aircraft.
void TestScopeScreen::hitTestPrefersTheEarlierOfEqualDistances()
{
    ScopeFixture f;
    f.work({});
    ScopeScreen &s = f.make();
    s.setHits({{QStringLiteral("A"), QPointF(100, 100)}, {QStringLiteral("B"), QPointF(120, 100)},
               {QStringLiteral("C"), QPointF(111, 100)}});
    QCOMPARE(s.hitTest(QPointF(110, 100), 16), std::optional(QStringLiteral("C")));
    s.setHits({{QStringLiteral("A"), QPointF(100, 100)}, {QStringLiteral("B"), QPointF(120, 100)}});
    QCOMPARE(s.hitTest(QPointF(110, 100), 16), std::optional(QStringLiteral("A")));
    // At a radius of 10 both aircraft lie exactly on the edge, and an exact hit on the edge is a
    // miss.
    QCOMPARE(s.hitTest(QPointF(110, 100), 10), std::nullopt); // strictly nearer than the radius
}

void TestScopeScreen::dragSendsOnlyPastThreshold_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<bool>("sent");
    QTest::newRow("exactly 30") << 30.0 << false;
    QTest::newRow("30.01") << 30.01 << true;
}

// Plays a drag that begins beside an aircraft and checks every stage: the mode and the label while
// moving, the clean-up at the end, and whether a command went to the core. The mode and the drawn
// vector must go in both rows, also when nothing is sent.
void TestScopeScreen::dragSendsOnlyPastThreshold()
{
    QFETCH(double, length);
    QFETCH(bool, sent);
    ScopeFixture f;
    f.env.core.answer(CoreCall::parseCommand, QStringLiteral(R"({"ok":true,"commands":[{"kind":"heading","heading":350}]})"));
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make(QSize(800, 600));
    s.setCamera({{0, 0}, 1, 80}); // no fix snapping
    const QPointF a(400, 300);
    s.setHits({{QStringLiteral("AAL1"), a}});
    // The end is measured from the aircraft and not from where the pointer went down. That was 2
    // points to the side, so a drag of 30 would measure about 30.07 from there and would be sent;
    // the row with exactly 30 shows that it isn't.
    const QPointF end = a + QPointF(0, -length);
    s.dragChanged(a + QPointF(2, 0), a + QPointF(0, -10), QPointF(-2, -10), QSizeF(800, 600));
    QCOMPARE(s.dragMode(), ScopeScreen::DragMode::vector);
    QCOMPARE(s.selectedId(), std::optional(QStringLiteral("AAL1")));
    QVERIFY(s.vector().has_value());
    QCOMPARE(s.vector()->label, QStringLiteral("HDG 350"));
    s.dragEnded(end, QSizeF(800, 600));
    QCOMPARE(s.dragMode(), ScopeScreen::DragMode::none);
    QVERIFY(!s.vector());
    settle();
    QCOMPARE(f.env.core.count(CoreCall::parseCommand), sent ? 1 : 0);
    if (sent)
        QCOMPARE(callOf(f.env.core, CoreCall::parseCommand), QStringLiteral("h350"));
}

void TestScopeScreen::dragFromOtherAircraftPans_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("inheritedBy");
    QTest::addColumn<bool>("relief");

    QTest::newRow("another sector's") << "ZLA2" << "" << false;
    QTest::newRow("finished by the relieved controller") << "SCT1" << "kestrel" << false;
    QTest::newRow("own aircraft during the relief") << "SCT1" << "" << true;
}

// Only an aircraft the player may command starts a vector. In the other cases the same drag, begun
// right on the aircraft, moves the map: nothing is selected and the core is asked nothing.
void TestScopeScreen::dragFromOtherAircraftPans()
{
    QFETCH(QString, owner);
    QFETCH(QString, inheritedBy);
    QFETCH(bool, relief);
    ScopeFixture f;
    // The core could read a command if one came. The count of zero further down therefore means
    // that none was sent, not that one was turned down.
    f.env.core.answer(CoreCall::parseCommand, QStringLiteral(R"({"ok":true,"commands":[{"kind":"heading"}]})"));
    AircraftState a = ownedBy(QStringLiteral("AAL1"), owner);
    a.inheritedBy = inheritedBy;
    f.work({a});
    if (relief)
        f.session->setReliefUntilSec(500);
    ScopeScreen &s = f.make(QSize(800, 600));
    s.setCamera({{0, 0}, 10, 80});
    s.setHits({{QStringLiteral("AAL1"), QPointF(400, 300)}});
    s.dragChanged(QPointF(400, 300), QPointF(400, 200), QPointF(0, -100), QSizeF(800, 600));
    QCOMPARE(s.dragMode(), ScopeScreen::DragMode::pan);
    // A pull of 100 points at scale 10 is 10 NM. The pointer goes up, so the centre of the view
    // goes down to y = -10.
    QCOMPARE(s.camera().center, QPointF(0, -10)); // the plane follows the pointer up
    s.dragEnded(QPointF(400, 200), QSizeF(800, 600));
    settle();
    QCOMPARE(f.env.core.count(CoreCall::parseCommand), 0);
    QCOMPARE(s.selectedId(), std::nullopt);
}

// The drag is long enough to send, but the core answers that it can't read the command. The reason
// has to reach the player with the callsign in front, since the drawn vector is already gone and
// nothing else would show what became of it.
void TestScopeScreen::unreadableVectorShowsMessage()
{
    ScopeFixture f;
    f.env.core.answer(CoreCall::parseCommand, QStringLiteral(R"({"ok":false,"error":"Unknown fix"})"));
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make(QSize(800, 600));
    s.setCamera({{0, 0}, 1, 80});
    s.setHits({{QStringLiteral("AAL1"), QPointF(400, 300)}});
    s.dragChanged(QPointF(400, 300), QPointF(400, 250), QPointF(0, -50), QSizeF(800, 600));
    s.dragEnded(QPointF(400, 200), QSizeF(800, 600));
    settle();
    QCOMPARE(f.session->lastMessage(), std::optional(QStringLiteral("AAL1: Unknown fix")));
    QVERIFY(f.session->reclaimNotice().has_value());
}

// The selection is held by the screen and by the shared object, and a change on either side has to
// show up on the other. Clearing is tried as well, because an empty value is easily lost when only
// real ids are passed on.
void TestScopeScreen::selectionMirrorsSharedBothWays()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1")), ownedBy(QStringLiteral("UAL2"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make();
    s.setSelectedId(QStringLiteral("AAL1"));
    QCOMPARE(f.shared.selectedId(), std::optional(QStringLiteral("AAL1")));
    f.shared.setSelectedId(QStringLiteral("UAL2"));
    QCOMPARE(s.selectedId(), std::optional(QStringLiteral("UAL2")));
    f.shared.setSelectedId(std::nullopt);
    QCOMPARE(s.selectedId(), std::nullopt);
}

void TestScopeScreen::clickSelectsAndClears()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make(QSize(800, 600));
    s.setHits({{QStringLiteral("AAL1"), QPointF(100, 100)}});
    s.tap(QPointF(110, 110)); // 14.1 pt away
    QCOMPARE(s.selectedId(), std::optional(QStringLiteral("AAL1")));
    s.tap(QPointF(120, 100)); // 20 pt: empty radar
    QCOMPARE(s.selectedId(), std::nullopt);
}

// The toolbar's Give Back asks first, like the menu: only "Give it back" sends the release.
void TestScopeScreen::toolbarGiveBackAsksFirst_data()
{
    QTest::addColumn<QString>("seat");   // held when the question opens; empty: none
    QTest::addColumn<QString>("swapTo"); // taken while the question is open; empty: no change
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("sends");
    const QString coast = QStringLiteral("Give back SoCal Approach Coast?");
    QTest::newRow("give it back") << "ME" << "" << true << coast << true;
    QTest::newRow("cancel") << "ME" << "" << false << coast << false;
    QTest::newRow("no position held") << "" << "" << true << "Give back the position?" << false;
    // Only the position the question named goes back.
    QTest::newRow("another position by then") << "ME" << "NB" << true << coast << false;
}

// The question is opened from the menu, the seat may change while it is open, and then it is
// answered. Nothing may have been sent before the answer, and afterwards at most one release,
// naming the position the question was about.
void TestScopeScreen::toolbarGiveBackAsksFirst()
{
    QFETCH(QString, seat);
    QFETCH(QString, swapTo);
    QFETCH(bool, agree);
    QFETCH(QString, title);
    QFETCH(bool, sends);
    ScopeFixture f;
    f.session->setEndpoint(EngineEndpoint::onDevice);
    f.work({}, seat.isEmpty() ? QStringList() : QStringList{seat});
    seat::take(*f.session, seat);
    ScopeScreen &s = f.make();
    auto *more = qobject_cast<ScopeToolbar *>(s.toolbar())->item<ScopeMoreMenu>(QStringLiteral("more"));
    QVERIFY(more && more->isVisible());
    more->item(QStringLiteral("giveBack"))->trigger();
    auto *box = s.findChild<QMessageBox *>(QStringLiteral("giveBackConfirmation"));
    QVERIFY(box);
    QCOMPARE(box->text(), title);
    // Opening the question must have no effect of its own. Checking this before the answer keeps
    // an early release from hiding behind the one that is expected later.
    QVERIFY(sentLocal(f.env.core).isEmpty());
    if (!swapTo.isEmpty())
        seat::take(*f.session, swapTo);
    if (agree)
        box->findChild<QPushButton *>(QStringLiteral("giveItBack"))->click();
    else
        box->button(QMessageBox::Cancel)->click();
    // The whole list is compared and not just its last entry, so a second release or any other
    // message would fail too. For seat ME the position sent is P_ME.
    QCOMPARE(sentLocal(f.env.core),
             sends ? QList<QJsonObject>{jsonObject(QStringLiteral(R"({"release":{"sectorId":"P_ME"}})"))} : QList<QJsonObject>());
    QTRY_VERIFY(!s.findChild<QMessageBox *>(QStringLiteral("giveBackConfirmation")));
}

// On the local engine with its socket gone: nothing is sent, the question closes.
void TestScopeScreen::giveBackWithoutASocketSendsNothing()
{
    ScopeFixture f;
    // This endpoint talks through a socket, and the test sets none. Agreeing must then stop before
    // the message is even encoded, so the core is asked for no encoding and nothing takes the
    // on-device way instead.
    f.session->setEndpoint(EngineEndpoint::thisMac);
    f.work({}, {QStringLiteral("ME")});
    seat::take(*f.session, QStringLiteral("ME"));
    ScopeScreen &s = f.make();
    qobject_cast<ScopeToolbar *>(s.toolbar())->item<ScopeMoreMenu>(QStringLiteral("more"))->item(QStringLiteral("giveBack"))->trigger();
    auto *box = s.findChild<QMessageBox *>(QStringLiteral("giveBackConfirmation"));
    QVERIFY(box);
    box->findChild<QPushButton *>(QStringLiteral("giveItBack"))->click();
    QTRY_VERIFY(!s.findChild<QMessageBox *>(QStringLiteral("giveBackConfirmation")));
    QVERIFY(f.env.core.argsOf(CoreCall::encodeClient).isEmpty());
    QVERIFY(sentLocal(f.env.core).isEmpty());
}

// The test class has its Q_OBJECT in a source file, so the generated moc code is included right
// after the main function. The slots below belong to the same class and only need to be defined
// somewhere in this source, so their place after it makes no difference.
QTEST_MAIN(TestScopeScreen)
#include "tst_scopescreen.moc"

// ---- The notice line -----------------------------------------------------------------------------

namespace {

QLabel *noticeOf(ScopeScreen &s) { return s.findChild<QLabel *>(QStringLiteral("scopeNotice")); }

} // namespace

// Changes one input at a time, first the phase and then the position's label, while the screen
// stays the same. The text must be right straight after each change without any polling, so the
// line can't show an old phase or name.
void TestScopeScreen::noticeFollowsEveryInput()
{
    // While the position is being taken back the line follows the phase and the label.
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    f.session->setPositions({seat::position(QStringLiteral("P1"), QStringLiteral("SoCal Approach"), {QStringLiteral("SCT1")})});
    f.session->setReclaiming(QStringLiteral("P1"));
    f.session->setPhase(EngineSession::Phase::connecting());
    ScopeScreen &s = f.make();
    QCOMPARE(noticeOf(s)->text(), QStringLiteral("The engine restarted \u2014 reconnecting you to SoCal Approach\u2026"));
    f.session->setPhase(EngineSession::Phase::live());
    QCOMPARE(noticeOf(s)->text(), QStringLiteral("Taking SoCal Approach back\u2026"));
    f.session->setPositions({seat::position(QStringLiteral("P1"), QStringLiteral("SoCal Final"), {QStringLiteral("SCT1")})});
    QCOMPARE(noticeOf(s)->text(), QStringLiteral("Taking SoCal Final back\u2026"));
}

void TestScopeScreen::offerAfterTheEngineIsLost_data()
{
    // The endpoint travels through the table as a number and is turned back into its type in the
    // test, which saves registering it as a meta type.
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<QString>("engineUrl");
    QTest::addColumn<QString>("offer");
    QTest::newRow("the live network") << int(EngineEndpoint::online) << "" << "Connect again";
    QTest::newRow("an engine at engineURL") << int(EngineEndpoint::thisMac) << "ws://127.0.0.1:7070" << "Connect again";
    QTest::newRow("this computer's engine") << int(EngineEndpoint::thisMac) << "" << "Start the engine again";
}

void TestScopeScreen::offerAfterTheEngineIsLost()
{
    // Starting an engine this game didn't start is not on offer: it is connected to again.
    QFETCH(int, endpoint);
    QFETCH(QString, engineUrl);
    QFETCH(QString, offer);
    ScopeFixture f;
    if (!engineUrl.isEmpty())
        f.env.store.setValue(QStringLiteral("engineURL"), engineUrl);
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    f.session->setPositions({seat::position(QStringLiteral("P1"), QStringLiteral("SoCal Approach"), {QStringLiteral("SCT1")})});
    f.session->setEndpoint(EngineEndpoint(EngineEndpoint::Value(endpoint)));
    // The retry count is put at its limit before the connection closes. The close is then final,
    // and the offer appears at once instead of another automatic attempt.
    f.session->setMacRetries(EngineSession::maxMacRetries);
    auto *socket = new FakeSocket;
    f.session->setSocket(socket);
    ScopeScreen &s = f.make();
    // The same socket object is set on the session and named in the call, so this is the end of
    // the current connection and not late news from an earlier one.
    f.session->socketClosed(QStringLiteral("Disconnected: gone."), socket);
    QVERIFY(s.findChild<QWidget *>(QStringLiteral("engineDownRow"))->isVisible());
    QCOMPARE(s.findChild<QPushButton *>(QStringLiteral("startAgainButton"))->text(), offer);
}

// Follows the loss from start to finish: the row is hidden while all is well, the notice and the
// offer appear on the close, and the way back to the lobby empties the seat.
void TestScopeScreen::engineLostOnTheScope()
{
    // The connection ends and nothing brings it back: the scope says so and offers a new
    // attempt and the way back to the lobby.
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    f.session->setPositions({seat::position(QStringLiteral("P1"), QStringLiteral("SoCal Approach"), {QStringLiteral("SCT1")})});
    f.session->setEndpoint(EngineEndpoint::online);
    auto *socket = new FakeSocket;
    f.session->setSocket(socket);
    ScopeScreen &s = f.make();
    auto *row = s.findChild<QWidget *>(QStringLiteral("engineDownRow"));
    QVERIFY(!row->isVisible());
    f.session->socketClosed(QStringLiteral("Disconnected: gone."), socket);
    QCOMPARE(noticeOf(s)->text(), QStringLiteral("Couldn't take SoCal Approach back: Disconnected: gone."));
    QVERIFY(row->isVisible());
    QCOMPARE(s.findChild<QPushButton *>(QStringLiteral("startAgainButton"))->text(), QStringLiteral("Connect again"));
    // The reason is read first, so it has to stand wholly above the buttons. An overlap would hide
    // either the text or what to do about it.
    QVERIFY(noticeOf(s)->geometry().bottom() < row->geometry().top());
    if (const QString folder = qEnvironmentVariable("QF_PICTURES"); !folder.isEmpty())
        s.grab().save(QDir(folder).filePath(QStringLiteral("scope-engine-lost.png")));

    s.findChild<QPushButton *>(QStringLiteral("backToLobbyButton"))->click();
    QVERIFY(f.session->mySectorIds().isEmpty());
    // The seat is gone, but the reason must stay in the session. The scope's own notice disappears
    // with the screen, and the lobby would otherwise have nothing to tell.
    QCOMPARE(f.session->lastMessage(), std::optional<QString>("Couldn't take SoCal Approach back: Disconnected: gone."));
}

// A connection can stay open while no traffic arrives. The phase remains live here, so the age of
// the last snapshot is the only thing that can bring up the notice.
void TestScopeScreen::quietEngineIsNoticed()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
    f.session->setPhase(EngineSession::Phase::live());
    f.session->setSnapshotAt(f.env.clock.seconds);
    ScopeScreen &s = f.make();
    QVERIFY(!noticeOf(s)->isVisible());
    // The fixture's clock jumps the eight seconds at once. The screen only notices at its next
    // look at the clock, so the text is polled.
    f.env.clock.advance(std::chrono::seconds(8));
    QTRY_COMPARE(noticeOf(s)->text(), QStringLiteral("No word from the engine for 8 s \u2014 the traffic shown is not moving on."));
    QVERIFY(noticeOf(s)->isVisible());
}

void TestScopeScreen::heldSpaceIsOneTurn_data()
{
    // What the server sends between the first press and the last release: pairs of a release
    // and a press (none flagged as a repeat), `gapMs` apart.
    QTest::addColumn<int>("pairs");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("sameStamp");
    QTest::addColumn<int>("turns");

    QTest::newRow("plain hold") << 0 << 0 << false << 1;
    // The first release is stamped 1030 and the next press 1040, so the gap of 10 marks a repeat.
    // In the last row the press follows at 1230, after a gap of 200, which is a real second press
    // and gives two turns.
    QTest::newRow("repeats 10 ms apart") << 3 << 10 << false << 1;
    QTest::newRow("repeats with one time stamp") << 3 << 0 << true << 1;
    QTest::newRow("let go and pressed again") << 1 << 200 << false << 2;
}

// Sends Space by hand as a stream of presses and releases and counts the turns in the core's log.
// Every turn asks once for the callsigns when it begins and once for the prompt when it ends, so
// both counts have to match the row.
void TestScopeScreen::heldSpaceIsOneTurn()
{
    QFETCH(int, pairs);
    QFETCH(int, gapMs);
    QFETCH(bool, sameStamp);
    QFETCH(int, turns);

    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("A"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make();
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto *line = s.commandBar()->findChild<QLineEdit *>();
    QVERIFY(line);
    line->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), line);

    const auto starts = [&] { return f.env.core.argsOf(CoreCall::spokenCallsigns).size(); };
    const auto ends = [&] { return f.env.core.argsOf(CoreCall::speechPrompt).size(); };
    const qsizetype started = starts(), ended = ends();
    quint64 stamp = 1000;
    const auto send = [&](QEvent::Type type) {
        // The repeat flag is false on purpose. Without it, a repeat can be told from a real
        // release only by how soon the next press follows, and that is the path these rows test.
        QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, 57, 0, 0, QStringLiteral(" "), false);
        e.setTimestamp(stamp);
        QApplication::sendEvent(QApplication::focusWidget(), &e);
    };
    send(QEvent::KeyPress);
    for (int i = 0; i < pairs; ++i) {
        stamp += 30;
        send(QEvent::KeyRelease);
        // The real wait and the time stamp go forward together. Whoever judges the gap by the
        // stamp and whoever judges it by a timer must come to the same result.
        if (gapMs > 0)
            QTest::qWait(gapMs);
        if (!sameStamp)
            stamp += quint64(gapMs);
        send(QEvent::KeyPress);
    }
    stamp += 30;
    send(QEvent::KeyRelease);
    QTRY_VERIFY(!s.input().spaceTalking);
    // The ends are polled first because the last release may still be held back. Once they have
    // arrived, no turn is open and the number of starts can be compared directly.
    QTRY_COMPARE(ends() - ended, qsizetype(turns));
    QCOMPARE(starts() - started, qsizetype(turns));
    QCOMPARE(line->text(), QString());
}

// Takes the keyboard away in the middle of a talk with a real change of windows. No release ever
// reaches the scope, so the loss of the window has to end the turn, or the talk would stay keyed.
void TestScopeScreen::losingTheWindowWhileTalkingSends()
{
    ScopeFixture f;
    f.work({ownedBy(QStringLiteral("A"), QStringLiteral("SCT1"))});
    ScopeScreen &s = f.make();
    QApplication::setActiveWindow(&s);
    QVERIFY(QTest::qWaitForWindowActive(&s));
    auto *line = s.commandBar()->findChild<QLineEdit *>();
    QVERIFY(line);
    line->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), line);

    const qsizetype ended = f.env.core.argsOf(CoreCall::speechPrompt).size();
    QTest::keyPress(line, Qt::Key_Space);
    QVERIFY(s.input().spaceTalking);
    // Another window takes the keys while Space is down; its release lands there.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(!s.input().spaceTalking);
    QVERIFY(!f.session->ptt().keyed());
    // One more prompt request shows that the turn was finished and what was heard went on to the
    // core. An abandoned turn would clear the same flags but leave this count as it was.
    QCOMPARE(f.env.core.argsOf(CoreCall::speechPrompt).size(), ended + 1);
}
