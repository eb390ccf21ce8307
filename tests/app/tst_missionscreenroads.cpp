// A training mission played through the real root view over the core script: chosen in the
// lobby, briefed over the tower scope, coached step by step, debriefed and rated, then back to
// free play with its stars on the card.

#include "app/FeedbackDesk.h"
#include "common/TestPaths.h"
#include "app/RootView.h"
#include "engine/MissionController.h"
#include "engine/Profile.h"
#include "engine/SessionRoadKit.h"
#include "lobby/LobbyModel.h"
#include "lobby/LobbyView.h"
#include "missions/CoachCard.h"
#include "missions/MissionBriefing.h"
#include "missions/MissionCard.h"
#include "missions/MissionDebrief.h"
#include "missions/MissionOverlay.h"
#include "missions/MissionSettingUp.h"
#include "missions/MissionStars.h"
#include "missions/TrainingSection.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Names both the card widget, as "missionCard-tower-release-takeoff", and the mission a saved
// report must carry, so the lobby lookup and the feedback check stay on one mission.
const QString towerMission = QStringLiteral("tower-release-takeoff");

// Pictures go to QF_SHOT_DIR when it is set.
void shoot(QWidget &widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("QF_SHOT_DIR");
    // Without the variable the function returns before the 450 ms wait below, so no test step may
    // count on a call to shoot() for its timing.
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(450); // past the fades

    widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Looked up afresh on each call because the current screen changes between lobby and scope. The
// answer is null when there is no screen or it holds no training section, so callers poll it and
// test it before use.
TrainingSection *section(RootView &root)
{
    return root.currentScreen() ? root.currentScreen()->findChild<TrainingSection *>() : nullptr;
}

// Serves both as a test and as a getter: the cast gives null when the overlay holds another kind
// of card or none, so waiting for a non-null result waits for that stage of the mission.
template<typename T>
T *shown(RootView &root)
{
    return qobject_cast<T *>(root.missionOverlay()->cardContent());
}

// Takes a null parent and then answers null. A misspelt name gives null too, and the callers that
// click the result directly rely on the button being there.
QPushButton *button(QWidget *in, const QString &name)
{
    return in ? in->findChild<QPushButton *>(name) : nullptr;
}

} // namespace

// Each private slot below is a test, run in the order declared after initTestCase(). Each test
// builds its own Road, so no session state passes from one to the next.
class TestMissionScreenRoads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the tests of the class, so a build without the
        // runtime reports a skip and not a row of timeouts.
        if (!runtimeBuilt())
            QSKIP(qPrintable(QStringLiteral("The core and engine are not laid out in ") + qfBinDir() + QStringLiteral(" (build the qf_sim_runtime target).")));
    }
    void towerMissionFromCardToFreePlay();
    void hostedSkyDisablesEveryCard();
    void givingBackDuringTheDebrief();
};

