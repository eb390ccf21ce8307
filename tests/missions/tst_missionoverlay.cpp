/*
 * Drives the mission overlay in a real window above a plain radar widget, and checks which card
 * each mission state brings up, where it sits, whether it dims the rest and who gets the keys and
 * clicks. Each test builds a Window, moves the mission on through the rig with start, startIn or
 * push, and then reads the overlay and the rig's lists. A new state can replace the card, so
 * content() and button() are asked again after such a step instead of being kept. The key tests
 * also need the window to be active, since they follow the application's focus widget.
 */
#include "MissionRig.h"

#include "missions/CoachCard.h"
#include "missions/MKicker.h"
#include "missions/MissionBriefing.h"
#include "missions/MissionDebrief.h"
#include "missions/MissionOverlay.h"
#include "missions/MissionSettingUp.h"
#include "radar/KeyMonitor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

using State = MissionStatus::State;

// The root view's place: a window whose whole content is a "radar" that keeps what reaches it,
// with the overlay over it.
struct Window
{
    // Comes first so that it goes last. The radar and the overlay are children of host and are
    // deleted with it, while the session and reports the overlay was given still exist.
    MissionRig rig;
    QWidget host;
    QWidget *radar = new QWidget(&host);
    MissionOverlay *overlay = nullptr;
    // Keys that got as far as the radar, in order. Empty means that the overlay kept them all.
    QList<KeyEvent::Key> radarKeys;
    KeyMonitor *keys = nullptr;

    explicit Window(bool expanded = true)
    {
        // Set before the overlay is made, so the first coach card can already find it.
        rig.env.appSettings.setCoachExpanded(expanded);
        host.resize(1200, 800);
        radar->setGeometry(host.rect());
        radar->setFocusPolicy(Qt::StrongFocus);
        // Only presses are kept. QTest::keyClick sends a press and a release, so one click adds
        // one entry.
        keys = new KeyMonitor(radar, [this](const KeyEvent &e) {
            if (e.down)
                radarKeys << e.key;
            return true;
        }, {});
        // Created after the radar, which puts it above: later siblings stack over earlier ones.
        overlay = new MissionOverlay(*rig.session, rig.reports(), &host);
        host.show();
        QApplication::setActiveWindow(&host);
        // QApplication::focusWidget() is null while no window of the application is active. A
        // window that doesn't get there only warns here, and the tests that depend on focus can
        // then fail further down.
        if (!QTest::qWaitForWindowActive(&host))
            qWarning("window not active");
    }
    // Null while no card is up, as after the mission has ended, so button() may be called only
    // when there is one.
    QWidget *content() const { return overlay->cardContent(); }
    // What a click at `at` (in the window) lands on.
    QWidget *under(QPoint at) { return host.childAt(at); }
    // childAt() gives the deepest child, perhaps a label on the card, so the search climbs its
    // parents until it meets the overlay. Where no child lies, the loop doesn't run and the answer
    // is false.
    bool overlayTakes(QPoint at)
    {
        for (QWidget *w = under(at); w; w = w->parentWidget())
            if (w == overlay)
                return true;
        return false;
    }
    QPushButton *button(const QString &name) { return content()->findChild<QPushButton *>(name); }
    void press(Qt::Key key)
    {
        // Goes where a real key would, to the widget with the focus, and to the window when none
        // has it. Sending to a fixed widget would hide a lost or stolen focus.
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &host;
        QTest::keyClick(to, key);
    }
};

QString labelText(QWidget *w, const QString &name)
{
    auto *l = w->findChild<QLabel *>(name);
    return l ? l->text() : QString("<none>");
}

} // namespace

class TestMissionOverlay : public QObject
{
    Q_OBJECT
private slots:
    void idleAddsNothing();
    void settingUp();
    void briefing();
    void briefingWrapsLongTextAndAnEmptyRubric();
    void running();
    void finished();
    void unknownMissionShowsNothing();
    void coachCardLivesThroughItsStatuses();
    void keysBelongToTheDimmedCard();
    void clicksOnTheCoachCardLeaveTheKeysWhereTheyAre();
    void returnInTheNoteTypesALine();
    void leave_data();
    void leave();
    void leaveDialogClosesWhenTheMissionStopsRunning();
    void escapeAndClickBesideTheCard_data();
    void escapeAndClickBesideTheCard();
    void losingTheSeatEndsTheMissionAndItsCard_data();
    void losingTheSeatEndsTheMissionAndItsCard();
};

