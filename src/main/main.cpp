#include "account/CareerUploader.h"
#include "career/NewsCenter.h"
#include "app/MainWindow.h"
#include "app/QuillfieldApp.h"
#include "engine/InstanceLock.h"
#include "theme/Theme.h"
#include "engine/EngineSession.h"
#include "lobby/BriefingView.h"
#include "tower/Tower3D.h"
#include "tower/Tower3DFiles.h"
#include "tower/XPlaneBriefingBlock.h"
#include "tower/XPlaneCabLauncher.h"
#include "tower/XPlaneTower.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

Q_LOGGING_CATEGORY(lcStartup, "quillfield.startup")

int main(int argc, char *argv[])
{
    QElapsedTimer launch;
    launch.start();
    Tower3DFiles::registerScheme(); // schemes are fixed once the application object exists
    Tower3D::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfield"));
    QApplication::setApplicationVersion(QStringLiteral(QF_VERSION));

    QuillfieldApp::Setup setup;
    // At launch the engine on this computer; the start task goes on once it runs or failed.
    setup.startEndpoint = QuillfieldApp::startLocalEngine;
    // The real X-Plane hand-off; the toolbar and the briefing offer it once it is installed.
    setup.sessionStarted = [](EngineSession &session) {
        XPlaneCabLauncher::Options options;
        options.store = &session.store();
        options.chooser = [] { return XPlaneCabLauncher::chooseFolder(QApplication::activeWindow()); };
        auto *launcher = new XPlaneCabLauncher(options, &session);
        launcher->setProbe(&session.xplane());
        XPlaneTowerLauncher::install(launcher);
        BriefingView::setXPlaneBlock([](EngineSession &s, const OpenPosition &position) -> QWidget * {
            return XPlaneBriefingBlock::forPosition(s, position);
        });
        // Shifts that waited for a sign-in or a connection go now; the news starts its hourly round.
        CareerUploader::shared().upload();
        NewsCenter::shared().start();
    };
    QuillfieldApp quillfield(std::move(setup)); // starts the core and registers the fonts
    Theme::applyDarkLook(app);
    if (quillfield.alreadyRunning()) {
        // The other copy, its engine and its files stay as they are.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Quillfield"), InstanceLock::alreadyRunningText(),
                        QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        Theme::dressDialog(&box);
        box.exec();
        return 0;
    }
    quillfield.newMainWindow()->show();
    // The first turn of the event loop after showing: the window takes input from here on.
    QTimer::singleShot(0, &app, [&launch] { qCInfo(lcStartup) << "window responsive after" << launch.elapsed() << "ms"; });
    return app.exec();
}
