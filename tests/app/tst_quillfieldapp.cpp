#include "app/MainWindow.h"
#include "app/QuillfieldApp.h"
#include "app/RootView.h"
#include "common/FakeCoreRuntime.h"
#include "engine/EngineSession.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An App over a fake core whose engine start is held until the test lets it go.
struct Harness
{
    FakeCoreRuntime *core = nullptr;
    int sessionsMade = 0;
    QStringList log;
    std::function<void()> finishStart;
    QString coreProblem;

    QuillfieldApp::Setup setup()
    {
        QuillfieldApp::Setup s;
        s.registerFonts = false;
        s.makeHost = [this](QString &problem) -> std::unique_ptr<CoreRuntime> {
            auto fake = std::make_unique<FakeCoreRuntime>();
            for (const QString &method : {CoreCall::catalog, CoreCall::ratings, CoreCall::trafficLevels, CoreCall::mapData})
                fake->answer(method, [this, method](const CoreArgs &) -> CoreAnswer {
                    log << method;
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
    void secondMainWindowReusesTheSession();
    void missingCoreIsOneClearMessage();
    void realHostWithoutTheScriptSaysSo();
    void extraWindowsFillInOnceTheSessionExists();
    void feedbackContextComesFromTheSession();
    void menuShortcutsAreDistinct();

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

    // Closing every window keeps the session; a new one shows the same.
    first->close();
    second->close();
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

void TestQuillfieldApp::extraWindowsFillInOnceTheSessionExists()
{
    Harness h;
    QuillfieldApp app(h.setup());
    QStringList titles;
    for (const auto &scene : app.scenes())
        titles << scene.title;
    QCOMPARE(titles, (QStringList{"Flight Strips", "Ground Radar", "Final Approach Radar"}));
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
    delete window;
}

QTEST_MAIN(TestQuillfieldApp)
#include "tst_quillfieldapp.moc"