void TestMissionScreenRoads::towerMissionFromCardToFreePlay()
{
    Profile career;
    Profile::install(&career);
    // QVERIFY returns from the function when it fails, so the uninstall has to be a scope guard.
    // It is declared after the career and before the road and the root view: those go first, then
    // the profile is uninstalled, then the career itself is destroyed.
    const auto uninstall = qScopeGuard([] { Profile::install(nullptr); });
    QTemporaryDir reports;
    // The desk is declared before the root view, which gets only a pointer to it through the
    // screens, and so outlives it. Its reports go to a temporary folder.
    FeedbackDesk desk(reports.filePath(QStringLiteral("feedback")));
    Road road;
    RootView::Screens screens;
    screens.feedbackDesk = &desk;
    RootView root(*road.session, screens);
    root.resize(1440, 900);
    root.show();
    QApplication::setActiveWindow(&root);
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    road->startOnDevice(1);
    QVERIFY(road.live(90000));
    bool loaded = false;
    // The catalogue's arrival is told by callback, so the flag is waited for before
    // missions.catalog() is read.
    road->loadCatalog([&] { loaded = true; });
    QVERIFY(waitFor([&] { return loaded; }));
    MissionController &missions = road->missions();
    QVERIFY(missions.catalog());
    // The star totals are worked out from the catalogue's size, three stars a mission: ten
    // missions would read "0 / 30". Adding a mission therefore doesn't break the test.
    const qsizetype missionCount = missions.catalog()->missions.size();
    road->send(ClientMessage::setSpeed(8));

    // The lobby's Missions page, card 02.
    auto *lobby = qobject_cast<LobbyView *>(root.currentScreen());
    QVERIFY(lobby);
    lobby->model().setSection(LobbySection::missions);
    QVERIFY(waitFor([&] { return section(root) && !section(root)->cards().isEmpty(); }));
    QCOMPARE(section(root)->findChild<QLabel *>("starTotal")->text(), QStringLiteral("0 / %1").arg(3 * missionCount));
    MissionCard *card = section(root)->findChild<MissionCard *>(QStringLiteral("missionCard-") + towerMission);
    QVERIFY(card);
    QCOMPARE(card->findChild<QLabel *>("number")->text(), QString("02"));
    // A disabled widget ignores the mouse, so a click sent before the card is enabled would be
    // lost and the next check would fail.
    QVERIFY(waitFor([&] { return card->isEnabled(); }));
    shoot(root, QStringLiteral("mission-section"));
    QTest::mouseClick(card, Qt::LeftButton);
    // Checked without a wait: the click itself has to put up the setting-up card, before the event
    // loop runs again.
    QVERIFY(shown<MissionSettingUp>(root));

    // The briefing, over the tower scope the mission's seat brought.
    QVERIFY(waitFor([&] { return shown<MissionBriefing>(root) && root.showsScope(); }, 60000));
    QVERIFY(root.missionOverlay()->dimmed());
    QVERIFY(waitFor([&] { return !road->aircraft().isEmpty(); }));
    shoot(root, QStringLiteral("mission-briefing"));
    // Return goes to whatever holds the focus, as a real key press would, and to the root view
    // only if nothing does. The briefing is thus started from the keyboard; flyToDebrief() clicks
    // its default button instead.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &root, Qt::Key_Return);

    QVERIFY(waitFor([&] { return shown<CoachCard>(root) != nullptr; }));
    // This pointer is used through all the later steps, so the overlay must keep one coach card
    // and update it in place while the mission moves on.
    CoachCard *coach = shown<CoachCard>(root);
    QVERIFY(!root.missionOverlay()->dimmed());
    // The mission's seat came without a relief, and its empty traffic list says nothing of one.
    QCOMPARE(root.currentScreen()->findChild<QLabel *>(QStringLiteral("emptyText"))->text(),
             QStringLiteral("Nothing on your frequency yet."));
    button(coach, "continue")->click();
    // The status is tested before it is read, since there may be none yet. "Continue" takes the
    // mission from step 0 to step 1, the first that wants a typed command.
    QVERIFY(waitFor([&] { return missions.status() && missions.status()->stepIndex == 1; }));
    QVERIFY(button(coach, "showHint")->isVisible());
    // The two stars expected in the debrief, the report and the lobby all hang on this click.
    // Without the hint the counts below would have to change.
    button(coach, "showHint")->click();
    QVERIFY(waitFor([&] { return coach->findChild<QLabel *>("hint")->isVisible(); }));
    QVERIFY(!button(coach, "showHint")->isVisible());
    shoot(root, QStringLiteral("mission-coach-open"));
    coach->setCollapsed(true);
    QTest::qWait(250);
    shoot(root, QStringLiteral("mission-coach-collapsed"));
    coach->setCollapsed(false);

    // Typed by hand, then each later example taken from the card and sent with Return.
    auto *line = root.currentScreen()->findChild<QLineEdit *>(QStringLiteral("commandField"));
    QVERIFY(line);
    // The briefing gone, the keys are the command line's: a line typed at once isn't lost.
    QVERIFY(waitFor([&] { return QApplication::focusWidget() == line; }));
    QTest::keyClicks(line, QStringLiteral("UAL512 rel"));
    QTest::keyClick(line, Qt::Key_Return);
    // On a timeout the failure text carries the road's messages, which helps to tell a refused
    // command from one that got no answer.
    QVERIFY2(waitFor([&] { return missions.status() && missions.status()->stepIndex == 2; }), qPrintable(road.messages.join(" | ")));
    for (const QString example : {"UAL512 luaw", "UAL512 cto"}) {
        // Taken before the command is sent, so the wait below asks for progress from here: with
        // step 2 noted, it ends at step 3 or later.
        const qint64 step = missions.status()->stepIndex;
        // The card can lag behind the status. Clicking before its text has changed would put the
        // previous step's example on the line.
        QVERIFY(waitFor([&] { return button(coach, "example")->text() == example; }));
        button(coach, "example")->click();
        // The button only fills in the command line; the Return below is what sends the command.
        QCOMPARE(line->text(), example);
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY2(waitFor([&] { return missions.status() && missions.status()->stepIndex > step; }),
                 qPrintable(example + " | " + road.messages.join(" | ")));
    }

    // Passed with the hint's two stars, and what the third needs.
    QVERIFY(waitFor([&] { return shown<MissionDebrief>(root) != nullptr; }, 60000));
    MissionDebrief *debrief = shown<MissionDebrief>(root);
    QCOMPARE(debrief->findChild<QLabel *>("verdict")->text(), QString("Mission passed"));
    QCOMPARE(debrief->findChild<MissionStars *>()->count(), 2);
    // Copied by value, so the mission's texts stay usable whatever happens to the active mission
    // afterwards.
    const Mission mission = *missions.activeMission();
    // nextStar is indexed by the stars already earned: with two earned, entry 2 says what the
    // third takes.
    QVERIFY(debrief->findChild<QLabel *>("reason")->text().endsWith(" Next star: " + mission.nextStar.at(2)));
    QVERIFY(waitFor([&] { return debrief->findChild<QLabel *>("best")->isVisible(); }));

    button(debrief, "rate4")->click();
    QTest::keyClicks(debrief->findChild<QPlainTextEdit *>("note"), QStringLiteral("The hint was right there."));
    QTest::qWait(100);
    debrief->verticalScrollBar()->setValue(debrief->verticalScrollBar()->maximum());
    shoot(root, QStringLiteral("mission-debrief"));
    button(debrief, "send")->click();
    // Read straight after the click, so the report must be saved before "send" returns.
    QCOMPARE(desk.saved().size(), 1);
    const FeedbackDesk::Report report = desk.saved().first();
    QCOMPARE(report.kind, FeedbackDesk::Kind::Debrief);
    QCOMPARE(report.rating, std::optional<int>(4));
    QCOMPARE(report.message, QString("The hint was right there."));
    QCOMPARE(report.context.value("mission"), towerMission);
    QCOMPARE(report.context.value("missionState"), QString("passed"));
    QCOMPARE(report.context.value("missionStars"), QString("2"));
    // Only presence is checked for these two; the elapsed time differs from run to run.
    QVERIFY(report.context.contains("missionStep"));
    QVERIFY(report.context.contains("missionElapsedSec"));
    QVERIFY(debrief->findChild<QLabel *>("thanks")->isVisible());

    // Free play: the lobby again, the card with its two stars, and the mission's world going on
    // at its own clock (no restart, no clock set back).
    QSignalSpy restarted(road.session.get(), &EngineSession::restarted);
    // Read before "Free play" is clicked, so the later comparison spans the change of screen. With
    // the clock at 300, the world must pass 305; one set back to 0 would have to run all that way
    // again within the wait.
    const double clock = road->worldTimeSec();
    button(debrief, "freePlay")->click();
    // Leaving for free play must not file a second report.
    QCOMPARE(desk.saved().size(), 1);
    QVERIFY(waitFor([&] { return !root.showsScope(); }, 30000));
    QVERIFY(!root.missionOverlay()->isVisible());
    QVERIFY(waitFor([&] { return section(root) != nullptr; }));
    // Found again because the screen has changed since the first lookup, and the earlier card may
    // no longer exist.
    card = section(root)->findChild<MissionCard *>(QStringLiteral("missionCard-") + towerMission);
    QVERIFY(card);
    QCOMPARE(card->stars()->count(), 2);
    QCOMPARE(card->stars()->opacity(), 1.0);
    QCOMPARE(section(root)->findChild<QLabel *>("starTotal")->text(), QStringLiteral("2 / %1").arg(3 * missionCount));
    QVERIFY(waitFor([&] { return road.live() && card->isEnabled(); }, 90000));
    QVERIFY(waitFor([&] { return road->worldTimeSec() > clock + 5; }));
    // Compared last, so a restart during any of the waits since the click is counted.
    QCOMPARE(restarted.count(), 0);
    shoot(root, QStringLiteral("mission-section-after"));
}

