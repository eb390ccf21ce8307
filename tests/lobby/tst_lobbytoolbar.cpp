#include "LobbyFixture.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/Account.h"
#include "engine/LocalServer.h"
#include "lobby/AccountRow.h"
#include "lobby/EngineCard.h"
#include "lobby/LobbyToolbar.h"
#include "lobby/WaitingPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <limits>

using namespace lobbyfixture;
using Phase = EngineSession::Phase;
Q_DECLARE_METATYPE(EngineSession::Phase)

namespace {

// The menu's items as "title" or "✓title" (the check mark drawn before it), filled as when it
// opens. A checkable item would draw an empty box before every unmarked title: "☐title".
QStringList items(QToolButton *button)
{
    emit button->menu()->aboutToShow();
    QStringList out;
    for (QAction *a : button->menu()->actions()) {
        if (a->isSeparator() && a->text().isEmpty())
            continue;
        const QString box = a->isCheckable() ? QStringLiteral("☐") : QString();
        out.append(box + (a->icon().isNull() ? QString() : QStringLiteral("✓")) + a->text());
    }
    return out;
}

QAction *item(QToolButton *button, const QString &title)
{
    emit button->menu()->aboutToShow();
    for (QAction *a : button->menu()->actions()) {
        if (a->text() == title)
            return a;
    }
    return nullptr;
}

CustomSchedule schedule(const QString &id, const QString &name, const QString &airport)
{
    CustomSchedule s;
    s.id = id;
    s.name = name;
    s.airport = airport;
    s.hourly = QList<qint64>(24, 1);
    return s;
}

} // namespace

class TestLobbyToolbar : public QObject
{
    Q_OBJECT
private slots:
    void startTime();
    void speed_data();
    void speed();
    void traffic();
    void schedules();
    void online();
    void engineChoiceWhileOnlineStartsTheLocalEngine();
    void engineCard_data();
    void engineCard();
    void engineCardSaysWhereTheEngineIs_data();
    void engineCardSaysWhereTheEngineIs();
    void engineCardLogAndAccount();
    void engineCardAfterGivingUp();
    void waitingPanel_data();
    void waitingPanel();
};

void TestLobbyToolbar::startTime()
{
    Lobby lobby;
    LobbyToolbar toolbar(*lobby.session, lobby.model);
    QCOMPARE(toolbar.startButton()->text(), QStringLiteral("Start Live"));
    QCOMPARE(items(toolbar.startButton()),
             (QStringList{"✓Live  Real-time", "07:00  Morning push", "12:00  Midday", "17:30  Evening push",
                          "21:30  Night ops"}));

    // Choosing the marked row again still restarts the day.
    item(toolbar.startButton(), QStringLiteral("Live  Real-time"))->trigger();
    QCOMPARE(lobby.sent(),
             QList<QJsonObject>{jsonObject(R"({"localControl":{"resetSession":{"startMinuteOfDay":9999,"prewarmMinutes":15}}})")});
    QCOMPARE(lobby.session->phase(), Phase::warming(0, 15));

    item(toolbar.startButton(), QStringLiteral("17:30  Evening push"))->trigger();
    QCOMPARE(lobby.model.startMinute(), 1050);
    QCOMPARE(toolbar.startButton()->text(), QStringLiteral("Start 17:30"));
    QCOMPARE(lobby.sent().last(),
             jsonObject(R"({"localControl":{"resetSession":{"startMinuteOfDay":1050,"prewarmMinutes":15}}})"));

    // A minute in no row reads Live and marks nothing.
    lobby.model.setStartMinute(123);
    QCOMPARE(toolbar.startButton()->text(), QStringLiteral("Start Live"));
    QVERIFY(!items(toolbar.startButton()).join(QString()).contains(QStringLiteral("✓")));
}

void TestLobbyToolbar::speed_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("marked");
    QTest::newRow("1") << 1.0 << "1×" << "✓1×";
    QTest::newRow("8") << 8.0 << "8×" << "✓8×";
    QTest::newRow("1.5 truncates, marks none") << 1.5 << "1×" << "";
    // Paused, or no speed at all: the chip keeps the speed the next shift runs at.
    QTest::newRow("paused") << 0.0 << "1×" << "✓1×";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "1×" << "✓1×";
    QTest::newRow("beyond 64 bits") << 1e300 << "—×" << "";
}

