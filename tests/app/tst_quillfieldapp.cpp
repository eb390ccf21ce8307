#include "app/MainWindow.h"
#include "account/SettingsView.h"
#include "account/SignInSheet.h"
#include "app/QuillfieldApp.h"
#include "app/RootView.h"
#include "career/ProfileView.h"
#include "common/FakeCoreRuntime.h"
#include "engine/MissionController.h"
#include "engine/EngineSession.h"
#include "engine/InstanceLock.h"
#include "engine/Profile.h"
#include "engine/SettingsStore.h"
#include "engine/LocalServer.h"
#include "radar/ScopeShared.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>

#include <unistd.h>

namespace {

const QString kCatalog = QStringLiteral(
    R"({"center":{"id":"ZLA","name":"Los Angeles Center","covers":"SoCal"},"facilities":[],)"
    R"("sectors":{"LAX_T":{"cat":"tower","fields":["KLAX"]}},"priority":{"ground":[],"tower":[]},"featured":"LAX_TWR"})");
const QString kMap = QStringLiteral(R"({"airports":[],"runways":[],"rings":[],"fixes":[],"sectors":[]})");

// An App over a fake core whose engine start is held until the test lets it go.
struct Harness
{
    FakeCoreRuntime *core = nullptr;
    int sessionsMade = 0;
    int quits = 0;
    QStringList log;
    std::function<void()> finishStart;
    QString coreProblem;
    // How many times a core method answers nothing before it answers.
    QHash<QString, int> silentFor;

    // The app's session keeps its settings in the given store.
    QuillfieldApp::Setup setupWith(SettingsStore &store)
    {
        QuillfieldApp::Setup s = setup();
        s.makeSession = [&store](CoreRuntime &core, QObject *parent) {
            SessionParts parts;
            parts.store = &store;
            return new EngineSession(core, std::move(parts), parent);
        };
        return s;
    }

    QuillfieldApp::Setup setup()
    {
        QuillfieldApp::Setup s;
        s.registerFonts = false;
        // The real quit would end the test's own event loops.
        s.quit = [this] { ++quits; };
        s.makeHost = [this](QString &problem) -> std::unique_ptr<CoreRuntime> {
            auto fake = std::make_unique<FakeCoreRuntime>();
            for (const QString &method : {CoreCall::catalog, CoreCall::ratings, CoreCall::trafficLevels, CoreCall::mapData})
                fake->answer(method, [this, method](const CoreArgs &) -> CoreAnswer {
                    log << method;
                    if (silentFor.value(method) > 0) {
                        --silentFor[method];
                        return std::nullopt;
                    }
                    if (method == CoreCall::catalog)
                        return kCatalog;
                    if (method == CoreCall::mapData)
                        return kMap;
                    return QStringLiteral("{}");
                });
            core = fake.get();
            problem = coreProblem;
            return fake;
        };
        s.makeSession = [this](CoreRuntime &core, QObject *parent) {
            ++sessionsMade;
            return new EngineSession(core, {}, parent);
        };
        s.startEndpoint = [this](EngineSession &session, std::function<void()> done) {
            log << "startEngine";
            session.setPhase(EngineSession::Phase::startingEngine());
            finishStart = [&session, done] {
                session.setPhase(EngineSession::Phase::failed("The engine didn't start: no node"));
                done();
            };
        };
        return s;
    }
};

} // namespace

class TestQuillfieldApp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startUpAsksForCatalogueThenMapAfterAFailedEngineStart();
    void launchEngineThatCannotStartStillLoadsCatalogueThenMap();
    void staticDataThatDidNotLoadIsAskedAgain_data();
    void staticDataThatDidNotLoadIsAskedAgain();
    void secondMainWindowReusesTheSession();
    void missingCoreIsOneClearMessage();
    void realHostWithoutTheScriptSaysSo();
    void extraWindowsOpenBelowTheMenus();
    void extraWindowsFillInOnceTheSessionExists();
    void windowMenuOpensAndClosesTheExtraWindows();
    void seatWindowsCloseWithTheSeat();
    void settingsComeFromTheFirstMenu();
    void careerWindowComesFromTheFirstMenu();
    void quitFromEveryWindow();
    void closingTheLastMainWindowQuits_data();
    void closingTheLastMainWindowQuits();
    void ctrlQFromADialogQuits();
    void ctrlQRightAfterTheSignInSheet();
    void feedbackContextComesFromTheSession();
    void menuShortcutsAreDistinct();
    void secondCopyLeavesTheFirstAndItsEngineAlone();
    void lockOfACopyThatDiedIsTakenOver();
    void unwritableDataFolderIsNamed_data();
    void unwritableDataFolderIsNamed();
    void settingsProblemsAreToldOnce_data();
    void settingsProblemsAreToldOnce();
    void startUpProblemsTakeTurns();