// The shortest way through the tower mission: its card, the briefing, each step by its example.
void flyToDebrief(Road &road, RootView &root)
{
    road->startOnDevice(1);
    QVERIFY(road.live(90000));
    bool loaded = false;
    road->loadCatalog([&] { loaded = true; });
    QVERIFY(waitFor([&] { return loaded; }));
    road->send(ClientMessage::setSpeed(8));
    auto *lobby = qobject_cast<LobbyView *>(root.currentScreen());
    QVERIFY(lobby);
    lobby->model().setSection(LobbySection::missions);
    QVERIFY(waitFor([&] { return section(root) && !section(root)->cards().isEmpty(); }));
    MissionCard *card = section(root)->findChild<MissionCard *>(QStringLiteral("missionCard-") + towerMission);
    QVERIFY(card);
    QVERIFY(waitFor([&] { return card->isEnabled(); }));
    QTest::mouseClick(card, Qt::LeftButton);
    QVERIFY(waitFor([&] { return shown<MissionBriefing>(root) && root.showsScope(); }, 60000));
    shown<MissionBriefing>(root)->defaultButton()->click();
    QVERIFY(waitFor([&] { return shown<CoachCard>(root) != nullptr; }));
    MissionController &missions = road->missions();
    button(shown<CoachCard>(root), "continue")->click();
    QVERIFY(waitFor([&] { return missions.status() && missions.status()->stepIndex == 1; }));
    auto *line = root.currentScreen()->findChild<QLineEdit *>(QStringLiteral("commandField"));
    QVERIFY(line);
    for (const QString text : {"UAL512 rel", "UAL512 luaw", "UAL512 cto"}) {
        const qint64 step = missions.status()->stepIndex;
        // Focus is set and the line emptied for each command, since typed keys are added to
        // whatever text is already there.
        line->setFocus();
        line->clear();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        // The last command can end the mission, so a finished status or none at all also lets the
        // loop go on, and the wait for the debrief below decides.
        QVERIFY2(waitFor([&] { return !missions.status() || missions.status()->stepIndex > step || missions.status()->isFinished(); }),
                 qPrintable(text + " | " + road.messages.join(" | ")));
    }
    QVERIFY(waitFor([&] { return shown<MissionDebrief>(root) != nullptr; }, 60000));
}