void TestLobbyToolbar::speed()
{
    QFETCH(double, speed);
    QFETCH(QString, label);
    QFETCH(QString, marked);
    Lobby lobby;
    lobby.session->setSimSpeedField(speed);
    LobbyToolbar toolbar(*lobby.session, lobby.model);
    QCOMPARE(toolbar.speedButton()->text(), label);
    const QStringList list = items(toolbar.speedButton());
    QCOMPARE(list.filter(QStringLiteral("✓")), marked.isEmpty() ? QStringList{} : QStringList{marked});

    item(toolbar.speedButton(), QStringLiteral("4×"))->trigger();
    QCOMPARE(lobby.session->simSpeed(), 4.0);
    QCOMPARE(toolbar.speedButton()->text(), QStringLiteral("4×"));
    QCOMPARE(lobby.sent().last(), jsonObject(R"({"localControl":{"setSpeed":4}})"));
    // Paused after that: still the 4× the next shift will run at.
    lobby.session->setSimSpeedField(0);
    QCOMPARE(toolbar.speedButton()->text(), QStringLiteral("4×"));
    QCOMPARE(items(toolbar.speedButton()).filter(QStringLiteral("✓")), QStringList{QStringLiteral("✓4×")});
}

void TestLobbyToolbar::traffic()
{
    Lobby lobby;
    LobbyToolbar toolbar(*lobby.session, lobby.model);
    QCOMPARE(toolbar.trafficButton()->text(), QStringLiteral("Traffic: Real"));
    QCOMPARE(items(toolbar.trafficButton()).mid(0, 3), (QStringList{"Light", "Moderate", "✓Real"}));

    item(toolbar.trafficButton(), QStringLiteral("Moderate"))->trigger();
    QCOMPARE(lobby.env.appSettings.trafficLevel(), QStringLiteral("normal"));
    QCOMPARE(toolbar.trafficButton()->text(), QStringLiteral("Traffic: Moderate"));
    QCOMPARE(lobby.sent().last(), jsonObject(R"({"localControl":{"setTrafficLevel":"normal"}})"));

    // A level the session doesn't list: its id capitalised, nothing marked.
    lobby.env.appSettings.setTrafficLevel(QStringLiteral("busy day"));
    QCOMPARE(toolbar.trafficButton()->text(), QStringLiteral("Traffic: Busy Day"));
    QCOMPARE(items(toolbar.trafficButton()).mid(0, 3), (QStringList{"Light", "Moderate", "Real"}));
}

void TestLobbyToolbar::schedules()
{
    Lobby lobby;
    ScheduleLibrary &library = lobby.env.schedules;
    library.save(schedule(QStringLiteral("s1"), QStringLiteral("Busy Burbank"), QStringLiteral("KBUR")));
    library.save(schedule(QStringLiteral("s2"), QStringLiteral("Quiet Vegas"), QStringLiteral("KLAS")));
    LobbyToolbar toolbar(*lobby.session, lobby.model);
    QCOMPARE(items(toolbar.trafficButton()).mid(3),
             (QStringList{"Schedule", "✓Real day", "Busy Burbank (KBUR)", "Quiet Vegas (KLAS)", "Build a schedule…"}));

    item(toolbar.trafficButton(), QStringLiteral("Busy Burbank (KBUR)"))->trigger();
    QCOMPARE(library.activeId(), std::optional<QString>(QStringLiteral("s1")));
    QCOMPARE(toolbar.trafficButton()->text(), QStringLiteral("Traffic: Real · KBUR custom"));
    const QJsonObject sent = lobby.sent().last();
    QCOMPARE(sent.value("localControl").toObject().value("setCustomSchedule").toString(), library.schedules().at(0).json());

    item(toolbar.trafficButton(), QStringLiteral("Real day"))->trigger();
    QCOMPARE(library.activeId(), std::nullopt);
    QCOMPARE(toolbar.trafficButton()->text(), QStringLiteral("Traffic: Real"));
    QCOMPARE(lobby.sent().last(), jsonObject(R"({"localControl":{"setCustomSchedule":""}})"));

    // An id no schedule has counts as none.
    toolbar.applySchedule(QStringLiteral("gone"));
    QCOMPARE(library.activeId(), std::nullopt);

    // "Build a schedule…" only switches the section.
    const qsizetype before = lobby.sent().size();
    item(toolbar.trafficButton(), QStringLiteral("Build a schedule…"))->trigger();
    QCOMPARE(lobby.model.section(), LobbySection::schedules);
    QCOMPARE(lobby.sent().size(), before);
    QCOMPARE(library.schedules().size(), 2);
}