private:
    QTemporaryDir m_home;
};

void TestQuillfieldApp::init()
{
    qputenv("QF_SUPPORT_DIR", m_home.path().toUtf8());
}

void TestQuillfieldApp::startUpAsksForCatalogueThenMapAfterAFailedEngineStart()
{
    Harness h;
    QuillfieldApp app(h.setup());
    QVERIFY(app.coreProblem().isEmpty());
    QVERIFY(!app.session());
    MainWindow *window = app.newMainWindow();
    QSignalSpy created(&app, &QuillfieldApp::sessionCreated);
    QSignalSpy finished(&app, &QuillfieldApp::startFinished);
    window->show();
    QVERIFY(created.wait(2000));
    QVERIFY(app.session());
    QVERIFY(qobject_cast<RootView *>(window->content()));

    // Nothing is asked of the core while the engine is starting.
    QTest::qWait(50);
    QCOMPARE(h.log, QStringList{"startEngine"});
    h.finishStart();
    QVERIFY(finished.wait(2000));
    QCOMPARE(h.log, (QStringList{"startEngine", CoreCall::catalog, CoreCall::ratings, CoreCall::trafficLevels,
                                 CoreCall::mapData}));
    QVERIFY(app.session()->phase().is(EngineSession::Phase::Kind::failed));
    delete window;
}

// The launch start through the real session and local-engine manager, with no engine in the
// app: the phase says why, and the catalogue and the map still load after it, in that order.
void TestQuillfieldApp::launchEngineThatCannotStartStillLoadsCatalogueThenMap()
{
    QTemporaryDir noEngine;
    Harness h;
    QuillfieldApp::Setup setup = h.setup();
    setup.makeSession = [&](CoreRuntime &core, QObject *parent) {
        SessionParts parts;
        parts.localServer = [&] {
            LocalServer::Options options;
            options.engineDir = noEngine.path();
            options.supportDir = m_home.path();
            options.overrideUrl = [] { return std::optional<QUrl>(); };
            return new LocalServer(options);
        };
        return new EngineSession(core, parts, parent);
    };
    setup.startEndpoint = [&](EngineSession &session, std::function<void()> done) {
        h.log << "startEngine";
        QuillfieldApp::startLocalEngine(session, done);
        QVERIFY(session.phase().is(EngineSession::Phase::Kind::startingEngine));
    };
    QuillfieldApp app(setup);
    MainWindow *window = app.newMainWindow();
    QSignalSpy finished(&app, &QuillfieldApp::startFinished);
    window->show();
    QVERIFY(finished.wait(5000));
    QCOMPARE(h.log, (QStringList{"startEngine", CoreCall::catalog, CoreCall::ratings, CoreCall::trafficLevels,
                                 CoreCall::mapData}));
    const EngineSession::Phase phase = app.session()->phase();
    QVERIFY(phase.is(EngineSession::Phase::Kind::failed));
    QCOMPARE(phase.message, LocalServer::engineMissingText());
    QVERIFY(app.session()->catalog());
    QVERIFY(app.session()->map());
    delete window;
}

void TestQuillfieldApp::staticDataThatDidNotLoadIsAskedAgain_data()
{
    QTest::addColumn<int>("catalogSilent");
    QTest::addColumn<int>("mapSilent");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("catalogCalls");
    QTest::addColumn<int>("mapCalls");

    // Three retries: four rounds at most; a round asks only for what is still missing.
    QTest::newRow("map silent once") << 0 << 1 << true << 1 << 2;
    QTest::newRow("catalogue silent twice") << 2 << 0 << true << 3 << 1;
    QTest::newRow("both silent for good: the retries stop") << 99 << 99 << false << 4 << 4;
}

