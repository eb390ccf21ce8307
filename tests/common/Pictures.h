#pragma once

// Pictures of what a test's widgets draw, for a person to look at. A picture checks nothing,
// so it is no test: the binary makes its pictures only when QF_PICTURES names a folder, and
// then in place of its tests. The test class has a public `bool savePictures(const QString &dir)`.

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QtTest>

namespace Pictures {

// The folder QF_PICTURES names, made when missing; empty when unset.
inline QString folder()
{
    const QString dir = qEnvironmentVariable("QF_PICTURES");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

// Saves `widget` as `dir`/`name`, saying where; false when it couldn't.
inline bool save(QWidget &widget, const QString &dir, const QString &name)
{
    const QString path = QDir(dir).filePath(name);
    const bool saved = widget.grab().save(path);
    if (saved)
        qInfo().noquote() << "picture:" << path;
    else
        qWarning().noquote() << "couldn't save" << path;
    return saved;
}

} // namespace Pictures

#define QF_TEST_MAIN_WITH_PICTURES(TestObject)                                                                  \
    int main(int argc, char *argv[])                                                                            \
    {                                                                                                           \
        QApplication app(argc, argv);                                                                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                \
        TestObject tc;                                                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                              \
        if (const QString pictures = Pictures::folder(); !pictures.isEmpty())                                   \
            return tc.savePictures(pictures) ? 0 : 1;                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                   \
    }