void TestLobbyToolbar::online()
{
    Lobby lobby;
    LobbyToolbar toolbar(*lobby.session, lobby.model);
    toolbar.resize(900, 40);
    QVERIFY(toolbar.startButton()->isVisibleTo(&toolbar));
    QCOMPARE(toolbar.engineButton()->text(), QStringLiteral("On this computer"));

    // On this computer already: the engine choice does nothing.
    lobby.session->setEndpoint(EngineEndpoint::thisMac);
    const EngineSession::Phase phase = lobby.session->phase();
    toolbar.chooseEngineThisComputer();
    QCOMPARE(lobby.session->phase(), phase);
    QCOMPARE(items(toolbar.engineButton()), QStringList{"✓On this computer"});

    lobby.session->setEndpoint(EngineEndpoint::online);
    QCOMPARE(toolbar.engineButton()->text(), QStringLiteral("Online"));
    QVERIFY(!toolbar.startButton()->isVisibleTo(&toolbar));
    QVERIFY(!toolbar.speedButton()->isVisibleTo(&toolbar));
    QVERIFY(!toolbar.trafficButton()->isVisibleTo(&toolbar));
    // The VFR switch is offered once the world flies a VFR flight, on every endpoint.
    QVERIFY(!toolbar.vfrSwitch()->isVisibleTo(&toolbar));
    AircraftState vfrFlight = aircraftNamed(QStringLiteral("N123AB"));
    vfrFlight.flightRules = QStringLiteral("VFR");
    lobby.session->setAircraft({vfrFlight});
    QVERIFY(toolbar.vfrSwitch()->isVisibleTo(&toolbar));

    // Online, a schedule choice only updates the library.
    lobby.env.schedules.save(schedule(QStringLiteral("s1"), QStringLiteral("B"), QStringLiteral("KBUR")));
    toolbar.applySchedule(QStringLiteral("s1"));
    QCOMPARE(lobby.env.schedules.activeId(), std::optional<QString>(QStringLiteral("s1")));
    QVERIFY(lobby.session->beforeHello().isEmpty());

    // The VFR switch goes out on every endpoint as numbered coordination.
    lobby.session->setEndpoint(EngineEndpoint::onDevice);
    toolbar.vfrSwitch()->click();
    QCOMPARE(lobby.session->vfrTraffic(), false);
    const QJsonObject coordinate = lobby.sent().last().value("coordinate").toObject();
    QCOMPARE(coordinate.value("json").toString(), QStringLiteral("{\"vfrTraffic\":false}"));
}

void TestLobbyToolbar::engineChoiceWhileOnlineStartsTheLocalEngine()
{
    // An engine folder that holds no engine: the start is asked for and fails on its own.
    SessionEnv env;
    QTemporaryDir support;
    SessionParts parts = env.parts();
    parts.localServer = [&support] {
        LocalServer::Options o;
        o.engineDir = support.filePath(QStringLiteral("no-engine"));
        o.supportDir = support.path();
        o.overrideUrl = [] { return std::optional<QUrl>(); };
        o.trafficLevel = [] { return QStringLiteral("real"); };
        return new LocalServer(o);
    };
    EngineSession session(env.core, std::move(parts));
    LobbyModel model;
    session.setEndpoint(EngineEndpoint::online);
    LobbyToolbar toolbar(session, model);
    QCOMPARE(toolbar.engineButton()->text(), QStringLiteral("Online"));
    item(toolbar.engineButton(), QStringLiteral("On this computer"))->trigger();
    QCOMPARE(session.endpoint(), EngineEndpoint::thisMac);
    QVERIFY(session.phase().is(Phase::Kind::startingEngine) || session.phase().is(Phase::Kind::failed));
    QCOMPARE(toolbar.engineButton()->text(), QStringLiteral("On this computer"));
    QVERIFY(toolbar.startButton()->isVisibleTo(&toolbar));
}