void TestQuillfieldApp::staticDataThatDidNotLoadIsAskedAgain()
{
    QFETCH(int, catalogSilent);
    QFETCH(int, mapSilent);
    QFETCH(bool, loads);
    QFETCH(int, catalogCalls);
    QFETCH(int, mapCalls);

    Harness h;
    h.silentFor = {{CoreCall::catalog, catalogSilent}, {CoreCall::mapData, mapSilent}};
    QuillfieldApp::Setup setup = h.setup();
    setup.startEndpoint = {};
    setup.staticRetryMs = {10, 10, 10};
    QuillfieldApp app(setup);
    QSignalSpy finished(&app, &QuillfieldApp::startFinished);
    app.startTask();
    QVERIFY(finished.wait(2000));
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(bool(app.session()->catalog()), loads);
    QCOMPARE(bool(app.session()->map()), loads);
    QCOMPARE(h.log.count(CoreCall::catalog), catalogCalls);
    QCOMPARE(h.log.count(CoreCall::mapData), mapCalls);
}

// Every menu a main window carries (lobby, scope, help) is live at once, so one key may serve
// only one command: a clash makes Qt run neither.
void TestQuillfieldApp::menuShortcutsAreDistinct()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    h.finishStart();

    QHash<QString, QString> owner;
    QSet<QAction *> seen;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (seen.contains(action))
                continue;
            seen.insert(action);
            if (action->menu())
                walk(action->menu());
            for (const QKeySequence &key : action->shortcuts()) {
                const QString text = key.toString(QKeySequence::PortableText);
                QVERIFY2(!owner.contains(text),
                         qPrintable(text + " is on both " + owner.value(text) + " and " + action->text()));
                owner.insert(text, action->text());
            }
        }
    };
    const auto menus = window->menuBar()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(menus.size() >= 2);
    for (QMenu *menu : menus)
        walk(menu);
    QVERIFY(!owner.isEmpty());
    delete window;
}

void TestQuillfieldApp::secondMainWindowReusesTheSession()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *first = app.newMainWindow();
    first->show();
    QTRY_VERIFY(app.session());
    EngineSession *session = app.session();
    h.finishStart();

    MainWindow *second = app.newMainWindow();
    // Made after the session: its root view is there before it shows.
    auto *root = qobject_cast<RootView *>(second->content());
    QVERIFY(root);
    second->show();
    QTest::qWait(50);
    QCOMPARE(h.sessionsMade, 1);
    QCOMPARE(app.session(), session);
    QCOMPARE(h.log.count("startEngine"), 1);
    // Each window routes on its own root view.
    QVERIFY(qobject_cast<RootView *>(first->content()) != root);

    // Closing one of two windows keeps the game; closing the last ends it (the quit here only
    // counts, so the session stays and a new window shows the same).
    first->close();
    QTest::qWait(50);
    QCOMPARE(h.quits, 0);
    second->close();
    QTRY_COMPARE(h.quits, 1);
    QTRY_VERIFY(app.mainWindows().count(nullptr) == 2);
    MainWindow *third = app.newMainWindow();
    third->show();
    QTest::qWait(50);
    QCOMPARE(app.session(), session);
    QCOMPARE(h.sessionsMade, 1);
    delete third;
}

void TestQuillfieldApp::missingCoreIsOneClearMessage()
{
    Harness h;
    h.coreProblem = "The core script couldn't be read: /nowhere/atc-core.js";
    QuillfieldApp app(h.setup());
    QCOMPARE(app.coreProblem(), h.coreProblem);
    MainWindow *window = app.newMainWindow();
    window->show();
    QTest::qWait(100);
    QVERIFY(!app.session());
    QCOMPARE(h.sessionsMade, 0);
    QVERIFY(h.log.isEmpty());
    QCOMPARE(window->content()->objectName(), "coreProblem");
    auto *text = window->content()->findChild<QLabel *>("coreProblemText");
    QVERIFY(text);
    QVERIFY(text->text().startsWith(h.coreProblem));
    QCOMPARE(text->textFormat(), Qt::PlainText);
    delete window;
}

void TestQuillfieldApp::realHostWithoutTheScriptSaysSo()
{
    QTemporaryDir resources; // no atc-core.js in it
    qputenv("QF_RESOURCES_DIR", resources.path().toUtf8());
    QuillfieldApp::Setup setup;
    setup.registerFonts = false;
    QuillfieldApp app(setup);
    qunsetenv("QF_RESOURCES_DIR");
    QVERIFY(app.coreProblem().contains("atc-core.js"));
    MainWindow *window = app.newMainWindow();
    window->show();
    QTest::qWait(50);
    QVERIFY(!app.session());
    QCOMPARE(window->content()->objectName(), "coreProblem");
    delete window;
}

