#include "app/MainWindow.h"
#include "app/QuillfieldApp.h"
#include "app/Theme.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfield"));
    QApplication::setApplicationVersion(QStringLiteral(QF_VERSION));

    QuillfieldApp quillfield; // starts the core and registers the fonts
    Theme::applyDarkLook(app);
    quillfield.newMainWindow()->show();
    return app.exec();
}