void TestLobbyToolbar::engineCard_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<bool>("log");

    const int mac = EngineEndpoint::thisMac;
    const int online = EngineEndpoint::online;
    QTest::newRow("warming") << Phase::warming(3, 15) << mac << "Filling the sky · 3 of 15 min" << Theme::accent << true << false;
    QTest::newRow("warming, total 0") << Phase::warming(0, 0) << mac << "Filling the sky · 0 of 0 min" << Theme::accent << false << false;
    QTest::newRow("failed here") << Phase::failed("The engine didn't start: boom") << mac
                                 << "The engine didn't start: boom" << ScopeTheme::danger << false << true;
    QTest::newRow("failed online") << Phase::failed("Disconnected: gone") << online << "Disconnected: gone"
                                   << ScopeTheme::danger << false << false;
    QTest::newRow("idle") << Phase::idle() << mac << "Starting" << Theme::accent << false << false;
    QTest::newRow("starting") << Phase::startingEngine() << mac << "Starting the engine" << Theme::accent << false << false;
    QTest::newRow("connecting here") << Phase::connecting() << mac << "Filling the sky" << Theme::accent << false << false;
    QTest::newRow("connecting online") << Phase::connecting() << online << "Connecting to the live world" << Theme::accent
                                       << false << false;
    QTest::newRow("live") << Phase::live() << mac << "Live · 2 aircraft · --:-- PT" << Theme::good << false << false;
}

void TestLobbyToolbar::engineCard()
{
    QFETCH(Phase, phase);
    QFETCH(int, endpoint);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QFETCH(bool, bar);
    QFETCH(bool, log);
    Lobby lobby;
    lobby.session->setAircraft({aircraftNamed("AAL1"), aircraftNamed("UAL2")});
    EngineCard card(*lobby.session);
    lobby.session->setEndpoint(EngineEndpoint::Value(endpoint));
    lobby.session->setPhase(phase);
    QCOMPARE(card.statusLabel()->text(), text);
    QCOMPARE(EngineCard::statusColor(phase), color);
    QCOMPARE(card.progress()->isVisibleTo(&card), bar);
    QCOMPARE(card.logButton()->isVisibleTo(&card), log);
    QCOMPARE(card.accountRow()->isVisibleTo(&card), endpoint == EngineEndpoint::online);
    QCOMPARE(card.titleLabel()->text(),
             endpoint == EngineEndpoint::online ? QStringLiteral("Online") : QStringLiteral("Engine on this computer"));
}

void TestLobbyToolbar::engineCardSaysWhereTheEngineIs_data()
{
    QTest::addColumn<int>("endpoint");
    QTest::addColumn<QString>("engineURL");
    QTest::addColumn<QString>("title");
    const int mac = EngineEndpoint::thisMac;
    QTest::newRow("its own engine") << mac << "" << "Engine on this computer";
    QTest::newRow("another game's engine, with its key") << mac << "ws://127.0.0.1:7070/?key=0123abcd"
                                                         << "Engine at 127.0.0.1:7070";
    QTest::newRow("an engine elsewhere") << mac << "wss://sim.example.org/world" << "Engine at sim.example.org";
    QTest::newRow("a password in the address") << mac << "wss://pilot:secret@sim.example.org:9443"
                                               << "Engine at sim.example.org:9443";
    QTest::newRow("IPv6 loopback") << mac << "ws://[::1]:7070" << "Engine at [::1]:7070";
    QTest::newRow("a setting that isn't used") << mac << "http://sim.example.org" << "Engine on this computer";
    QTest::newRow("online") << int(EngineEndpoint::online) << "wss://sim.example.org" << "Online";
}

void TestLobbyToolbar::engineCardSaysWhereTheEngineIs()
{
    QFETCH(int, endpoint);
    QFETCH(QString, engineURL);
    QFETCH(QString, title);
    Lobby lobby;
    lobby.env.store.setValue(QStringLiteral("engineURL"), engineURL);
    EngineCard card(*lobby.session);
    lobby.session->setEndpoint(EngineEndpoint::Value(endpoint));
    QCOMPARE(card.titleLabel()->text(), title);
}