// A plain X server places nothing: an extra window must not open over the main window's menus.
void TestQuillfieldApp::extraWindowsOpenBelowTheMenus()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->setGeometry(QRect(QPoint(0, 0), window->screen()->availableGeometry().size()));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const int menusEnd = window->geometry().top() + window->menuBar()->geometry().bottom();
    QWidget *strips = app.openWindow(ScopeShared::stripsId);
    QWidget *ground = app.openWindow(ScopeShared::groundRadarId);
    QVERIFY(strips && ground);
    const QRect room = window->screen()->availableGeometry();
    for (QWidget *w : {strips, ground}) {
        QVERIFY2(w->frameGeometry().top() >= menusEnd, qPrintable(w->objectName()));
        QVERIFY2(room.contains(w->frameGeometry().topLeft()) && w->frameGeometry().bottom() <= room.bottom(), qPrintable(w->objectName()));
    }
    QVERIFY(strips->pos() != ground->pos());
    app.closeWindow(ScopeShared::stripsId);
    app.closeWindow(ScopeShared::groundRadarId);
    delete window;
}

void TestQuillfieldApp::extraWindowsFillInOnceTheSessionExists()
{
    Harness h;
    QuillfieldApp app(h.setup());
    QStringList titles;
    for (const auto &scene : app.scenes())
        titles << scene.title;
    QCOMPARE(titles, (QStringList{"Flight Strips", "Ground Radar", "Final Approach Radar", "Settings", "Your Career"}));
    app.setSceneContent("strips", [](EngineSession &) {
        auto *label = new QLabel("strips");
        label->setObjectName("stripsContent");
        return label;
    });

    // Restored before the session: empty, then filled.
    QWidget *strips = app.openWindow("strips");
    QVERIFY(strips);
    QCOMPARE(strips->windowTitle(), "Flight Strips");
    QCOMPARE(strips->size(), QSize(380, 760));
    QVERIFY(!strips->findChild<QLabel *>("stripsContent"));
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    QVERIFY(strips->findChild<QLabel *>("stripsContent"));
    // Opening again raises the same window.
    QCOMPARE(app.openWindow("strips"), strips);
    QVERIFY(!app.openWindow("no-such-window"));
    app.closeWindow("strips");
    QTRY_VERIFY(!app.window("strips"));
    delete window;
}

// Until the scope's toolbar carries the window toggles, the menu bar's window list is the way to
// the extra windows; both go through the shared state's window actions.
void TestQuillfieldApp::windowMenuOpensAndClosesTheExtraWindows()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    auto *menu = window->menuBar()->findChild<QMenu *>("windowMenu", Qt::FindDirectChildrenOnly);
    QVERIFY(menu);
    QStringList titles;
    for (QAction *action : menu->actions())
        if (action->objectName().startsWith("window-"))
            titles << action->text();
    QCOMPARE(titles, (QStringList{"Flight Strips", "Ground Radar", "Final Approach Radar"}));
    // The window list comes after the scope's own Window items.
    QVERIFY(menu->actions().indexOf(menu->findChild<QAction *>("window-strips")) > 0);

    QAction *ground = menu->findChild<QAction *>("window-ground-radar");
    QVERIFY(ground && ground->isCheckable() && !ground->isChecked() && ground->shortcut().isEmpty());
    ground->trigger();
    QVERIFY(app.window("ground-radar"));
    QVERIFY(ScopeShared::shared().groundRadar());
    QVERIFY(ground->isChecked());
    ground->trigger();
    QTRY_VERIFY(!app.window("ground-radar"));
    QVERIFY(!ScopeShared::shared().groundRadar());
    QVERIFY(!ground->isChecked());

    // A window closed by its own close box unticks its item.
    ScopeShared::shared().toggleWindow("final-radar");
    QWidget *final = app.window("final-radar");
    QVERIFY(final);
    QAction *finalItem = menu->findChild<QAction *>("window-final-radar");
    QVERIFY(finalItem->isChecked());
    final->close();
    QTRY_VERIFY(!app.window("final-radar"));
    QVERIFY(!finalItem->isChecked());
    delete window;
}

