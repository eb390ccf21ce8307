// The toolbar end to end: over the real stand-in core in-process, and over the engine's hosted
// mode on a loopback port. Nothing is faked.

#include "engine/SessionRoadKit.h"
#include "common/TestPaths.h"

#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "scope/FaceButton.h"
#include "scope/ScopeMoreMenu.h"
#include "scope/ScopeScreen.h"
#include "scope/ScopeToolbar.h"
#include "lobby/LobbyModel.h"
#include "lobby/LobbyToolbar.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <csignal>

namespace {

struct Screen
{
    ScopeShared shared;
    ScopeStyleModel style;
    std::unique_ptr<ScopeScreen> screen;

    explicit Screen(Road &road)
        : style(road.store)
    {
        ScopeScreen::Parts parts;
        parts.store = &road.store;
        parts.style = &style;
        parts.shared = &shared;
        parts.animate = false;
        screen = std::make_unique<ScopeScreen>(*road.session, std::move(parts));
        screen->resize(1600, 900);
        screen->show();
    }
    ScopeToolbar *bar() const { return qobject_cast<ScopeToolbar *>(screen->toolbar()); }
};

} // namespace

class TestScopeRoads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!runtimeBuilt())
            QSKIP(qPrintable(QStringLiteral("The core and engine are not laid out in ") + qfBinDir() + QStringLiteral(" (build the qf_sim_runtime target).")));
    }

    // Claim, end the relief, give the position back from the More menu: the seat empties,
    // which is what takes the player to the lobby.
    void giveBackInProcess()
    {
        Road road;
        road->startOnDevice(3);
        QVERIFY(road.live());
        const std::optional<OpenPosition> position = road.busiestPosition();
        QVERIFY(position);
        QVERIFY(road.claim(*position));
        QVERIFY(road.endRelief(*position));
        Screen s(road);
        ScopeToolbar *bar = s.bar();
        QVERIFY(bar);
        QVERIFY(bar->item(QStringLiteral("speed1")) || bar->item(QStringLiteral("speedMenu")));
        bar->item<ScopeMoreMenu>(QStringLiteral("more"))->item(QStringLiteral("giveBack"))->trigger();
        auto *box = s.screen->findChild<QMessageBox *>(QStringLiteral("giveBackConfirmation"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Give back ") + position->label + QLatin1Char('?'));
        box->findChild<QPushButton *>(QStringLiteral("giveItBack"))->click();
        QVERIFY(waitFor([&] { return road->mySectorIds().isEmpty(); }));
        QVERIFY(!road->myPosition());
    }

    // A day started at 07:00 and run at 4x, a position worked: the engine on this computer dies
    // by itself. The one started in its place listens on the same port, and the world stands at
    // the minute it had, at 4x; the lobby's toolbar and the scope's say so, and the radio holds
    // no line stamped later than the new clock.
    void afterTheEngineRestartsOneStory()
    {
        Road road;
        LobbyModel model;
        LobbyToolbar lobby(*road.session, model);
        road->loadCatalog();
        road->startThisMac();
        QVERIFY(road.live(60000));
        // The player's choices, from the lobby's menus.
        const auto choose = [](QToolButton *button, const QString &title) {
            emit button->menu()->aboutToShow();
            for (QAction *a : button->menu()->actions())
                if (a->text() == title)
                    return a->trigger(), true;
            return false;
        };
        QVERIFY(choose(lobby.startButton(), QStringLiteral("07:00  Morning push")));
        QVERIFY(waitFor([&] { return road->hello() && road->hello()->startMinuteOfDay == 420 - 15; }));
        QVERIFY(road.live(60000));
        QVERIFY(choose(lobby.speedButton(), QStringLiteral("4×")));
        QVERIFY(waitFor([&] { return road->simSpeed() == 4.0; }));
        const std::optional<OpenPosition> position = road.busiestPosition();
        QVERIFY(position);
        QVERIFY(road.claim(*position));
        QVERIFY(road.endRelief(*position));
        Screen s(road);
        ScopeToolbar *bar = s.bar();
        QVERIFY(bar);
        // A minute or two into the day, with what the radio said meanwhile.
        const auto minute = [&] {
            return qint64(std::floor(double(road->hello()->startMinuteOfDay) + road->worldTimeSec() / 60.0));
        };
        QVERIFY(waitFor([&] { return minute() >= 420 + 2; }, 60000));

        const qint64 pid = road->localServer().enginePid();
        const int port = road->localServer().state().port;
        const qint64 before = minute();
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY2(waitFor([&] { return road->localServer().enginePid() != pid && !road->reclaiming() && road->myPosition()
                                      && road->myPosition()->id == position->id && road->phase().is(EngineSession::Phase::Kind::live); },
                         90000),
                 qPrintable(road.messages.join(QStringLiteral(" | "))));
        QCOMPARE(road->localServer().state().port, port);
        QCOMPARE(road->hello()->startMinuteOfDay, 420 - 15);
        const qint64 after = minute();
        QVERIFY2(after >= before && after <= before + 2, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
        QCOMPARE(road->simSpeed(), 4.0);
        QCOMPARE(lobby.speedButton()->text(), QStringLiteral("4×"));
        QCOMPARE(lobby.startButton()->text(), QStringLiteral("Start 07:00"));
        QTRY_VERIFY(bar->item<FaceButton>(QStringLiteral("speed4")) ? bar->item<FaceButton>(QStringLiteral("speed4"))->lit()
                                                                      : bar->item(QStringLiteral("speedMenu")) != nullptr);
        for (const Transmission &t : road->radio())
            QVERIFY2(t.worldTimeSec <= road->worldTimeSec(), qPrintable(t.text));
    }

    // The hosted engine: no speed control in any row, and the VFR switch is answered.
    void hostedMode()
    {
        HostedEngine engine;
        QVERIFY(engine.start());
        Road road;
        road.store.setValue(QStringLiteral("engineURL"), engine.url().toString());
        road->connectOnline();
        QVERIFY2(road.live(), qPrintable(engine.output()));
        Screen s(road);
        ScopeToolbar *bar = s.bar();
        for (ScopeToolbar::Layout l : {ScopeToolbar::Layout::full, ScopeToolbar::Layout::compact, ScopeToolbar::Layout::tight}) {
            for (const char *name : {"speed0", "speed1", "speed2", "speed4", "speedMenu"}) {
                auto *w = bar->row(l)->findChild<QWidget *>(QString::fromLatin1(name));
                QVERIFY(!w || !w->isVisibleTo(bar->row(l)));
            }
        }
        QSignalSpy answered(road.session.get(), &EngineSession::commandAnswered);
        const bool before = road->vfrTraffic();
        const qint64 seq = road->nextSeq();
        bar->item<FaceButton>(QStringLiteral("vfr"))->click();
        QCOMPARE(road->vfrTraffic(), !before);
        QVERIFY(waitFor([&] {
            for (const QList<QVariant> &a : answered)
                if (a.at(0).toLongLong() == seq)
                    return true;
            return false;
        }));
        for (const QList<QVariant> &a : answered)
            if (a.at(0).toLongLong() == seq)
                QVERIFY2(a.at(1).toBool(), qPrintable(a.at(2).toString()));
        // The engine's seat message agrees, so the session keeps the choice.
        QTest::qWait(1500);
        QCOMPARE(road->vfrTraffic(), !before);
        QCOMPARE(road.store.value(QStringLiteral("vfrTraffic")), QVariant(!before));
    }
};

QTEST_MAIN(TestScopeRoads)
#include "tst_scoperoads.moc"