// A hidden overlay must leave the click to the radar: childAt() skips hidden children.
void TestMissionOverlay::idleAddsNothing()
{
    Window w;
    QVERIFY(!w.overlay->isVisible());
    QCOMPARE(w.under({600, 400}), w.radar);
    QCOMPARE(w.overlay->shownState(), MissionController::State::idle);
}

void TestMissionOverlay::settingUp()
{
    Window w;
    // Only the start is ordered here and no status has come back, which is the state the
    // setting-up card stands for.
    w.rig.missions().start("m2");
    QVERIFY(w.overlay->isVisible());
    QVERIFY(w.overlay->dimmed());
    QVERIFY(qobject_cast<MissionSettingUp *>(w.content()));
    QCOMPARE(labelText(w.content(), "title"), QString("Setting up Release and take-off"));
    QCOMPARE(labelText(w.content(), "where"), QString("Los Angeles Tower · filling the sky"));
    // A corner and the middle: the dimmed overlay covers the whole window, not just the card.
    QVERIFY(w.overlayTakes({5, 5}));
    QVERIFY(w.overlayTakes({600, 400}));

    // Cancelling quits at once. Unlike leaving a running mission, it neither asks for a reason nor
    // files a report.
    w.button("cancel")->click();
    QCOMPARE(w.rig.sent, (QStringList{"start:m2", "quit"}));
    QVERIFY(w.rig.filed.isEmpty());
    QVERIFY(!w.overlay->leaveDialog());
    QVERIFY(!w.overlay->isVisible());
}

void TestMissionOverlay::briefing()
{
    Window w;
    w.rig.startIn(sampleStatus(State::briefing));
    auto *briefing = qobject_cast<MissionBriefing *>(w.content());
    QVERIFY(briefing);
    QVERIFY(w.overlay->dimmed());
    QStringList facts;
    for (QLabel *l : briefing->findChildren<QLabel *>("fact"))
        facts << l->text();
    // The steps are the catalogue's count, whatever the status says.
    QCOMPARE(facts, (QStringList{"Los Angeles Tower", "8 min", "3 steps"}));
    QCOMPARE(briefing->findChildren<QLabel *>("rubricLine").size(), 2);
    // The card is centred and at most 620 wide.
    const QRect card = w.overlay->card()->geometry();
    QCOMPARE(card.width(), 620);
    // In the 1200 wide window the card starts at (1200 - 620) / 2 = 290.
    QCOMPARE(card.left(), (w.host.width() - 620) / 2);

    w.button("freePlayInstead")->click();
    QCOMPARE(w.rig.sent.last(), QString("quit"));
    QVERIFY(!w.overlay->isVisible());
}

void TestMissionOverlay::briefingWrapsLongTextAndAnEmptyRubric()
{
    Window w;
    MissionCatalog catalog = sampleCatalog();
    // A reference into the local catalogue, so the edits land in it. They must be done before
    // setCatalog(), and that before startIn(), since the briefing is built from the mission then
    // known.
    Mission &m = catalog.missions.first();
    m.title = QString("A very long mission title ").repeated(6);
    m.summary = QString("A summary that goes on and on. ").repeated(20);
    m.rubric.clear();
    w.rig.missions().setCatalog(catalog);
    w.rig.startIn(sampleStatus(State::briefing));
    auto *briefing = qobject_cast<MissionBriefing *>(w.content());
    QVERIFY(briefing);
    // An empty rubric drops its lines, while the heading above them stays, as the count of kickers
    // shows.
    QVERIFY(briefing->findChildren<QLabel *>("rubricLine").isEmpty());
    QCOMPARE(briefing->findChildren<MKicker *>().size(), 2); // the mission's and "What's graded"
    // Nothing cut: the card is as tall as its wrapped text needs, inside the window, and the
    // buttons are on it.
    const QRect card = w.overlay->card()->geometry();
    QCOMPARE(card.width(), 620);
    QCOMPARE(card.height(), briefing->heightForWidth(620));
    QVERIFY(card.bottom() < w.host.height());
    for (const char *name : {"title", "summary"}) {
        auto *label = briefing->findChild<QLabel *>(name);
        QVERIFY(label->wordWrap());
        // A wrapped label shorter than its height for this width would lose its last lines without
        // any other sign.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
    }
    QPushButton *start = w.button("startMission");
    QVERIFY(briefing->rect().contains(start->geometry()));
}