// Opened from the scope's toolbar, the seat's windows went on showing over the lobby.
void TestQuillfieldApp::seatWindowsCloseWithTheSeat()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    EngineSession &session = *app.session();
    session.setMySectorIds({"LAX_T"});
    const QStringList seatWindows{ScopeShared::stripsId, ScopeShared::groundRadarId, ScopeShared::finalRadarId};
    for (const QString &id : seatWindows)
        ScopeShared::shared().toggleWindow(id);
    QVERIFY(app.openWindow(QuillfieldApp::settingsId));
    for (const QString &id : seatWindows)
        QVERIFY2(app.window(id), qPrintable(id));

    // Another seat keeps them; no seat at all closes them, and only them.
    session.setMySectorIds({"LAX_T", "LAX_G"});
    QTest::qWait(0);
    for (const QString &id : seatWindows)
        QVERIFY2(app.window(id), qPrintable(id));
    session.setMySectorIds({});
    for (const QString &id : seatWindows) {
        QTRY_VERIFY2(!app.window(id), qPrintable(id));
        QVERIFY2(!ScopeShared::shared().onScreen(id), qPrintable(id));
    }
    QVERIFY(app.window(QuillfieldApp::settingsId));
    app.closeWindow(QuillfieldApp::settingsId);
    delete window;
}

void TestQuillfieldApp::settingsComeFromTheFirstMenu()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    // The app's own menu comes first, with Settings… on Ctrl+,.
    QMenu *first = qobject_cast<QMenu *>(window->menuBar()->actions().value(0)->menu());
    QVERIFY(first);
    QCOMPARE(first->title(), QString("&Quillfield"));
    QAction *settings = first->findChild<QAction *>("settings");
    QVERIFY(settings);
    QCOMPARE(settings->text(), QString("Settings…"));
    QCOMPARE(settings->shortcut(), QKeySequence("Ctrl+,"));
    settings->trigger();
    QWidget *open = app.window(QuillfieldApp::settingsId);
    QVERIFY(open);
    QCOMPARE(open->windowTitle(), QString("Settings"));
    auto *view = open->findChild<SettingsView *>();
    QVERIFY(view);
    QCOMPARE(view->size(), SettingsView::windowSize);
    QCOMPARE(view->tabs()->currentIndex(), 0);
    settings->trigger(); // raises the same window
    QCOMPARE(app.window(QuillfieldApp::settingsId), open);
    // Not a window-list entry.
    auto *list = window->menuBar()->findChild<QMenu *>("windowMenu", Qt::FindDirectChildrenOnly);
    QVERIFY(!list->findChild<QAction *>("window-settings"));
    delete window;
}

// The career screen on its own, from anywhere (the lobby's Profile section is only in the lobby):
// one window, its Close and Escape close it, and the window list doesn't carry it.
void TestQuillfieldApp::careerWindowComesFromTheFirstMenu()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    QMenu *first = qobject_cast<QMenu *>(window->menuBar()->actions().value(0)->menu());
    QVERIFY(first && first->objectName() == QStringLiteral("appMenu"));
    QAction *career = first->findChild<QAction *>("career");
    QVERIFY(career);
    QCOMPARE(career->text(), QString("Your Career…"));
    QVERIFY(first->actions().indexOf(career) > first->actions().indexOf(first->findChild<QAction *>("settings")));

    for (const QString &how : {QStringLiteral("Close"), QStringLiteral("Escape")}) {
        career->trigger();
        QWidget *open = app.window(QuillfieldApp::careerId);
        QVERIFY(open);
        QVERIFY(QTest::qWaitForWindowExposed(open));
        QCOMPARE(open->windowTitle(), QString("Your Career"));
        auto *view = open->findChild<ProfileView *>();
        QVERIFY(view);
        // On its own: the title and Close, and room for the panels.
        QVERIFY(view->findChild<QPushButton *>("closeCareer"));
        QVERIFY(view->width() >= 640 && view->height() >= 560);
        if (const QString out = qEnvironmentVariable("QF_SHOT_DIR"); !out.isEmpty() && how == QLatin1String("Close"))
            QVERIFY(open->grab().save(out + QStringLiteral("/career-window.png")));
        career->trigger(); // raises the same window
        QCOMPARE(app.window(QuillfieldApp::careerId), open);
        if (how == QLatin1String("Close")) {
            view->findChild<QPushButton *>("closeCareer")->click();
        } else {
            open->activateWindow();
            QTRY_VERIFY(open->isActiveWindow());
            QTest::keyClick(open, Qt::Key_Escape);
        }
        QTRY_VERIFY2(!app.window(QuillfieldApp::careerId), qPrintable(how));
    }
    auto *list = window->menuBar()->findChild<QMenu *>("windowMenu", Qt::FindDirectChildrenOnly);
    QVERIFY(!list->findChild<QAction *>("window-career"));
    delete window;
}

