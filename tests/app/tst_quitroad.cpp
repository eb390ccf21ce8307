// The game's own ending, end to end: the real core and the local engine process, the app's real
// quit. The player closes the main window while the Flight Strips window is open; the event loop
// ends, every window goes with it, and the engine process is stopped.

#include "app/MainWindow.h"
#include "common/TestPaths.h"
#include "app/QuillfieldApp.h"
#include "career/StoredProfile.h"
#include "protocol/ClientMessage.h"
#include "engine/SessionRoadKit.h"
#include "radar/ScopeShared.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestQuitRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!runtimeBuilt())
            QSKIP(qPrintable(QStringLiteral("The core and engine are not laid out in ") + qfBinDir() + QStringLiteral(" (build the qf_sim_runtime target).")));
    }
    void closingTheMainWindowEndsTheGameAndItsEngine();
    void quittingOnPositionCountsTheShift_data();
    void quittingOnPositionCountsTheShift();
};

namespace {

QuillfieldApp::Setup engineSetup(const QString &home)
{
    const QString support = home + QStringLiteral("/support");
    QuillfieldApp::Setup setup;
    setup.registerFonts = false;
    setup.dataFolder = home;
    setup.makeHost = [](QString &problem) -> std::unique_ptr<CoreRuntime> {
        auto host = std::make_unique<JSCoreHost>(coreScript);
        problem = host->problem();
        return host;
    };
    setup.makeSession = [support](CoreRuntime &core, QObject *parent) {
        SessionParts parts;
        parts.localServer = [support] {
            LocalServer::Options o;
            o.engineDir = engineDir;
            o.supportDir = support;
            o.overrideUrl = [] { return std::optional<QUrl>(); };
            return new LocalServer(o);
        };
        return new EngineSession(core, std::move(parts), parent);
    };
    setup.startEndpoint = QuillfieldApp::startLocalEngine;
    return setup;
}

// Runs the event loop as the game does until it ends; 99 when it didn't end by itself.
int runUntilTheGameEnds()
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);
    return QCoreApplication::exec();
}

} // namespace

void TestQuitRoad::closingTheMainWindowEndsTheGameAndItsEngine()
{
    QTemporaryDir home;
    qputenv("QF_SUPPORT_DIR", home.path().toUtf8());
    const QString support = home.filePath(QStringLiteral("support"));

    // No quit of its own: the app's, as the player gets it.
    QuillfieldApp app(engineSetup(home.path()));

    MainWindow *window = app.newMainWindow();
    window->resize(1380, 860);
    window->show();
    QVERIFY(waitFor([&] { return app.session() && app.session()->phase().is(EngineSession::Phase::Kind::live); }, 90000));
    QFile pidFile(support + QStringLiteral("/engine.pid"));
    QVERIFY(waitFor([&] { return pidFile.exists(); }));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    pidFile.close();
    QVERIFY(processAlive(pid));

    QWidget *strips = app.openWindow(ScopeShared::stripsId);
    QVERIFY(strips);
    QVERIFY(QTest::qWaitForWindowExposed(strips));
    const QPointer<QWidget> stripsWindow(strips);

    QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
    QTimer::singleShot(0, window, [window] { window->close(); });
    QCOMPARE(runUntilTheGameEnds(), 0);
    QCOMPARE(aboutToQuit.count(), 1);
    QVERIFY(!stripsWindow || !stripsWindow->isVisible());
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
    // Stopped on the way out, not left behind.
    QVERIFY(waitFor([&] { return !processAlive(pid); }, 20000));
}

void TestQuitRoad::quittingOnPositionCountsTheShift_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+Q") << "ctrl+q";
    QTest::newRow("closing the main window") << "close";
    QTest::newRow("SIGTERM") << "sigterm";
}

// However the game is ended on position, the shift counts as one given back: the engine's score
// of it is in the career when the game has ended, and nobody was asked.
void TestQuitRoad::quittingOnPositionCountsTheShift()
{
    QFETCH(QString, how);
    QTemporaryDir home;
    qputenv("QF_SUPPORT_DIR", home.path().toUtf8());
    {
        QuillfieldApp app(engineSetup(home.path()));
        MainWindow *window = app.newMainWindow();
        window->resize(1380, 860);
        window->show();
        QVERIFY(waitFor([&] { return app.session() && app.session()->phase().is(EngineSession::Phase::Kind::live)
                                     && app.session()->catalog() && !app.session()->positions().isEmpty(); },
                        90000));
        EngineSession &session = *app.session();
        const OpenPosition position = session.positions().first();
        session.setLastClaim(position.id);
        session.send(ClientMessage::claim(position.id));
        QVERIFY(waitFor([&] { return session.myPosition().has_value(); }));
        // Long enough on position to be a shift worth keeping.
        session.send(ClientMessage::setSpeed(8));
        QVERIFY(waitFor([&] { return session.shiftSec() > 30; }, 30000));

        QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
        QTimer::singleShot(0, window, [window, how] {
            if (how == u"ctrl+q") {
                window->activateWindow();
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            } else if (how == u"close") {
                window->close();
            } else {
                ::raise(SIGTERM);
            }
        });
        QCOMPARE(runUntilTheGameEnds(), 0);
        QCOMPARE(aboutToQuit.count(), 1);
        // Quietly: no question stood in the way.
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!qobject_cast<QMessageBox *>(top) || !top->isVisible(), qPrintable(top->objectName()));
    }
    StoredProfile career(home.filePath(QStringLiteral("profile.json")));
    QCOMPARE(career.data().shiftsWorked, 1);
    QCOMPARE(career.data().recent.size(), 1);
    QVERIFY(career.data().recent.first().durationSec > 30);
}

QTEST_MAIN(TestQuitRoad)
#include "tst_quitroad.moc"
