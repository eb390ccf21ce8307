// The game itself under an X server of its own: its main window destroyed by another X client
// (no close asked for: the window is simply gone) ends the game as a close does, and the
// engine it started on this computer goes with it.
#include "common/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef QF_WITH_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

// The processes `pid` started, from /proc.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : f.readAll().split(' '))
            if (const qint64 id = child.trimmed().toLongLong(); id > 0)
                out.append(id);
    }
    return out;
}

QByteArray commandLine(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Still running: there, and not a zombie waiting for its parent.
bool running(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z';
}

#ifdef QF_WITH_XCB
// The shown top-level window of the program whose class is `name`; 0 while there is none.
xcb_window_t shownWindowOf(xcb_connection_t *c, const QByteArray &name)
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return 0;
    xcb_window_t found = 0;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_property_reply_t *cls = xcb_get_property_reply(
            c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        xcb_get_window_attributes_reply_t *attrs =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (cls && attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE) {
            const QByteArray value(static_cast<const char *>(xcb_get_property_value(cls)),
                                   xcb_get_property_value_length(cls));
            if (value.split('\0').contains(name))
                found = children[i];
        }
        std::free(cls);
        std::free(attrs);
    }
    std::free(tree);
    return found;
}
#endif

} // namespace

class TestWindowGone : public QObject
{
    Q_OBJECT

private slots:
    void destroyedMainWindowEndsTheGame();
};

void TestWindowGone::destroyedMainWindowEndsTheGame()
{
#ifndef QF_WITH_XCB
    QSKIP("built without xcb: nothing here talks to an X server");
#else
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("no Xvfb on this computer: the test needs an X server of its own");
    const QString game = qfBinDir() + QStringLiteral("/quillfield");
    if (!QFileInfo::exists(game))
        QSKIP("the game is not built");

    // A display of its own: the server picks a free number and tells it on its output.
    QProcess server;
    server.setProgram(xvfb);
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    server.start();
    QVERIFY(server.waitForStarted());
    const auto stopServer = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished();
    });
    QByteArray number;
    QTRY_VERIFY_WITH_TIMEOUT((number += server.readAllStandardOutput()).contains('\n'), 30000);
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    // The game in a home of its own, so no other copy's lock or settings are in the way.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    for (const char *dir : {"config", "data", "run"})
        QVERIFY(QDir(home.path()).mkpath(QLatin1String(dir)));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess quillfield;
    quillfield.setProcessEnvironment(env);
    quillfield.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quillfield.start(game, {});
    QVERIFY(quillfield.waitForStarted());
    const qint64 pid = quillfield.processId();
    qint64 engine = 0;
    const auto stopGame = qScopeGuard([&] {
        if (quillfield.state() != QProcess::NotRunning) {
            quillfield.kill();
            quillfield.waitForFinished();
        }
        if (engine > 0 && running(engine))
            QProcess::execute(QStringLiteral("kill"), {QString::number(engine)});
    });

    // Its window up and its engine started.
    xcb_connection_t *c = xcb_connect(qPrintable(display), nullptr);
    QVERIFY(!xcb_connection_has_error(c));
    const auto disconnect = qScopeGuard([c] { xcb_disconnect(c); });
    xcb_window_t window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = shownWindowOf(c, QByteArrayLiteral("quillfield"))) != 0, 60000);
    const auto findEngine = [&] {
        for (const qint64 child : childrenOf(pid))
            if (commandLine(child).contains("sim-server"))
                engine = child;
        return engine > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findEngine(), 60000);

    // Another client destroys the window: the game ends, and its engine with it.
    xcb_generic_error_t *error = xcb_request_check(c, xcb_destroy_window_checked(c, window));
    QVERIFY(!error);
    QVERIFY2(quillfield.waitForFinished(60000), "the game runs on without its window");
    QCOMPARE(quillfield.exitStatus(), QProcess::NormalExit);
    QTRY_VERIFY_WITH_TIMEOUT(!running(engine), 30000);
#endif
}

QTEST_GUILESS_MAIN(TestWindowGone)
#include "tst_windowgone.moc"