void TestQuillfieldApp::feedbackContextComesFromTheSession()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    EngineSession &session = *app.session();
    session.setWorldTimeSec(3725.6);
    Transmission t;
    t.speaker = "controller";
    t.text = "Climb and maintain one zero thousand";
    session.setMyRadio({t});
    const FeedbackDesk::SessionFacts::Aircraft selected{"AAL1960", 12000, 270, 250};
    const FeedbackDesk::Context c = app.feedbackContext(&selected);
    QCOMPARE(c.value("engine"), "this computer");
    QCOMPARE(c.value("simTimeSec"), "3725");
    QCOMPARE(c.value("radioLog"), "ATC: Climb and maintain one zero thousand");
    QCOMPARE(c.value("selectedState"), "12000ft hdg 270 250kt");
    QVERIFY(!c.contains("seat"));
    QVERIFY(!c.value("trafficLevel").isEmpty());
    QVERIFY(!c.contains("mission"));

    // A mission's status adds its five keys.
    MissionController &missions = session.missions();
    missions.start("tower-release-takeoff");
    missions.applyStatus(R"({"missionId":"tower-release-takeoff","state":"running","stepIndex":2,"elapsedSec":95.7,)"
                         R"("timeLimitSec":480,"goals":[],"mistakes":{},"hintsUsed":1,"stars":0,"reason":"","log":[]})");
    const FeedbackDesk::Context m = app.feedbackContext(nullptr);
    QCOMPARE(m.value("mission"), "tower-release-takeoff");
    QCOMPARE(m.value("missionState"), "running");
    QCOMPARE(m.value("missionStep"), "3");
    QCOMPARE(m.value("missionElapsedSec"), "95");
    QCOMPARE(m.value("missionStars"), "0");
    delete window;
}

// A second start with the same data folder makes nothing: no core, no session, no engine
// start (whose clean-up would take the first copy's engine for one left by an earlier run).
void TestQuillfieldApp::secondCopyLeavesTheFirstAndItsEngineAlone()
{
    QProcess engine;
    engine.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(engine.waitForStarted());
    const QString pidFile = m_home.filePath(QStringLiteral("engine.pid"));
    const QByteArray pid = QByteArray::number(engine.processId()) + "\n";
    {
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pid);
    }

    Harness first;
    auto one = std::make_unique<QuillfieldApp>(first.setup());
    QVERIFY(!one->alreadyRunning());
    one->startTask();
    QVERIFY(one->session());

    Harness second;
    {
        QuillfieldApp two(second.setup());
        QVERIFY(two.alreadyRunning());
        MainWindow *window = two.newMainWindow();
        window->show();
        two.startTask();
        QTest::qWait(50);
        QVERIFY(!second.core);
        QCOMPARE(second.sessionsMade, 0);
        QVERIFY(second.log.isEmpty());
        delete window;
    }
    QCOMPARE(engine.state(), QProcess::Running);
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), pid);
    QVERIFY(one->session());
    QCOMPARE(first.sessionsMade, 1);

    // Once the first copy has quit, the next start owns the folder.
    one.reset();
    Harness third;
    QuillfieldApp three(third.setup());
    QVERIFY(!three.alreadyRunning());
    engine.kill();
    engine.waitForFinished();
}

void TestQuillfieldApp::lockOfACopyThatDiedIsTakenOver()
{
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    QVERIFY(gone.waitForStarted());
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    {
        QFile lock(InstanceLock(m_home.path()).path());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + "\nquillfield\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    Harness h;
    QuillfieldApp app(h.setup());
    QVERIFY(!app.alreadyRunning());
}

namespace {
// A tmpfs of its own at `folder`, unmounted when it goes; mounting needs root.
struct SmallDisk
{
    QString folder;
    bool mounted = false;
    SmallDisk(const QString &at, const QString &options) : folder(at)
    {
        QDir().mkpath(folder);
        mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", options, "tmpfs", folder}) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {folder});
    }
};
} // namespace

void TestQuillfieldApp::unwritableDataFolderIsNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file in its place") << "file";
    QTest::newRow("read-only") << "read-only";
    QTest::newRow("full disk") << "full";
}