// Session ▸ Give Back the Position while the debrief is up: the lobby, with no card or dimming
// left over it, and the world still the live one.
void TestMissionScreenRoads::givingBackDuringTheDebrief()
{
    Profile career;
    Profile::install(&career);
    const auto uninstall = qScopeGuard([] { Profile::install(nullptr); });
    QTemporaryDir reports;
    FeedbackDesk desk(reports.filePath(QStringLiteral("feedback")));
    Road road;
    RootView::Screens screens;
    screens.feedbackDesk = &desk;
    RootView root(*road.session, screens);
    root.resize(1380, 860);
    root.show();
    QApplication::setActiveWindow(&root);
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    flyToDebrief(road, root);
    // A failed QVERIFY inside flyToDebrief() returns only from that function. Without this check
    // the test would go on with no debrief card to look at.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(root.missionOverlay()->dimmed());
    // "Free play" in sight without scrolling.
    QPushButton *freePlay = button(shown<MissionDebrief>(root), "freePlay");
    QVERIFY(freePlay && freePlay->isVisible());
    // isVisible() stays true for a button scrolled out of sight, so its whole rectangle is mapped
    // into the root view. In a view 860 high, a button 32 high starting at 840 would end at 871,
    // past the last row 859, and fail.
    QVERIFY(root.rect().contains(QRect(freePlay->mapTo(&root, QPoint()), freePlay->size())));
    shoot(root, QStringLiteral("mission-debrief-1380"));

    QSignalSpy restarted(road.session.get(), &EngineSession::restarted);
    auto *giveBack = root.currentScreen()->findChild<QAction *>(QStringLiteral("giveBack"));
    QVERIFY(giveBack);
    giveBack->trigger();
    QMessageBox *question = nullptr;
    // The assignment inside the condition is meant: each poll looks for the box again and keeps
    // the one it finds for the lines below.
    QVERIFY(waitFor([&] { return (question = root.window()->findChild<QMessageBox *>(QStringLiteral("giveBackConfirmation"))); }));
    // Cancel is the default, so a stray Return keeps the position.
    QCOMPARE(question->defaultButton(), question->button(QMessageBox::Cancel));
    question->findChild<QPushButton *>(QStringLiteral("giveItBack"))->click();

    QVERIFY(waitFor([&] { return !root.showsScope(); }, 30000));
    QVERIFY(waitFor([&] { return !root.missionOverlay()->isVisible(); }));
    // A hidden overlay could still hold the debrief, so the card and the active mission are each
    // checked to be gone.
    QVERIFY(!root.missionOverlay()->cardContent());
    QVERIFY(!road->missions().activeId());
    QVERIFY(qobject_cast<LobbyView *>(root.currentScreen()));
    // Read only after the return to the lobby, so this shows the world still running; the signal
    // count below rules out a restart on the way.
    const double clock = road->worldTimeSec();
    QVERIFY(waitFor([&] { return road->worldTimeSec() > clock + 5; }));
    QCOMPARE(restarted.count(), 0);
    QVERIFY(road.live());
    shoot(root, QStringLiteral("mission-given-back"));
}

