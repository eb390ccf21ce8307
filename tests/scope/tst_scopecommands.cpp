/*
 * Drives the scope menus of a main window and checks what each item shows, when it can be chosen
 * and what it changes. Most tests use a Fixture: a session on a fake core, real settings and a
 * FakeScope that the menus reach through callbacks. A command goes from the menu's action through
 * ScopeCommands to one of these, and the test then reads the messages recorded by the core, the
 * settings or the fake. Menus must be refreshed after a change made behind their back, which
 * choose() does first. The last test puts a real ScopeScreen in the fake's place.
 */
#include "engine/SeatFixture.h"
#include "scope/ScopeFixture.h"
#include "radar/ScopeCamera.h"
#include "radar/ScopeSettings.h"
#include "radar/ScopeShared.h"
#include "scope/ScopeCommands.h"
#include "scope/ScopeMenuBar.h"
#include "scope/ScopeMenuWindow.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QtTest>

namespace tst_scopecommands {

using Command = ScopeCommands::Command;
using Item = ScopeCommands::Item;

namespace {

// One main window's scope as its menu sees it: selection, traffic order, camera, panels.
struct FakeScope
{
    // The aircraft selected, or nullopt; the commands read and write it through the host's two
    // callbacks.
    std::optional<QString> selected;
    QStringList traffic;
    ScopeCamera camera;
    // Unset means the player has not chosen yet, and the shape of the view then decides whether
    // the flights list counts as open.
    std::optional<bool> showTraffic;
    QSizeF size{1200, 800};
    std::optional<SidePanel> side;
    // Counts the framings asked for, as the fake has no airspace to frame.
    int framed = 0;

    // The callbacks capture this, so the fake must stay where it is and outlive the menus' use of
    // the host. They read the fields when called, which lets a test change the scope after the
    // menus were built.
    ScopeMenuHost host(ScopeSettings *settings)
    {
        ScopeMenuHost h;
        h.selectedId = [this] { return selected; };
        h.setSelectedId = [this](const std::optional<QString> &id) { selected = id; };
        h.trafficIds = [this] { return traffic; };
        // Clamped as on a real camera, so repeated zooming stops at the bounds.
        h.zoomBy = [this](double f) { camera.scale = camera.clampedScale(camera.scale * f); };
        h.frameAirspace = [this] { ++framed; };
        h.settings = settings;
        h.showTraffic = [this] { return showTraffic; };
        h.setShowTraffic = [this](bool open) { showTraffic = open; };
        h.viewSize = [this] { return size; };
        h.side = [this] { return side; };
        h.setSide = [this](std::optional<SidePanel> p) { side = p; };
        return h;
    }
};

// An empty hand-off state means no hand-off is under way, and an empty next sector that nobody is
// named to take the aircraft.
AircraftState plane(const QString &callsign, const QString &owner, const QString &handoffState = {},
                    const QString &handoffTo = {}, const QString &next = {})
{
    AircraftState a = aircraftNamed(callsign);
    a.ownerSectorId = owner;
    a.handoffState = handoffState;
    a.handoffTo = handoffTo;
    a.nextSectorId = next;
    return a;
}

// A main window with the scope menus on its bar, over a session holding "ME" in the app.
struct Fixture
{
    // The session and settings are both built on env, so it comes first and is destroyed last.
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    ScopeSettings settings{env.store};
    FakeScope scope;
    // Both flags are read each time the menus ask, so a test can take the session or scope away
    // and bring it back without installing the menus again.
    bool hasSession = true;
    bool hasScope = true;
    QMainWindow window;
    ScopeMenuBar *menus = nullptr;
    QStringList confirmations;
    // Holds the player's "yes" instead of giving it: the test calls it when it wants the answer to
    // arrive, possibly after the position has changed.
    std::function<void()> pendingGiveBack;

    Fixture()
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        seat::take(*session, QStringLiteral("ME"));
        // The menus are handed two questions and no objects: which session, and which scope. A
        // null session or an empty scope is a valid answer and leaves the items that need it
        // unavailable.
        menus = ScopeMenuBar::install(
            window.menuBar(), [this] { return hasSession ? session.get() : nullptr; },
            [this]() -> std::optional<ScopeMenu> {
                if (!hasScope || !hasSession)
                    return std::nullopt;
                return ScopeMenu::build(*session, scope.host(&settings));
            });
        // Replaces the dialog with a record of the question, so that giveBack doesn't open a
        // message box in these tests.
        menus->setConfirmGiveBack([this](const QString &title, std::function<void()> proceed) {
            confirmations.append(title);
            pendingGiveBack = std::move(proceed);
        });
    }