// A data folder the game can't write is named for what it is, never taken for another running
// copy; the game starts and keeps the career in memory.
void TestQuillfieldApp::unwritableDataFolderIsNamed()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Quillfield"));
    std::unique_ptr<SmallDisk> disk;
    if (kind == u"file") {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (kind == u"read-only") {
        if (::geteuid() == 0) {
            // Root writes through any file mode: a read-only mount it is.
            disk = std::make_unique<SmallDisk>(folder, QStringLiteral("ro,size=64k"));
            if (!disk->mounted)
                QSKIP("no read-only tmpfs could be mounted here");
        } else {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
    } else {
        disk = std::make_unique<SmallDisk>(folder, QStringLiteral("size=64k"));
        if (!disk->mounted)
            QSKIP("no tmpfs could be mounted here (it needs root)");
        QFile filler(folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

    Harness h;
    QuillfieldApp::Setup setup = h.setup();
    setup.dataFolder = folder;
    QuillfieldApp app(setup);
    QVERIFY(!app.alreadyRunning());
    QVERIFY2(app.folderProblem().contains(folder), qPrintable(app.folderProblem()));
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    QTRY_VERIFY(!window->findChildren<QMessageBox *>(QStringLiteral("settingsProblem")).isEmpty());
    QStringList told;
    for (QMessageBox *note : window->findChildren<QMessageBox *>(QStringLiteral("settingsProblem")))
        told.append(note->text());
    const QString all = told.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(folder), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("already running")), qPrintable(all));
    // The career goes on in memory.
    Profile::shared().recordShift(QStringLiteral(R"({"breakdown":{"totalPoints":40}})"), std::nullopt, 600);
    QCOMPARE(Profile::shared().recentShifts().size(), 1);
    delete window;
    if (kind == u"read-only" && !disk)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Settings that didn't load, can't be saved or are refused are told once, in the app.
void TestQuillfieldApp::settingsProblemsAreToldOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("damaged file") << "damaged" << "settings.json.unreadable";
    QTest::newRow("can't be saved") << "unwritable" << "Couldn't save the settings";
    QTest::newRow("refused engineURL") << "engineURL" << "\"engineURL\" setting (http://example.com/) isn't used";
}

void TestQuillfieldApp::settingsProblemsAreToldOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, told);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("settings.json"));
    if (kind == u"damaged") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"vhfEffect\": fal");
    } else if (kind == u"unwritable") {
        // A folder that is a file: nothing can be written under it, not even by root.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        path = dir.filePath(QStringLiteral("blocker/settings.json"));
    }
    SettingsStore store(path);
    if (kind == u"engineURL")
        store.setValue(QStringLiteral("engineURL"), QStringLiteral("http://example.com/"));

    Harness h;
    QuillfieldApp app(h.setupWith(store));
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    auto notes = [window] { return window->findChildren<QMessageBox *>(QStringLiteral("settingsProblem")); };
    for (int round = 0; round < 2; ++round) {
        if (kind == u"unwritable") {
            store.setValue(QStringLiteral("radioVolume"), 0.25 * (round + 1));
            store.sync();
        }
        app.tellSettingsProblem(store.lastError());
        QTRY_COMPARE(notes().size(), 1);
    }
    QVERIFY2(notes().first()->text().contains(told), qPrintable(notes().first()->text()));
    QCOMPARE(notes().first()->textFormat(), Qt::PlainText);
    delete window;
}

// Two problems at start-up (settings that can't be saved, an engine address refused): one note
// at a time, the next when the first is closed, never one over the other.
void TestQuillfieldApp::startUpProblemsTakeTurns()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    SettingsStore store(dir.filePath(QStringLiteral("blocker/settings.json")));
    store.setValue(QStringLiteral("engineURL"), QStringLiteral("http://example.com/"));
    store.sync();
    QVERIFY(!store.lastError().isEmpty());

    Harness h;
    QuillfieldApp app(h.setupWith(store));
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    auto notes = [window] { return window->findChildren<QMessageBox *>(QStringLiteral("settingsProblem")); };
    QTRY_COMPARE(notes().size(), 1);
    QStringList told{notes().first()->text()};
    // Everything queued has run: the second still waits.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(notes().size(), 1);
    notes().first()->accept();
    QTRY_VERIFY(notes().size() == 1 && notes().first()->text() != told.first());
    told << notes().first()->text();
    QVERIFY2(told.first().contains(QStringLiteral("Couldn't save the settings")), qPrintable(told.first()));
    QVERIFY2(told.last().contains(QStringLiteral("engineURL")), qPrintable(told.last()));
    notes().first()->accept();
    QTRY_VERIFY(notes().isEmpty());
    delete window;
}