void TestMissionOverlay::running()
{
    Window w;
    w.rig.startIn(sampleStatus(State::briefing));
    w.rig.push(sampleStatus(State::running, 1));
    QVERIFY(qobject_cast<CoachCard *>(w.content()));
    QVERIFY(!w.overlay->dimmed());
    // Top right: 12 from the trailing edge, 84 from the top, 360 wide.
    const QRect at = w.overlay->geometry();
    QCOMPARE(at.width(), 360);
    // QRect::right() is left + width - 1, hence the extra 1: with a window 1200 wide the edge is
    // at 1187, and at 1000 wide it is at 987.
    QCOMPARE(at.right(), w.host.width() - 12 - 1);
    QCOMPARE(at.top(), 84);
    // Beside the card the radar takes the click; on the card, the card.
    QCOMPARE(w.under({300, 400}), w.radar);
    // Without the dimming the overlay is only as large as its card, so five pixels to its left the
    // click already belongs to the radar.
    QCOMPARE(w.under({at.left() - 5, at.top() + 20}), w.radar);
    QVERIFY(w.overlayTakes(at.topLeft() + QPoint(20, 20)));
    // It follows the window's width.
    w.host.resize(1000, 700);
    QCOMPARE(w.overlay->geometry().right(), 1000 - 12 - 1);
}

void TestMissionOverlay::finished()
{
    Window w;
    w.rig.startIn(sampleStatus(State::running, 2));
    MissionStatus passed = sampleStatus(State::passed, 3);
    passed.stars = 2;
    // The same attempt moves from running to passed, and the overlay changes the coach card for
    // the debrief and dims the window again.
    w.rig.push(passed);
    auto *debrief = qobject_cast<MissionDebrief *>(w.content());
    QVERIFY(debrief);
    QVERIFY(w.overlay->dimmed());
    QCOMPARE(labelText(debrief, "verdict"), QString("Mission passed"));
    QVERIFY(w.overlayTakes({600, 400}));
    // One pass in the record: the status was counted once on its way to the card.
    QCOMPARE(w.rig.profile.missionRecord("m2").passes, 1);
}

// The order still goes out for an id the catalogue doesn't have, but there is no mission to show,
// neither while setting up nor once a running status arrives.
void TestMissionOverlay::unknownMissionShowsNothing()
{
    Window w;
    w.rig.missions().start("not-in-the-catalogue");
    QCOMPARE(w.rig.sent, QStringList{"start:not-in-the-catalogue"});
    QVERIFY(!w.overlay->isVisible());
    MissionStatus s = sampleStatus(State::running, 1);
    s.missionId = "not-in-the-catalogue";
    w.rig.push(s);
    QVERIFY(!w.overlay->isVisible());
    // A coach card in this window would span x 828 to 1187 from y 84 down, so this point would be
    // on it if it were shown.
    QCOMPARE(w.under({1100, 100}), w.radar);
}

void TestMissionOverlay::coachCardLivesThroughItsStatuses()
{
    Window w;
    w.rig.startIn(sampleStatus(State::running, 1));
    auto *first = qobject_cast<CoachCard *>(w.content());
    QVERIFY(first);
    // Kept for comparison: folding has to make the overlay itself smaller, or it would go on
    // taking clicks meant for the radar.
    const int openHeight = w.overlay->height();
    first->setCollapsed(true);
    // Polled, because the height may settle only after events have run.
    QTRY_VERIFY(w.overlay->height() < openHeight);
    const int foldedHeight = w.overlay->height();
    MissionStatus later = sampleStatus(State::running, 2);
    later.elapsedSec = 95;
    w.rig.push(later);
    // A later status of the same running mission must update this very widget. A new card would
    // come up unfolded and lose what the player had set.
    QCOMPARE(w.content(), first);
    QVERIFY(first->collapsed());
    QCOMPARE(first->status().elapsedSec, 95.0);
    QCOMPARE(w.overlay->height(), foldedHeight);
    first->setCollapsed(false);
    QTRY_COMPARE(w.overlay->height(), first->heightForWidth(CoachCard::cardWidth));
    QVERIFY(w.overlay->height() > foldedHeight);
}