    QAction *action(Command c, qint64 arg = 0) const { return menus->action({c, arg}); }
    // Refreshes first, so the trigger meets the item as the player would see it now. QAction
    // ignores trigger() while it is disabled, which is how the tests choose an unavailable item
    // and expect no effect. A missing action fails with its object name.
    void choose(Command c, qint64 arg = 0)
    {
        menus->refresh();
        QAction *a = action(c, arg);
        QVERIFY2(a, qPrintable(ScopeCommands::objectName({c, arg})));
        a->trigger();
    }
    QList<QJsonObject> sent() const { return sentLocal(env.core); }
    // Picks the local controls that carry the given key out of the messages sent, in sending
    // order, and leaves the rest out.
    QList<QJsonObject> sentLocalControls(const QString &key) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &m : sent()) {
            const QJsonObject local = m.value(QStringLiteral("localControl")).toObject();
            if (local.contains(key))
                out.append(local);
        }
        return out;
    }
    // The speeds told to the engine, repeats included, whether they came from the menu or from
    // setSimSpeed().
    QList<double> speedsSent() const
    {
        QList<double> out;
        for (const QJsonObject &m : sentLocalControls(QStringLiteral("setSpeed")))
            out.append(m.value(QStringLiteral("setSpeed")).toDouble());
        return out;
    }
    // "title" plus E (enabled), C (checked), H (left out) for one item.
    QString describe(Command c, qint64 arg = 0) const
    {
        // Makes one comparable string per item: enabled and checked gives "Tags: Focus:EC", a
        // disabled one "Accept Handoff:". The doubled "&&" of a Qt menu text is read back as the
        // single "&" the player sees.
        const QAction *a = action(c, arg);
        QString flags;
        if (a->isEnabled())
            flags += QLatin1Char('E');
        if (a->isChecked())
            flags += QLatin1Char('C');
        if (!a->isVisible())
            flags += QLatin1Char('H');
        return a->text().replace(QStringLiteral("&&"), QStringLiteral("&")) + QLatin1Char(':') + flags;
    }
};

} // namespace