// Runs against a hosted engine in place of one on the device, and builds the training section
// directly on the session with no root view around it.
void TestMissionScreenRoads::hostedSkyDisablesEveryCard()
{
    HostedEngine engine;
    QVERIFY(engine.start());
    // The address goes into the session's own settings store through its parts, so it is in place
    // before connectOnline() is called.
    Road road([&engine](SessionParts &p) { p.store->setValue(QStringLiteral("engineURL"), engine.url().toString()); });
    road->connectOnline();
    QVERIFY2(road.live(), qPrintable(engine.output()));
    bool loaded = false;
    road->loadCatalog([&] { loaded = true; });
    QVERIFY(waitFor([&] { return loaded; }));
    TrainingSection view(*road.session);
    view.show();
    // With no cards the loop below would pass without checking anything, and first() needs a list
    // that isn't empty.
    QVERIFY(!view.cards().isEmpty());
    for (MissionCard *card : view.cards()) {
        QVERIFY(!card->isEnabled());
        QCOMPARE(card->toolTip(), QString("Ready once the sky has filled"));
    }
    QTest::mouseClick(view.cards().first(), Qt::LeftButton);
    // The click on a disabled card must leave no mission active.
    QVERIFY(!road->missions().activeId());
}

QTEST_MAIN(TestMissionScreenRoads)
#include "tst_missionscreenroads.moc"
