#include "app/MainWindow.h"
#include "app/QuillfieldApp.h"
#include "app/Theme.h"
#include "engine/EngineSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <memory>

Q_LOGGING_CATEGORY(lcStartup, "quillfield.startup")

int main(int argc, char *argv[])
{
    QElapsedTimer launch;
    launch.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfield"));
    QApplication::setApplicationVersion(QStringLiteral(QF_VERSION));

    QuillfieldApp::Setup setup;
    // At launch the engine on this computer; the start task goes on once it runs or failed.
    setup.startEndpoint = [](EngineSession &session, std::function<void()> done) {
        session.startThisMac();
        auto watch = std::make_shared<QMetaObject::Connection>();
        *watch = QObject::connect(&session, &EngineSession::phaseChanged, &session, [&session, watch, done] {
            if (session.phase().is(EngineSession::Phase::Kind::startingEngine))
                return;
            QObject::disconnect(*watch);
            done();
        });
    };
    QuillfieldApp quillfield(std::move(setup)); // starts the core and registers the fonts
    Theme::applyDarkLook(app);
    quillfield.newMainWindow()->show();
    // The first turn of the event loop after showing: the window takes input from here on.
    QTimer::singleShot(0, &app, [&launch] { qCInfo(lcStartup) << "window responsive after" << launch.elapsed() << "ms"; });
    return app.exec();
}
