// The 3D tower as the game opens it: a KSAN tower seat, the view switched on, the web engine
// prepared by the game's own start-up and not by the test environment, so a player running as
// root gets the page too. A renderer that dies leaves a line and a way back.

#include "ScopeFixture.h"
#include "common/TestPaths.h"

#include "engine/SeatFixture.h"
#include "tower/Tower3D.h"
#include "tower/Tower3DController.h"
#include "tower/Tower3DFiles.h"
#include "tower/Tower3DLayer.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#ifdef QF_WITH_WEBENGINE
#include <QWebEnginePage>
#endif

#include <csignal>
#include <unistd.h>

class TestTower3DRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensAtTheTowerSeatAndComesBackAfterItsRendererDies();
};

void TestTower3DRoads::initTestCase()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#endif
    if (!Tower3D::pageFolder())
        QSKIP("the 3D page was not built (node missing)");
}

void TestTower3DRoads::opensAtTheTowerSeatAndComesBackAfterItsRendererDies()
{
#ifdef QF_WITH_WEBENGINE
    ScopeFixture f;
    f.session->setMap(fixtureMap());
    seat::take(*f.session, QStringLiteral("TWR"));
    ScopeScreen &s = f.make();
    QVERIFY(s.can3d()); // the real rule: KSAN with the page installed
    s.setTower3dOn(true);
    Tower3DController *c = s.tower3d();
    QVERIFY(c);
    QCOMPARE(c->icao(), QStringLiteral("KSAN"));
    QSignalSpy ready(c, &Tower3DController::pageReady);
    QVERIFY2(ready.wait(60000) || ready.count() > 0, "the page never said ready");
    QVERIFY(c->ready() && !c->stopped());
    auto *layer = s.findChild<Tower3DLayer *>(QStringLiteral("tower3dLayer"));
    QVERIFY(layer && layer->isVisible());
    QVERIFY(c->webView()->isVisible());
    QVERIFY(!layer->stoppedLine()->isVisible());

    // The renderer is killed: the line stands in place of the view, the scope goes on.
    const qint64 pid = c->page()->renderProcessPid();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(c->stopped(), 20000);
    QTRY_VERIFY(layer->stoppedLine()->isVisible());
    QVERIFY(!c->webView()->isVisible());
    QVERIFY(layer->reopenButton()->isVisible());
    QCOMPARE(layer->reopenButton()->text(), Tower3DLayer::kReopenText);
    QVERIFY(s.grab().save((qfBinDir() + QStringLiteral("/tower-3d-stopped.png")))); // for looking at
    layer->tick(); // pushes go nowhere while stopped, and harm nothing
    QVERIFY(!c->inFlight());
    QVERIFY(s.toolbar()->isVisible());
    QCOMPARE(s.tower3d(), c);

    // Opened again: a fresh page says "ready" and takes traffic.
    ready.clear();
    layer->reopenButton()->click();
    QVERIFY(!c->stopped());
    // Nothing goes to the fresh page before it can take it.
    QVERIFY(c->loading());
    layer->tick();
    QVERIFY(!c->inFlight());
    QVERIFY(ready.wait(60000) || ready.count() > 0);
    QTRY_VERIFY(c->webView()->isVisible());
    QVERIFY(!layer->stoppedLine()->isVisible());
    QVERIFY(c->page()->renderProcessPid() != pid);
    layer->tick();
    QVERIFY(c->inFlight());
    QTRY_VERIFY_WITH_TIMEOUT(!c->inFlight(), 20000);
#endif
}

// The game's own start-up, with whatever the test runner put in the environment for the web
// engine taken out first.
int main(int argc, char **argv)
{
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QF_RESOURCES_DIR", qfBinDir().toLocal8Bit());
    Tower3DFiles::registerScheme();
    Tower3D::prepareWebEngine();
    // Root gets the engine without its sandbox; anyone else keeps it.
    if ((::geteuid() == 0) != qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qFatal("the web engine was not prepared for this user");
    QApplication app(argc, argv);
    TestTower3DRoads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tower3droads.moc"