void TestMissionOverlay::keysBelongToTheDimmedCard()
{
    Window w;
    w.rig.startIn(sampleStatus(State::briefing));
    w.press(Qt::Key_Space);
    w.press(Qt::Key_Tab);
    w.press(Qt::Key_Left);
    QVERIFY(w.radarKeys.isEmpty());
    QVERIFY(w.overlay->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == w.overlay);
    // Tab went round the card's own buttons.
    w.press(Qt::Key_Return);
    // Whatever Tab and Left did to the focus, Return still begins the mission.
    QCOMPARE(w.rig.sent.last(), QString("begin"));

    // Running: the radar has its keys again.
    w.rig.push(sampleStatus(State::running, 1));
    // The test gives the radar no focus itself, so the key arrives only if the overlay handed the
    // focus back when the dimming ended. The list holds this one key and none of the earlier ones.
    w.press(Qt::Key_Space);
    QCOMPARE(w.radarKeys, QList<KeyEvent::Key>{KeyEvent::Key::space});
}

// Beside the radar the coach card takes no keys: a click on it (its Continue, its text) leaves
// the focus in the line the player types in, so the next line typed isn't lost.
void TestMissionOverlay::clicksOnTheCoachCardLeaveTheKeysWhereTheyAre()
{
    Window w;
    auto *line = new QLineEdit(&w.host);
    line->setGeometry(20, 740, 300, 30);
    // A child added to a window that is already showing stays hidden until it is shown itself, and
    // a hidden line couldn't take the focus.
    line->show();
    w.rig.startIn(sampleStatus(State::running, 1));
    QVERIFY(qobject_cast<CoachCard *>(w.content()));
    line->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), line);
    QTest::mouseClick(w.content(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(QApplication::focusWidget(), line);
    // The current step may have no Continue, so this part counts only when the button is there to
    // click.
    if (QPushButton *next = w.button(QStringLiteral("continue")); next && next->isVisible()) {
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), line);
    }
    // Typed at whatever has the focus and not at the line directly, so a focus taken by the card
    // would show up as missing text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("luaw"));
    QCOMPARE(line->text(), QStringLiteral("luaw"));
}

void TestMissionOverlay::returnInTheNoteTypesALine()
{
    Window w;
    w.rig.startIn(sampleStatus(State::failed, 2));
    auto *debrief = qobject_cast<MissionDebrief *>(w.content());
    QVERIFY(debrief);
    // The note is hidden until there is a rating, so this has to come before the focus and the
    // typing.
    debrief->setRating(3);
    auto *note = debrief->findChild<QPlainTextEdit *>("note");
    note->setFocus();
    QTest::keyClicks(note, "Too fast");
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClicks(note, "really");
    QCOMPARE(note->toPlainText(), QString("Too fast\nreally"));
    // Still the first start only: Return inside the note mustn't set off "Try again".
    QCOMPARE(w.rig.sent, QStringList{"start:m2"});
    QVERIFY(w.rig.filed.isEmpty());
    // Elsewhere on the card Return is "Try again": the rating is filed, then a new attempt.
    w.overlay->setFocus();
    w.press(Qt::Key_Return);
    QCOMPARE(w.rig.filed.size(), 1);
    QCOMPARE(w.rig.filed.first().message, QString("Too fast\nreally"));
    QCOMPARE(w.rig.sent.last(), QString("start:m2"));
}

// Only a picked reason files a report. "Just leave" quits without one, and "Keep flying" closes
// the dialog and changes nothing else.
void TestMissionOverlay::leave_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("reasons"); // of the one report filed; empty: none filed
    QTest::addColumn<bool>("quits");
    QTest::newRow("a reason") << "Something broke" << QStringList{"Something broke"} << true;
    QTest::newRow("just leave") << "Just leave" << QStringList{} << true;
    QTest::newRow("keep flying") << "Keep flying" << QStringList{} << false;
}

