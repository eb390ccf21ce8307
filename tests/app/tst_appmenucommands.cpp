/*
 * Checks that the update command in the menu bar mirrors the updater's state, both at the moment
 * it is installed and after later changes. A fake transport holds each request until the test
 * answers it, so the busy and idle states can be examined without a network or timing.
 */
#include "app/AppMenuCommands.h"
#include "career/AppUpdater.h"

#include "common/FakeTransport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

class TestAppMenuCommands : public QObject
{
    Q_OBJECT

private slots:
    void checkForUpdatesFollowsTheUpdater();
};

void TestAppMenuCommands::checkForUpdatesFollowsTheUpdater()
{
    FakeTransport transport;
    int shown = 0;
    AppUpdater::Parts parts;
    parts.transport = transport.send();
    parts.base = [] { return QUrl("http://127.0.0.1:1"); };
    // Counts the outcomes presented, so a failed check can be told apart from one that ends
    // silently.
    parts.present = [&shown](const AppUpdater::Outcome &) { ++shown; };
    AppUpdater updater(parts);
    updater.checkForUpdates(); // a check already running when the menu is built

    QMenuBar bar;
    bar.addMenu("&Help");
    AppMenuCommands::installSettings(&bar, [] {});
    QAction *check = AppMenuCommands::installCheckForUpdates(&bar, updater);
    // Help was added first, yet the first menu is now the application's own, and both commands
    // share it.
    QMenu *menu = qobject_cast<QMenu *>(bar.actions().first()->menu());
    QCOMPARE(menu->title(), QString("&Quillfield"));
    QStringList texts;
    for (QAction *a : menu->actions())
        texts.append(a->text());
    QCOMPARE(texts, (QStringList{"Settings…", "Check for Updates…"}));
    QVERIFY(!check->isEnabled()); // its current value at once
    transport.answer(200, R"({"version":"0.0.1"})");
    QVERIFY(check->isEnabled()); // and its changes, with no rebuild
    QCOMPARE(shown, 1);
    check->trigger();
    QVERIFY(!check->isEnabled());
    QCOMPARE(transport.waiting(), 1);
    // A failed request must also enable the command again and present an outcome, which brings the
    // count to 2.
    transport.answer(FakeTransport::unreachable());
    QVERIFY(check->isEnabled());
    QCOMPARE(shown, 2);
}

QTEST_MAIN(TestAppMenuCommands)
#include "tst_appmenucommands.moc"
