#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillfield"));
    QApplication::setApplicationVersion(QStringLiteral(QF_VERSION));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillfield"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