// The player closes the main window while one of its extra windows is open: the game ends
// (the app's quit, which closes every window and stops the engine) rather than running on with
// no way back to the lobby.
void TestQuillfieldApp::closingTheLastMainWindowQuits_data()
{
    QTest::addColumn<QString>("extra");
    QTest::newRow("flight strips") << QString(ScopeShared::stripsId);
    QTest::newRow("ground radar") << QString(ScopeShared::groundRadarId);
    QTest::newRow("final radar") << QString(ScopeShared::finalRadarId);
    QTest::newRow("settings") << QString(QuillfieldApp::settingsId);
    QTest::newRow("career") << QString(QuillfieldApp::careerId);
}

void TestQuillfieldApp::closingTheLastMainWindowQuits()
{
    QFETCH(QString, extra);
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    QWidget *other = app.openWindow(extra);
    QVERIFY(other);
    QVERIFY(QTest::qWaitForWindowExposed(other));
    other->activateWindow();

    // A window that turns the close down keeps the game going.
    window->close();
    QTRY_COMPARE(h.quits, 1);
    QTest::qWait(50);
    QCOMPARE(h.quits, 1);
    app.closeWindow(extra);
}

// Ctrl+Q in a question over the main window (which the menu's own shortcut doesn't reach, the
// window beneath being blocked) still quits.
void TestQuillfieldApp::ctrlQFromADialogQuits()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Give back LAX Tower?"),
                                QStringLiteral("Give back LAX Tower?"), QMessageBox::Cancel, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    box->activateWindow();
    QTRY_VERIFY(box->isActiveWindow());
    QTest::keyClick(box, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(h.quits, 1);
    box->reject();
    delete window;
}

// The sign-in sheet closes: the keys go back to the main window beneath it (without a window
// manager nothing else hands them on), so Ctrl+Q quits at once.
void TestQuillfieldApp::ctrlQRightAfterTheSignInSheet()
{
    Harness h;
    QuillfieldApp app(h.setup());
    MainWindow *window = app.newMainWindow();
    window->show();
    QTRY_VERIFY(app.session());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    app.session()->account().setSheetShown(true);
    SignInSheet *sheet = nullptr;
    QTRY_VERIFY((sheet = window->findChild<SignInSheet *>()) && sheet->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    sheet->activateWindow();
    QTRY_VERIFY(sheet->isActiveWindow());
    QPushButton *close = sheet->findChild<QPushButton *>(QStringLiteral("close"));
    QVERIFY(close);
    close->click();
    QTRY_VERIFY(!sheet || !sheet->isVisible());
    QTRY_VERIFY(window->isActiveWindow());
    QTRY_COMPARE(QGuiApplication::focusWindow(), window->windowHandle());
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(h.quits, 1);
    delete window;
}

QTEST_MAIN(TestQuillfieldApp)
#include "tst_quillfieldapp.moc"

// "Quit Quillfield" is last in the first menu, and Ctrl+Q quits from the main window and from
// a window without a menu bar (Settings) alike, with two main windows open (one action, so the
// key is never ambiguous).
void TestQuillfieldApp::quitFromEveryWindow()
{
    Harness h;
    QuillfieldApp::Setup setup = h.setup();
    int quits = 0;
    setup.quit = [&quits] { ++quits; };
    QuillfieldApp app(std::move(setup));
    MainWindow *window = app.newMainWindow();
    MainWindow *second = app.newMainWindow();
    window->show();
    second->show();
    QTRY_VERIFY(app.session());
    QMenu *first = qobject_cast<QMenu *>(window->menuBar()->actions().value(0)->menu());
    QVERIFY(first);
    QAction *quit = first->actions().last();
    QCOMPARE(quit->text(), QString("Quit Quillfield"));
    QCOMPARE(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quits, 1);

    QWidget *settings = app.openWindow(QuillfieldApp::settingsId);
    QVERIFY(settings);
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    settings->activateWindow();
    QTRY_VERIFY(settings->isActiveWindow());
    QTest::keyClick(settings->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quits, 2);
    app.closeWindow(QuillfieldApp::settingsId);
    delete second;
    delete window;
}