void TestMissionOverlay::leave()
{
    QFETCH(QString, button);
    QFETCH(QStringList, reasons);
    QFETCH(bool, quits);
    Window w;
    w.rig.startIn(sampleStatus(State::running, 1));
    w.button("leaveMission")->click();
    // The click returns while the dialog is still open, so the dialog doesn't block, and statuses
    // can go on arriving behind it.
    QMessageBox *box = w.overlay->leaveDialog();
    QVERIFY(box);
    QCOMPARE(box->text(), QString("Leave Release and take-off? Why?"));
    // The text contains the mission's title, which must be shown as written and not read as
    // markup.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->informativeText(), QString("It ends here, unscored, and you go back to free play."));
    QStringList labels;
    for (QAbstractButton *b : box->buttons())
        labels << b->text();
    for (const QString &expected : MissionOverlay::leaveReasons() + QStringList{"Just leave", "Keep flying"})
        QVERIFY2(labels.contains(expected), qPrintable(expected));
    // Eight buttons in all, the two that give no reason included.
    QCOMPARE(labels.size(), 8);
    // Every answer shows whole.
    for (QAbstractButton *b : box->buttons())
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
    // A Return pressed without looking keeps the mission going.
    QCOMPARE(box->defaultButton()->text(), QString("Keep flying"));
    // Saves a picture of the dialog, only when QF_SHOT_DIR names a folder and only for one row, so
    // an ordinary run writes nothing.
    if (const QString dir = qEnvironmentVariable("QF_SHOT_DIR"); !dir.isEmpty() && QTest::currentDataTag() == QString("a reason"))
    {
        QTest::qWait(100);
        box->grab().save(dir + "/mission-leave-dialog.png");
    }
    // A second "Leave mission" doesn't stack a second dialog.
    w.button("leaveMission")->click();
    QCOMPARE(w.overlay->leaveDialog(), box);

    for (QAbstractButton *b : box->buttons())
        if (b->text() == button)
            b->click();
    QVERIFY(!w.overlay->leaveDialog());
    QCOMPARE(w.rig.filed.size(), reasons.isEmpty() ? 0 : 1);
    if (!reasons.isEmpty()) {
        const FiledReport &r = w.rig.filed.first();
        QCOMPARE(r.kind, MissionReports::Kind::leaving);
        QCOMPARE(r.reasons, reasons);
        QVERIFY(r.message.isEmpty());
        // A leaving report carries its reason alone; rating and message belong to the debrief.
        QVERIFY(!r.rating);
    }
    QCOMPARE(w.rig.sent.last() == "quit", quits);
    QCOMPARE(w.overlay->isVisible(), !quits);
}

void TestMissionOverlay::leaveDialogClosesWhenTheMissionStopsRunning()
{
    // Without this a reason picked after the pass would file "leaving" and quit a finished mission.
    Window w;
    w.rig.startIn(sampleStatus(State::running, 1));
    w.button("leaveMission")->click();
    // Turns null if the dialog is deleted, so the checks below hold whether closing it hides it or
    // destroys it.
    QPointer<QMessageBox> box = w.overlay->leaveDialog();
    QVERIFY(box && box->isVisible());
    QAbstractButton *reason = nullptr;
    // Looked up while the dialog is open, so that the button can still be tried after the pass.
    for (QAbstractButton *b : box->buttons())
        if (b->text() == "It got too busy")
            reason = b;
    MissionStatus passed = sampleStatus(State::passed, 3);
    passed.stars = 2;
    w.rig.push(passed);
    QVERIFY(!w.overlay->leaveDialog());
    QVERIFY(!box || !box->isVisible());
    // If the closed dialog still exists, its reason must have no effect any more: nothing filed,
    // no "quit", and the debrief stays up.
    if (box && reason)
        reason->click();
    QVERIFY(w.rig.filed.isEmpty());
    QVERIFY(!w.rig.sent.contains("quit"));
    QVERIFY(qobject_cast<MissionDebrief *>(w.content()));
}

// Escape and a click on the dimmed backdrop leave the debrief for free play (a chosen rating
// filed on the way) and cancel the setting-up; the briefing waits for one of its own buttons.
void TestMissionOverlay::escapeAndClickBesideTheCard_data()
{
    // -1: still setting up (no status yet).
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("click");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("debrief, Escape") << int(State::passed) << false << true;
    QTest::newRow("debrief, click beside") << int(State::failed) << true << true;
    QTest::newRow("setting up, Escape") << -1 << false << true;
    QTest::newRow("briefing, Escape") << int(State::briefing) << false << false;
    QTest::newRow("briefing, click beside") << int(State::briefing) << true << false;
}