void TestLobbyToolbar::engineCardLogAndAccount()
{
    Lobby lobby;
    EngineCard card(*lobby.session);
    QString opened;
    card.openFile = [&opened](const QString &path) { opened = path; };
    lobby.session->setEndpoint(EngineEndpoint::thisMac);
    lobby.session->setPhase(Phase::failed(QStringLiteral("The engine didn't start: no node")));
    card.logButton()->click();
    QVERIFY2(opened.endsWith(QStringLiteral("/engine.log")), qPrintable(opened));
    QCOMPARE(opened, EngineCard::logPath(*lobby.session));

    // Online without a sign-in: the row asks for one.
    lobby.session->setEndpoint(EngineEndpoint::online);
    AccountRow *row = card.accountRow();
    QCOMPARE(row->titleLabel()->text(), QStringLiteral("Watching the live network"));
    QCOMPARE(row->button()->text(), QStringLiteral("Sign in"));
    lobby.session->account().setNotice(QStringLiteral("old"));
    row->button()->click();
    QCOMPARE(lobby.session->account().notice(), std::nullopt);
    QVERIFY(lobby.session->account().sheetShown());

    QCOMPARE(AccountRow::title(true, AccountRow::User{"pilot7", ""}, false), QStringLiteral("Signed in as pilot7"));
    QCOMPARE(AccountRow::title(true, AccountRow::User{"pilot7", "Sam"}, true), QStringLiteral("Signed in as Sam"));
    QCOMPARE(AccountRow::title(true, std::nullopt, true), QStringLiteral("Checking your sign-in…"));
    QCOMPARE(AccountRow::title(true, std::nullopt, false), QStringLiteral("Signed in"));
}

void TestLobbyToolbar::engineCardAfterGivingUp()
{
    // The local engine's restarts ran out: the card offers a fresh start, and the log only
    // where this computer runs the engine process.
    Lobby lobby;
    EngineCard card(*lobby.session);
    LobbyModel model;
    LobbyToolbar toolbar(*lobby.session, model);
    EngineSession &session = *lobby.session;
    session.setEndpoint(EngineEndpoint::thisMac);
    auto *socket = new FakeSocket;
    session.setSocket(socket);
    session.setMacRetries(EngineSession::maxMacRetries);
    QVERIFY(!card.againButton()->isVisibleTo(&card));
    session.socketClosed(QStringLiteral("Disconnected: gone."), socket);
    QCOMPARE(card.statusLabel()->text(), QStringLiteral("Disconnected: gone."));
    QVERIFY(card.againButton()->isVisibleTo(&card));
    QCOMPARE(card.againButton()->text(), QStringLiteral("Start the engine again"));
    QVERIFY(card.logButton()->isVisibleTo(&card));
    lobby.env.store.setValue(QStringLiteral("engineURL"), QStringLiteral("ws://127.0.0.1:7070"));
    session.setPhase(Phase::failed(QStringLiteral("Disconnected: again.")));
    QVERIFY(!card.logButton()->isVisibleTo(&card));
    lobby.env.store.setValue(QStringLiteral("engineURL"), QString());

    // The engine menu's item, chosen again, is a new attempt with its own restarts.
    item(toolbar.engineButton(), QStringLiteral("On this computer"))->trigger();
    QCOMPARE(session.macRetries(), 0);
    QVERIFY(session.phase().is(Phase::Kind::startingEngine));
    QVERIFY(!card.againButton()->isVisibleTo(&card));
}

void TestLobbyToolbar::waitingPanel_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("determinate");
    QTest::newRow("warming") << Phase::warming(0, 15)
                             << "Filling the sky with traffic — 0 of 15 minutes. Positions open when it's full." << true;
    QTest::newRow("warming, total 0") << Phase::warming(0, 0) << "Opening the positions…" << false;
    QTest::newRow("failed") << Phase::failed("Couldn't reach the server: refused") << "Couldn't reach the server: refused" << false;
    const QString long_ = QStringLiteral("The engine didn't start: the engine stopped after 3 restarts (exit code 1). "
                                         "Its log has the details.");
    QTest::newRow("failed, long") << Phase::failed(long_) << long_ << false;
    QTest::newRow("starting") << Phase::startingEngine() << "Starting the engine…" << false;
    QTest::newRow("live") << Phase::live() << "Opening the positions…" << false;
}

void TestLobbyToolbar::waitingPanel()
{
    QFETCH(Phase, phase);
    QFETCH(QString, text);
    QFETCH(bool, determinate);
    Lobby lobby(false);
    WaitingPanel panel(*lobby.session);
    lobby.session->setPhase(phase);
    QCOMPARE(panel.textLabel()->text(), text);
    QCOMPARE(panel.textLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(panel.bar()->maximum() > 0, determinate);

    // Shown, the whole text has room: every wrapped line in full, none cut off.
    panel.resize(800, 500);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    settle();
    QLabel *label = panel.textLabel();
    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
             qPrintable(QStringLiteral("%1 high, needs %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
    QVERIFY(label->width() >= std::min(label->sizeHint().width(), 400));
}

QTEST_MAIN(TestLobbyToolbar)
#include "tst_lobbytoolbar.moc"