// Each test makes its own Fixture or window; the one thing shared between them is the ScopeShared
// instance, which init() clears.
class TestScopeCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test and each data row. The selection in
    // ScopeShared::shared() lives as long as the process, so without this one test's selection
    // would reach the next.
    void init() { ScopeShared::shared().setSelectedId(std::nullopt); }

    // What each menu shows in the states a window passes through.
    void menuStates_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("expected");

        // The eleven entries that depend on a scope, as they read without one. Some stay listed
        // but disabled, others are left out altogether, marked H.
        const QStringList noScope{QStringLiteral("Focused View:"), QStringLiteral("Zoom In:"),
                                  QStringLiteral("Tags: Focus:H"), QStringLiteral("Predicted Track Line:H"),
                                  QStringLiteral("Range Rings:H"), QStringLiteral("Close the Dock  (Esc):"),
                                  QStringLiteral("Accept Handoff:"), QStringLiteral("Hand Off:"),
                                  QStringLiteral("Take This One:"), QStringLiteral("Flights:"),
                                  QStringLiteral("Radio:")};
        // Joins the seven session entries and the eleven scope entries into one list, whose order
        // must match the items in menuStates().
        const auto row = [](const char *name, const QString &state, const QStringList &session,
                            const QStringList &rest) { QTest::newRow(name) << state << (session + rest); };

        row("no session", QStringLiteral("no session"),
            {QStringLiteral("Pause:"), QStringLiteral("Real Time (1×):"), QStringLiteral("2×:"), QStringLiteral("4×:"),
             QStringLiteral("Restart at:"), QStringLiteral("I Have the Position:"), QStringLiteral("Give Back the Position:")},
            noScope);
        row("lobby", QStringLiteral("lobby"),
            {QStringLiteral("Pause:E"), QStringLiteral("Real Time (1×):EC"), QStringLiteral("2×:E"), QStringLiteral("4×:E"),
             QStringLiteral("Restart at:E"), QStringLiteral("I Have the Position:"),
             QStringLiteral("Give Back the Position:")},
            noScope);
        const QStringList scopeItems{QStringLiteral("Focused View:E"), QStringLiteral("Zoom In:E"),
                                     QStringLiteral("Tags: Focus:EC"), QStringLiteral("Predicted Track Line:E"),
                                     QStringLiteral("Range Rings:EC"), QStringLiteral("Close the Dock  (Esc):E"),
                                     QStringLiteral("Accept Handoff:"), QStringLiteral("Hand Off to SAN Dep:E"),
                                     QStringLiteral("Take This One:"), QStringLiteral("Flights:EC"),
                                     QStringLiteral("Radio:E")};
        // The speed items are disabled on the live network, yet real time keeps its check mark:
        // the mark tells the speed, not whether it can be chosen.
        row("online", QStringLiteral("online"),
            {QStringLiteral("Pause:"), QStringLiteral("Real Time (1×):C"), QStringLiteral("2×:"), QStringLiteral("4×:"),
             QStringLiteral("Restart at:"), QStringLiteral("I Have the Position:"),
             QStringLiteral("Give Back the Position:E")},
            scopeItems);
        // Paused is speed 0, so no speed is marked and the first item reads Resume.
        row("paused", QStringLiteral("paused"),
            {QStringLiteral("Resume:E"), QStringLiteral("Real Time (1×):E"), QStringLiteral("2×:E"), QStringLiteral("4×:E"),
             QStringLiteral("Restart at:E"), QStringLiteral("I Have the Position:"),
             QStringLiteral("Give Back the Position:E")},
            scopeItems);
        QStringList relief = scopeItems;
        // Index 7 is the hand-off entry, counted from 0 in scopeItems. Its title stays while the E
        // goes.
        relief.replace(7, QStringLiteral("Hand Off to SAN Dep:")); // nothing may be instructed yet
        row("relieving at 2×", QStringLiteral("relieving"),
            {QStringLiteral("Pause:E"), QStringLiteral("Real Time (1×):E"), QStringLiteral("2×:EC"), QStringLiteral("4×:E"),
             QStringLiteral("Restart at:E"), QStringLiteral("I Have the Position:E"),
             QStringLiteral("Give Back the Position:E")},
            relief);
    }
    void menuStates()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, expected);
        Fixture f;
        // Owned by the seat and bound for NB, whose display name gives the "SAN Dep" in the
        // expected title.
        f.session->setAircraft({plane(QStringLiteral("AAL1"), QStringLiteral("ME"), {}, {}, QStringLiteral("NB"))});
        f.scope.selected = QStringLiteral("AAL1");
        if (state == QLatin1String("no session")) {
            f.hasSession = false;
        } else if (state == QLatin1String("lobby")) {
            // In the lobby a session runs but no position is held, so there is no scope either.
            f.session->setMySectorIds({});
            f.hasScope = false;
        } else if (state == QLatin1String("online")) {
            f.session->setEndpoint(EngineEndpoint::online);
        } else if (state == QLatin1String("paused")) {
            f.session->setSimSpeed(0);
        } else if (state == QLatin1String("relieving")) {
            f.session->setSimSpeed(2);
            // With the clock at 100 and the relief until 160, the relief has 60 seconds left.
            f.session->setWorldTimeSec(100);
            f.session->setReliefUntilSec(160);
        }
        f.menus->refresh();
        // In the order of the expected strings. An argument of -1 addresses the entry that opens a
        // submenu and not a choice within it.
        const QList<Item> items{{Command::pause},        {Command::realTime},     {Command::speed2},
                                {Command::speed4},       {Command::restartAt, -1}, {Command::haveIt},
                                {Command::giveBack},     {Command::focusedView},  {Command::zoomIn},
                                {Command::tagsFocus},    {Command::trackLine, -1}, {Command::rangeRings},
                                {Command::closeDock},    {Command::acceptHandoff}, {Command::handOff},
                                {Command::take},         {Command::flights},      {Command::radio}};
        QStringList actual;
        for (const Item &i : items)
            actual.append(f.describe(i.command, i.arg));
        QCOMPARE(actual, expected);
    }

    // Pause, then Resume: back to real time, not to the speed before the pause.
    void pauseThenResumeIsRealTime()
    {
        Fixture f;
        // setSimSpeed() tells the engine too, so this 4 is the first entry of the list compared at
        // the end, {4, 0, 1}.
        f.session->setSimSpeed(4);
        f.choose(Command::pause);
        QCOMPARE(f.session->simSpeed(), 0.0);
        f.menus->refresh();
        QCOMPARE(f.action(Command::pause)->text(), QStringLiteral("Resume"));
        // No speed keeps its mark during a pause, so nothing suggests that Resume would return to
        // 4×.
        QVERIFY(!f.action(Command::speed4)->isChecked());
        f.choose(Command::pause);
        QCOMPARE(f.session->simSpeed(), 1.0);
        QCOMPARE(f.speedsSent(), (QList<double>{4, 0, 1}));
        QCOMPARE(f.action(Command::pause)->text(), QStringLiteral("Pause"));
        QVERIFY(f.action(Command::realTime)->isChecked());
    }

    // Choosing the lit speed tells the engine again and keeps its mark; another moves the mark.
    void speedTogglesResendAndMoveTheMark()
    {
        Fixture f;
        f.session->setSimSpeed(2);
        f.choose(Command::speed2);
        // The first 2 came from setSimSpeed(), the second from the menu: choosing the current
        // speed is sent again and not dropped as no change.
        QCOMPARE(f.speedsSent(), (QList<double>{2, 2}));
        QVERIFY(f.action(Command::speed2)->isChecked());
        f.choose(Command::speed4);
        QCOMPARE(f.speedsSent(), (QList<double>{2, 2, 4}));
        QVERIFY(f.action(Command::speed4)->isChecked());
        QVERIFY(!f.action(Command::speed2)->isChecked());
        // The fastest the world runs is there too, and lit however it was chosen.
        f.choose(Command::speed8);
        QCOMPARE(f.speedsSent(), (QList<double>{2, 2, 4, 8}));
        QVERIFY(f.action(Command::speed8)->isChecked());
        // The speed is changed past the menu here, and the mark must follow the session rather
        // than the last item chosen.
        f.session->setSimSpeed(4);
        f.session->setSimSpeed(8);
        f.menus->refresh();
        QVERIFY(f.action(Command::speed8)->isChecked());
        QVERIFY(!f.action(Command::speed4)->isChecked());

        // On the live network the speed stays the engine's.
        f.session->setEndpoint(EngineEndpoint::online);
        f.action(Command::speed2)->trigger();
        // Still the six sent before: 2, 2, 4, 8 and then 4 and 8 from setSimSpeed(). The choice
        // made online added none.
        QCOMPARE(f.speedsSent().size(), 6);
    }

    void restartEntries_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("minute");
        // 9999 lies beyond the 1440 minutes of a day, so it can't be taken for a time; the other
        // rows are hours times 60 plus minutes, as 17:30 is 17 * 60 + 30 = 1050.
        QTest::newRow("live") << QStringLiteral("Live (real time)") << qint64(9999);
        QTest::newRow("morning") << QStringLiteral("07:00 · Morning push") << qint64(420);
        QTest::newRow("midday") << QStringLiteral("12:00 · Midday") << qint64(720);
        QTest::newRow("evening") << QStringLiteral("17:30 · Evening push") << qint64(1050);
        QTest::newRow("night") << QStringLiteral("21:30 · Night ops") << qint64(1290);
    }
    void restartEntries()
    {
        QFETCH(QString, label);
        QFETCH(qint64, minute);
        Fixture f;
        f.menus->refresh();
        // The entry is looked up by the text the player reads, which ties each label to the minute
        // it sends.
        QMenu *sub = f.action(Command::restartAt, -1)->menu();
        QAction *entry = nullptr;
        for (QAction *a : sub->actions())
            if (a->text() == label)
                entry = a;
        QVERIFY(entry);
        entry->trigger();
        const QList<QJsonObject> resets = f.sentLocalControls(QStringLiteral("resetSession"));
        // One choice sends one reset, carrying both the start minute and the 15 minutes of
        // prewarming.
        QCOMPARE(resets.size(), 1);
        const QJsonObject reset = resets.first().value(QStringLiteral("resetSession")).toObject();
        QCOMPARE(reset.value(QStringLiteral("startMinuteOfDay")).toInteger(), minute);
        QCOMPARE(reset.value(QStringLiteral("prewarmMinutes")).toInteger(), qint64(15));
    }

    void trackLine_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("longer");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("longer at 5 stays") << qint64(5) << true << qint64(5);
        QTest::newRow("shorter at 0 stays off") << qint64(0) << false << qint64(0);
        QTest::newRow("longer from 2") << qint64(2) << true << qint64(3);
        QTest::newRow("shorter from 1 is off") << qint64(1) << false << qint64(0);
        // A stored value outside 0 to 5 is brought to the nearest end before the step: 9 counts as
        // 5 and goes to 4, and -3 counts as 0 and goes to 1.
        QTest::newRow("stored 9, shorter") << qint64(9) << false << qint64(4);
        QTest::newRow("stored -3, longer") << qint64(-3) << true << qint64(1);
    }
    void trackLine()
    {
        QFETCH(qint64, stored);
        QFETCH(bool, longer);
        QFETCH(qint64, expected);
        Fixture f;
        f.settings.setPtlMin(stored);
        f.choose(longer ? Command::longerTrackLine : Command::shorterTrackLine);
        QCOMPARE(f.settings.ptlMin(), expected);
        f.menus->refresh();
        // Collects every marked entry of the picker, so two marks fail as surely as none or a
        // wrong one. A length of 0 is the entry "Off".
        QStringList marked;
        for (QAction *a : f.action(Command::trackLine, -1)->menu()->actions())
            if (a->isChecked())
                marked.append(a->text());
        QCOMPARE(marked, QStringList{expected == 0 ? QStringLiteral("Off") : QStringLiteral("%1 min").arg(expected)});

        // The picker sets the minutes it names.
        f.action(Command::trackLine, 4)->trigger();
        QCOMPARE(f.settings.ptlMin(), qint64(4));
    }

    void zoomInThenOutRestoresTheScale()
    {
        Fixture f;
        f.scope.camera.scale = 7.5;
        f.choose(Command::zoomIn);
        // One step is a factor of 1.35: 7.5 becomes 10.125. Both values lie within the camera's
        // bounds; at a bound, zooming out would not lead back to the start.
        QCOMPARE(f.scope.camera.scale, 7.5 * 1.35);
        f.choose(Command::zoomOut);
        QVERIFY(qFuzzyCompare(f.scope.camera.scale, 7.5));
    }

    // Every shortcut names one command, and the look-alikes reach their own.
    void distinctShortcuts()
    {
        Fixture f;
        // Maps each shortcut to the item that has it, so a second use is caught and reported with
        // both names. Items without a shortcut are passed over, as many empty ones would look like
        // a clash.
        QHash<QKeySequence, QString> seen;
        for (QAction *a : f.menus->actions()) {
            if (a->shortcut().isEmpty())
                continue;
            QVERIFY2(!seen.contains(a->shortcut()),
                     qPrintable(a->objectName() + QStringLiteral(" and ") + seen.value(a->shortcut())));
            seen.insert(a->shortcut(), a->objectName());
        }
        const QList<std::pair<QKeySequence, QString>> rows{
            {QKeySequence(QStringLiteral("Ctrl+1")), QStringLiteral("focusedView")},
            {QKeySequence(QStringLiteral("Ctrl+Shift+1")), QStringLiteral("tagsFocus")},
            {QKeySequence(QStringLiteral("Ctrl+Alt+1")), QStringLiteral("speed1")},
            {QKeySequence(QStringLiteral("Ctrl+R")), QStringLiteral("rangeRings")},
            {QKeySequence(QStringLiteral("Ctrl+Alt+R")), QStringLiteral("radio")},
            {QKeySequence(QStringLiteral("Ctrl+=")), QStringLiteral("zoomIn")},
            {QKeySequence(QStringLiteral("Ctrl+-")), QStringLiteral("zoomOut")},
            {QKeySequence(QStringLiteral("Ctrl+]")), QStringLiteral("longerTrackLine")},
            {QKeySequence(QStringLiteral("Ctrl+Down")), QStringLiteral("nextTraffic")},
            {QKeySequence(QStringLiteral("Ctrl+Shift+W")), QStringLiteral("giveBack")},
        };
        for (const auto &[keys, name] : rows)
            QCOMPARE(seen.value(keys), name);

        // Typed on the window, each reaches its command alone.
        f.window.show();
        f.window.activateWindow();
        // Qt delivers shortcuts to the active window, so the keys below wait until this one is.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // Starts with the rings on, so Ctrl+R must turn them off. Ctrl+Alt+R then has to open the
        // radio; the two differ by one modifier.
        f.settings.setRangeRings(true);
        QTest::keySequence(&f.window, QKeySequence(QStringLiteral("Ctrl+R")));
        QCOMPARE(f.settings.rangeRings(), false);
        QTest::keySequence(&f.window, QKeySequence(QStringLiteral("Ctrl+Alt+R")));
        QCOMPARE(f.scope.side, std::optional(SidePanel::radio));
        QTest::keySequence(&f.window, QKeySequence(QStringLiteral("Ctrl+Shift+1")));
        QCOMPARE(f.settings.tagDensity(), TagDensity::Focus);
        QTest::keySequence(&f.window, QKeySequence(QStringLiteral("Ctrl+Shift+3")));
        QCOMPARE(f.settings.tagDensity(), TagDensity::Full);

        // A scope that appeared without telling the menus still gets its shortcut.
        f.hasScope = false;
        f.menus->refresh();
        QVERIFY(!f.action(Command::rangeRings)->isVisible());
        f.hasScope = true;
        QTest::keySequence(&f.window, QKeySequence(QStringLiteral("Ctrl+R")));
        QCOMPARE(f.settings.rangeRings(), true);
    }

    void handOffTitle_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("handoffTo");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("title");
        QTest::newRow("next known") << QString() << QString() << QStringLiteral("NB") << QStringLiteral("Hand Off to SAN Dep");
        QTest::newRow("no next") << QString() << QString() << QString() << QStringLiteral("Hand Off");
        QTest::newRow("offered") << QStringLiteral("offered") << QStringLiteral("NB") << QStringLiteral("NB")
                                 << QStringLiteral("Handoff Offered to SAN Dep");
        // Once a hand-off is under way its receiver is named, not the planned next sector:
        // handoffTo is TWR and next is NB, so the title says SAN Tower.
        QTest::newRow("accepted") << QStringLiteral("accepted") << QStringLiteral("TWR") << QStringLiteral("NB")
                                  << QStringLiteral("Contact SAN Tower");
        QTest::newRow("offered, nobody named") << QStringLiteral("offered") << QString() << QString()
                                               << QStringLiteral("Handoff Offered to Next Controller");
        QTest::newRow("accepted, nobody named") << QStringLiteral("accepted") << QString() << QString()
                                                << QStringLiteral("Contact Next Controller");
    }
    void handOffTitle()
    {
        QFETCH(QString, state);
        QFETCH(QString, handoffTo);
        QFETCH(QString, next);
        QFETCH(QString, title);
        Fixture f;
        f.session->setAircraft({plane(QStringLiteral("AAL1"), QStringLiteral("ME"), state, handoffTo, next)});
        f.menus->refresh();
        // With nothing selected the title names nobody, whatever the traffic holds.
        QCOMPARE(f.action(Command::handOff)->text(), QStringLiteral("Hand Off"));
        f.scope.selected = QStringLiteral("AAL1");
        f.menus->refresh();
        QCOMPARE(f.action(Command::handOff)->text(), title);
        // Nothing to choose while an offer stands or nobody is named to take it.
        const bool named = !handoffTo.isEmpty() || !next.isEmpty();
        QCOMPARE(f.action(Command::handOff)->isEnabled(), state != QLatin1String("offered") && named);
    }

    // The hand-off item: the instruction to the next sector, nothing while offered, and
    // the typed "ho" as the core reads it once the offer was accepted.
    void handOffAction()
    {
        {
            // Nobody named to take it: the item sends and reads nothing, even chosen by its key.
            Fixture f;
            f.session->setAircraft({plane(QStringLiteral("AAL1"), QStringLiteral("ME"), {}, {}, {})});
            f.scope.selected = QStringLiteral("AAL1");
            f.choose(Command::handOff);
            settle();
            QVERIFY(seat::commands(f.env.core).isEmpty());
            // The typed form is not tried either: without a receiver the core isn't asked to read
            // anything.
            QCOMPARE(f.env.core.count(CoreCall::parseCommand), 0);
        }
        Fixture f;
        f.session->setAircraft({plane(QStringLiteral("AAL1"), QStringLiteral("ME"), {}, {}, QStringLiteral("NB"))});
        f.scope.selected = QStringLiteral("AAL1");
        f.choose(Command::handOff);
        // Before an offer the instruction is sent directly, so it is there without waiting for the
        // core.
        QCOMPARE(seat::commands(f.env.core).size(), 1);
        QVERIFY(seat::commands(f.env.core).first().second.contains(QStringLiteral("\"handoff\"")));

        f.session->setAircraft({plane(QStringLiteral("AAL1"), QStringLiteral("ME"), QStringLiteral("accepted"),
                                      QStringLiteral("NB"), QStringLiteral("NB"))});
        // The core's reading of the typed command, prepared before the item is chosen; what is
        // sent next must be this frequency change.
        f.env.core.answer(CoreCall::parseCommand,
                          QStringLiteral(R"({"ok":true,"commands":[{"kind":"frequencyChange","to":"NB"}]})"));
        f.choose(Command::handOff);
        // The text goes to the core and its answer comes back through the event loop, so the
        // command is sent only after this.
        settle();
        QCOMPARE(FakeCoreRuntime::text(f.env.core.argsOf(CoreCall::parseCommand).last(), 0), QStringLiteral("ho"));
        // Two in total: the hand-off from before and the frequency change now.
        QCOMPARE(seat::commands(f.env.core).size(), 2);
        QVERIFY(seat::commands(f.env.core).last().second.contains(QStringLiteral("frequencyChange")));
    }

    // Accept and reject answer the selected offer, else the first offer in the traffic list's
    // order, named in their title; never an aircraft the player didn't see named.
    void acceptTargets_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("listOrder");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("answered");
        // "selected" and "offered" describe the snapshot, "listOrder" the flights list as shown;
        // "answered" is the aircraft the command must name, empty when nothing may be sent.
        const QString aal = QStringLiteral("AAL1"), ual = QStringLiteral("UAL2"), dal = QStringLiteral("DAL3");
        QTest::newRow("selected offer") << ual << QStringList{ual, dal} << QStringList{dal, ual, aal}
                                        << QStringLiteral("Accept Handoff") << ual;
        QTest::newRow("one offer, nothing selected") << QString() << QStringList{dal} << QStringList{dal, aal}
                                                     << QStringLiteral("Accept Handoff (DAL3)") << dal;
        QTest::newRow("one offer, own unoffered selected") << aal << QStringList{dal} << QStringList{dal, aal}
                                                           << QStringLiteral("Accept Handoff (DAL3)") << dal;
        // The list shows DAL3 above UAL2 although the snapshot holds UAL2 first.
        QTest::newRow("two offers, nothing selected") << QString() << QStringList{ual, dal} << QStringList{dal, ual, aal}
                                                      << QStringLiteral("Accept Handoff (DAL3)") << dal;
        QTest::newRow("two offers, own unoffered selected") << aal << QStringList{ual, dal} << QStringList{aal, ual, dal}
                                                            << QStringLiteral("Accept Handoff (UAL2)") << ual;
        // The list doesn't show either offer yet, so the snapshot's order decides, and UAL2 comes
        // first there.
        QTest::newRow("two offers, list not yet showing them") << aal << QStringList{ual, dal} << QStringList{aal}
                                                               << QStringLiteral("Accept Handoff (UAL2)") << ual;
        QTest::newRow("no offer") << aal << QStringList() << QStringList{aal} << QStringLiteral("Accept Handoff") << QString();
    }
    void acceptTargets()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, listOrder);
        QFETCH(QString, title);
        QFETCH(QString, answered);
        // Accept and reject must pick the same aircraft, so both run over the same rows, each in a
        // new fixture because the first would change the selection and the messages.
        for (const bool accept : {true, false}) {
            Fixture f;
            f.scope.traffic = listOrder;
            // The snapshot's order is AAL1, then the offers as the row gives them, then SWA9. It
            // is kept apart from the list's order so that the two can disagree.
            QList<AircraftState> traffic{plane(QStringLiteral("AAL1"), QStringLiteral("ME"))};
            for (const QString &c : offered)
                traffic.append(plane(c, QStringLiteral("NB"), QStringLiteral("offered"), QStringLiteral("ME")));
            // Offered to someone else: never a target.
            traffic.append(plane(QStringLiteral("SWA9"), QStringLiteral("TWR"), QStringLiteral("offered"), QStringLiteral("NB")));
            f.session->setAircraft(traffic);
            if (!selected.isEmpty())
                f.scope.selected = selected;
            f.menus->refresh();
            const Command c = accept ? Command::acceptHandoff : Command::rejectHandoff;
            QCOMPARE(f.action(c)->text(),
                     accept ? title : QString(title).replace(QStringLiteral("Accept"), QStringLiteral("Reject")));
            QCOMPARE(f.action(c)->isEnabled(), !answered.isEmpty());
            // Chosen even where it is disabled, to show that nothing goes out in that case.
            f.choose(c);
            const QList<QJsonObject> sent = seat::coordinates(f.env.core);
            if (answered.isEmpty()) {
                QVERIFY(sent.isEmpty());
                continue;
            }
            const QString key = accept ? QStringLiteral("acceptHandoff") : QStringLiteral("rejectHandoff");
            QCOMPARE(sent, (QList<QJsonObject>{QJsonObject{{key, answered}}}));
            // Accepting selects the aircraft; rejecting leaves the selection alone.
            QCOMPARE(f.scope.selected, accept ? std::optional(answered)
                                              : (selected.isEmpty() ? std::nullopt : std::optional(selected)));
        }
    }

    // The title named DAL3; by the time the shortcut arrives another offer stands alone.
    void acceptNeverActsOnAnOfferNotNamed()
    {
        Fixture f;
        f.session->setAircraft({plane(QStringLiteral("DAL3"), QStringLiteral("NB"), QStringLiteral("offered"), QStringLiteral("ME"))});
        f.menus->refresh();
        ScopeCommands &commands = f.menus->commands();
        // With its signals blocked the session changes its traffic without the menus hearing of
        // it, which leaves them naming DAL3 while UAL2 is the one on offer.
        f.session->blockSignals(true);
        f.session->setAircraft({plane(QStringLiteral("UAL2"), QStringLiteral("NB"), QStringLiteral("offered"), QStringLiteral("ME"))});
        f.session->blockSignals(false);
        // The second argument is the aircraft named when the player chose. It is no longer on
        // offer, so the command does nothing instead of falling to UAL2; naming UAL2 sends one
        // answer.
        commands.run({Command::acceptHandoff}, QStringLiteral("DAL3"));
        QVERIFY(seat::coordinates(f.env.core).isEmpty());
        commands.run({Command::acceptHandoff}, QStringLiteral("UAL2"));
        QCOMPARE(seat::coordinates(f.env.core).size(), 1);
    }

    void takeAndWalk()
    {
        Fixture f;
        AircraftState inherited = plane(QStringLiteral("AAL1"), QStringLiteral("ME"));
        // Still marked as coming from another sector, which is what makes Take This One available
        // for it.
        inherited.inheritedBy = QStringLiteral("NB");
        f.session->setAircraft({inherited, plane(QStringLiteral("UAL2"), QStringLiteral("ME"))});
        f.scope.traffic = {QStringLiteral("AAL1"), QStringLiteral("UAL2")};

        // The walk goes round in both directions: back from no selection gives the last of the
        // list, UAL2, and forward from there the first, AAL1.
        f.choose(Command::previousTraffic); // nothing selected: the last
        QCOMPARE(f.scope.selected, std::optional(QStringLiteral("UAL2")));
        f.choose(Command::nextTraffic); // after the last, the first
        QCOMPARE(f.scope.selected, std::optional(QStringLiteral("AAL1")));
        f.menus->refresh();
        QVERIFY(f.action(Command::take)->isEnabled());
        f.choose(Command::take);
        QCOMPARE(seat::coordinates(f.env.core), (QList<QJsonObject>{QJsonObject{{QStringLiteral("takeAircraft"), QStringLiteral("AAL1")}}}));
        // Closing the dock is clearing the selection; there is no separate open or closed state.
        f.choose(Command::closeDock);
        QCOMPARE(f.scope.selected, std::nullopt);
    }

    // Give back asks first: nothing goes out until the player agrees, and then the release of
    // the position the question named, only while it is still held.
    void giveBackAsksFirst()
    {
        Fixture f;
        f.choose(Command::giveBack);
        QCOMPARE(f.confirmations, QStringList{QStringLiteral("Give back SoCal Approach Coast?")});
        // The question has been asked, but its answer is still held in pendingGiveBack.
        QVERIFY(f.sent().isEmpty());
        f.pendingGiveBack();
        // The message carries the position's id, "P_ME", where the session's own calls use the
        // sector's, "ME".
        QCOMPARE(f.sent(), (QList<QJsonObject>{jsonObject(QStringLiteral(R"({"release":{"sectorId":"P_ME"}})"))}));

        // Agreeing after the position was already released sends nothing more.
        f.choose(Command::giveBack);
        // The position goes while the question is open. The count stays at the one release sent
        // above.
        f.session->setMySectorIds({});
        f.pendingGiveBack();
        QCOMPARE(f.sent().size(), 1);

        // Agreeing after another position was taken meanwhile sends nothing either.
        seat::take(*f.session, QStringLiteral("ME"));
        f.choose(Command::giveBack);
        // Now another position is held. Its release must not go out either, since the player
        // agreed to give back ME and not NB.
        seat::take(*f.session, QStringLiteral("NB"));
        f.pendingGiveBack();
        QCOMPARE(f.sent().size(), 1);
    }

    // The real question: one destructive "Give it back" and Cancel.
    void giveBackDialog_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("give it back") << true;
        QTest::newRow("cancel") << false;
    }
    void giveBackDialog()
    {
        QFETCH(bool, agree);
        Fixture f;
        // Puts the real dialog back in place of the fixture's recorder, with the test window as
        // its parent so that it can be found there.
        f.menus->setConfirmGiveBack([&f](const QString &title, std::function<void()> proceed) {
            ScopeMenuBar::askGiveBack(&f.window, title, std::move(proceed));
        });
        f.choose(Command::giveBack);
        // choose() has returned with the box still open, so the dialog doesn't block and its
        // buttons can be clicked from here.
        auto *box = f.window.findChild<QMessageBox *>(QStringLiteral("giveBackConfirmation"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Give back SoCal Approach Coast?"));
        // The title contains a position's name; plain text keeps Qt from reading any of it as
        // markup.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        auto *giveBack = box->findChild<QPushButton *>(QStringLiteral("giveItBack"));
        QVERIFY(giveBack);
        QCOMPARE(box->buttonRole(giveBack), QMessageBox::DestructiveRole);
        // Cancel is the default, so a stray Enter keeps the position.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        (agree ? giveBack : box->button(QMessageBox::Cancel))->click();
        QCOMPARE(f.sent().size(), agree ? 1 : 0);
    }

    void haveThePositionDuringRelief()
    {
        Fixture f;
        f.session->setWorldTimeSec(100);
        // Thirty seconds of relief are left, which is when the player may claim the position
        // early.
        f.session->setReliefUntilSec(130);
        f.choose(Command::haveIt);
        QCOMPARE(f.session->lastClaim(), std::optional(QStringLiteral("P_ME")));
        QCOMPARE(f.sent(), (QList<QJsonObject>{jsonObject(QStringLiteral(R"({"claim":{"sectorId":"P_ME"}})"))}));
        // One second past the end of the relief the item is no longer available, and the count
        // stays at the first claim.
        f.session->setWorldTimeSec(131);
        f.choose(Command::haveIt);
        QCOMPARE(f.sent().size(), 1);
    }

    void viewAndWindowItems()
    {
        Fixture f;
        f.scope.size = QSizeF(800, 800);
        f.menus->refresh();
        QVERIFY(f.action(Command::flights)->isChecked()); // unset on a square view: open
        f.choose(Command::flights);
        // The unset value read as open, so the first choice closes the list; from then on the
        // player's own choice is stored.
        QCOMPARE(f.scope.showTraffic, std::optional(false));
        f.choose(Command::radio);
        QCOMPARE(f.scope.side, std::optional(SidePanel::radio));
        QVERIFY(f.action(Command::radio)->isChecked());
        f.choose(Command::messages);
        QCOMPARE(f.scope.side, std::optional(SidePanel::messages));
        // Choosing the panel that is open closes it, while choosing another one, as with the radio
        // before, replaces it.
        f.choose(Command::messages);
        QCOMPARE(f.scope.side, std::nullopt);

        f.choose(Command::wideView);
        QCOMPARE(f.settings.focusView(), false);
        f.choose(Command::focusedView);
        QCOMPARE(f.settings.focusView(), true);
        // Set directly on the settings, past the commands, so no framing is counted for it. Frame
        // Airspace must turn the focused view on again itself.
        f.settings.setFocusView(false);
        f.choose(Command::frameAirspace);
        QCOMPARE(f.settings.focusView(), true);
        // One framing each for Wide View, Focused View and Frame Airspace.
        QCOMPARE(f.scope.framed, 3);

        f.choose(Command::tagsCalm);
        QCOMPARE(f.settings.tagDensity(), TagDensity::Calm);
        // QAction flips a checkable item's mark when it is triggered, so a second choice could
        // clear it. The density and the mark must both stay.
        f.choose(Command::tagsCalm); // either way
        QCOMPARE(f.settings.tagDensity(), TagDensity::Calm);
        QVERIFY(f.action(Command::tagsCalm)->isChecked());
    }

    // The menus sit in front of Help and their titles escape a '&' coming from the engine.
    void placementAndPlainTitles()
    {
        QMainWindow window;
        // Help is there before the menus are installed, since its place in the bar is what they
        // have to go in front of.
        QMenu *help = window.menuBar()->addMenu(QStringLiteral("&Help"));
        help->setObjectName(QStringLiteral("helpMenu"));
        SessionEnv env;
        auto session = env.makeSession();
        seat::take(*session, QStringLiteral("ME"));
        QList<SectorInfo> sectors = session->sectors();
        // A sector whose name holds an ampersand, made the aircraft's next one so that the name
        // ends up in a menu title.
        sectors.append(seat::sector(QStringLiteral("RR"), QStringLiteral("tower"), QStringLiteral("R&R Tower")));
        session->setSectors(sectors);
        session->setAircraft({plane(QStringLiteral("AAL1"), QStringLiteral("ME"), {}, {}, QStringLiteral("RR"))});
        FakeScope scope;
        scope.selected = QStringLiteral("AAL1");
        ScopeSettings settings(env.store);
        auto *menus = ScopeMenuBar::install(window.menuBar(), [&] { return session.get(); },
                                            [&]() -> std::optional<ScopeMenu> { return ScopeMenu::build(*session, scope.host(&settings)); });
        QStringList titles;
        for (QAction *a : window.menuBar()->actions())
            titles.append(a->text());
        QCOMPARE(titles, (QStringList{QStringLiteral("&Session"), QStringLiteral("&View"), QStringLiteral("&Aircraft"),
                                      QStringLiteral("&Window"), QStringLiteral("&Help")}));
        // Qt takes a single "&" in a menu text as the mark of a shortcut letter and hides it;
        // doubled, it is shown as one.
        QCOMPARE(menus->action({Command::handOff})->text(), QStringLiteral("Hand Off to R&&R Tower"));
    }
    // The menus of a window act on the scope screen it shows, and follow its changes.
    void actsOnTheWindowsScopeScreen()
    {
        ScopeFixture scope;
        ScopeScreen &screen = scope.make();
        scope.session->setEndpoint(EngineEndpoint::onDevice);
        scope.work({ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"))});
        QMainWindow window;
        // Null while the window shows no scope. The menus get it through a callback by reference,
        // so assigning it later is enough.
        ScopeScreen *shown = nullptr;
        ScopeMenuBar *menus = ScopeMenuWindow::install(
            window.menuBar(), [&] { return scope.session.get(); }, [&] { return shown; });
        QVERIFY(!menus->action({Command::zoomIn})->isEnabled());

        shown = &screen;
        menus->refresh();
        // The comparison uses the camera the screen is heading for, so it doesn't depend on how
        // far a movement has come.
        const double scale = screen.cameraTarget().scale;
        menus->action({Command::zoomIn})->trigger();
        // Passed through the same clamp as the command, so the check also holds if 1.35 times the
        // scale would go over the bound.
        QVERIFY(qFuzzyCompare(screen.cameraTarget().scale, screen.camera().clampedScale(scale * 1.35)));
        menus->action({Command::zoomOut})->trigger();
        QVERIFY(qFuzzyCompare(screen.cameraTarget().scale, scale));

        // Changes of the screen reach the menus without being asked for.
        screen.setSide(SidePanel::messages);
        screen.setSelectedId(QStringLiteral("AAL1"));
        // No refresh is called here: the screen's changes reach the menus through the event loop,
        // so the test waits for them.
        QTRY_VERIFY(menus->action({Command::messages})->isChecked());
        QTRY_VERIFY(menus->action({Command::closeDock})->isEnabled());
        menus->action({Command::closeDock})->trigger();
        QCOMPARE(screen.selectedId(), std::nullopt);
        menus->action({Command::radio})->trigger();
        QCOMPARE(screen.side(), std::optional(SidePanel::radio));

        // Framed from the menu, the open side panel's width stays free at the right, as it
        // does for the radar tools.
        menus->action({Command::frameAirspace})->trigger();
        const ScopeCamera fromMenu = screen.cameraTarget();
        // Moves the camera away first, so resetView() has to frame anew to arrive at the same
        // target as the menu did.
        screen.setCamera({{5, 5}, 2, 80});
        screen.resetView();
        QCOMPARE(screen.cameraTarget(), fromMenu);
        screen.setSide(std::nullopt);
        screen.frameAirspace();
        // Without the panel the frame comes out different, which shows that the panel's width
        // really was part of the earlier one.
        QVERIFY(screen.cameraTarget() != fromMenu);
    }
};

} // namespace tst_scopecommands

// The class is named with its namespace because main() is generated outside it.
QTEST_MAIN(tst_scopecommands::TestScopeCommands)
#include "tst_scopecommands.moc"