void TestMissionOverlay::escapeAndClickBesideTheCard()
{
    QFETCH(int, state);
    QFETCH(bool, click);
    QFETCH(bool, leaves);
    Window w;
    // The -1 row has no status to push, so its mission is only started and stays at setting up.
    const bool settingUp = state < 0;
    if (settingUp)
        w.rig.missions().start(QStringLiteral("m2"));
    else
        w.rig.startIn(sampleStatus(State(state), 2));
    QVERIFY(w.overlay->dimmed());
    // Gives the debrief something to file on the way out. The other cards have no rating, so there
    // the cast gives null and this is skipped.
    if (auto *debrief = qobject_cast<MissionDebrief *>(w.content()))
        debrief->setRating(2);
    if (click) {
        const QRect card = w.overlay->card()->geometry();
        QVERIFY(card.left() > 40);
        // Halfway between the window's edge and the card, on the overlay itself: with the card at
        // 290 this is x = 145. The check above keeps the point from landing right at the edge.
        QTest::mouseClick(w.overlay, Qt::LeftButton, {}, QPoint(card.left() / 2, w.overlay->height() / 2));
    } else {
        w.press(Qt::Key_Escape);
    }
    QCOMPARE(w.rig.leaves, leaves ? 1 : 0);
    QCOMPARE(w.rig.missions().activeId().has_value(), !leaves);
    QTRY_COMPARE(w.overlay->isVisible(), !leaves);
    // Leaving must also tell the engine, not just hide the card, and a briefing that stays must
    // send no "quit".
    QCOMPARE(w.rig.sent.contains(QStringLiteral("quit")), leaves);
    // The debrief's chosen rating went with it.
    QCOMPARE(w.rig.filed.size(), leaves && !settingUp ? 1 : 0);
    // Escape stays with the dimmed card even when it does nothing there.
    QVERIFY(w.radarKeys.isEmpty());
}

// Whatever takes the seat away (a give-back, a lost engine) takes the mission and its card
// with it; the start of a mission, which drops the old seat before the new one comes, doesn't.
void TestMissionOverlay::losingTheSeatEndsTheMissionAndItsCard_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("briefing") << int(State::briefing);
    QTest::newRow("running") << int(State::running);
    QTest::newRow("debrief") << int(State::passed);
}

void TestMissionOverlay::losingTheSeatEndsTheMissionAndItsCard()
{
    QFETCH(int, state);
    Window w;
    // The player holds a seat before the mission starts, so that the start has one to drop.
    w.rig.session->setMySectorIds({QStringLiteral("LAX_T")});
    w.rig.missions().start(QStringLiteral("m2"));
    // The start drops the seat the player held; the mission sets up all the same.
    w.rig.session->setMySectorIds({});
    // The empty list here looks just like a lost seat. What differs is that the mission is still
    // setting up, so it must stay active.
    QVERIFY(w.rig.missions().activeId());
    w.rig.session->setMySectorIds({QStringLiteral("LAX_T")});
    // The debrief row goes through running first, as a played mission does, before its final
    // status is pushed.
    if (State(state) == State::passed)
        w.rig.push(sampleStatus(State::running, 2));
    w.rig.push(sampleStatus(State(state), 2));
    QVERIFY(w.overlay->isVisible());
    // Taken after the start and before the loss, so the comparison below sees only what the loss
    // itself sends.
    const QStringList sentBefore = w.rig.sent;

    w.rig.session->setMySectorIds({});
    QVERIFY(!w.rig.missions().activeId());
    QCOMPARE(w.rig.missions().state(), MissionController::State::idle);
    QTRY_VERIFY(!w.overlay->isVisible());
    // The card is gone, not merely hidden, so nothing of it can come back with the next mission.
    QVERIFY(!w.overlay->cardContent());
    // The engine that took the seat ended its mission itself; nothing to release or restart.
    QCOMPARE(w.rig.sent, sentBefore);
    QCOMPARE(w.rig.leaves, 0);
}

QTEST_MAIN(TestMissionOverlay)
#include "tst_missionoverlay.moc"
