// Training missions end to end over the real core script and the real engine, through the
// session's mission controller.

#include "SessionRoadKit.h"
#include "common/TestPaths.h"

#include "engine/MissionController.h"
#include "engine/Profile.h"

namespace {

using State = MissionController::State;

// Keeps mission records in memory and writes down the mission of every shift.
struct CareerLog : Profile
{
    // One entry per recorded shift, in the order recorded; an empty optional is kept too, so a
    // shift without a mission can be told from no shift at all.
    QList<std::optional<QString>> shifts;
    void recordShift(const QString &, const std::optional<QString> &missionId, double) override { shifts << missionId; }
};

// Hands out a copy of the first match, so a caller's value stays as it was when the session's list
// moves on.
std::optional<AircraftState> aircraftCalled(const EngineSession &s, const QString &callsign)
{
    for (const AircraftState &a : s.aircraft())
        if (a.callsign == callsign)
            return a;
    return std::nullopt;
}

// Types a line for the aircraft and waits for the session's verdict on it.
bool type(Road &road, const QString &callsign, const QString &text)
{
    const auto aircraft = aircraftCalled(*road.session, callsign);
    if (!aircraft)
        return false;
    // Two layers: the outer tells whether the verdict is in, the inner holds the refusal text. An
    // accepted line sets the outer around an empty inner.
    std::optional<std::optional<QString>> done;
    road->runTypedCommand(text, *aircraft, [&](std::optional<QString> message) { done = message; });
    // The inner value is read only after the wait succeeded, since a timeout leaves the outer
    // empty. So a timeout and a refusal both come back as false.
    return waitFor([&] { return done.has_value(); }) && !done->has_value();
}

} // namespace

class TestMissionRoads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip here skips the test functions as well, so a build without the runtime reports
        // skips rather than timeouts.
        if (!runtimeBuilt())
            QSKIP(qPrintable(QStringLiteral("The core and engine are not laid out in ") + qfBinDir() + QStringLiteral(" (build the qf_sim_runtime target).")));
    }

    void towerMissionInTheApp()
    {
        CareerLog career;
        Profile::install(&career);
        // Locals go in reverse order: the road is torn down first with the profile still
        // installed, then this guard clears the pointer, then the log itself goes. Moving the
        // guard below the road would change that.
        const auto uninstall = qScopeGuard([] { Profile::install(nullptr); });
        Road road;
        road->startOnDevice(1);
        QVERIFY(road.live(90000)); // a loaded machine starts the core slowly
        bool loaded = false;
        road->loadCatalog([&] { loaded = true; });
        QVERIFY(waitFor([&] { return loaded; }));
        MissionController &missions = road->missions();
        // The callback carries no result, so success or failure is read from the controller.
        QVERIFY(missions.catalog() && !missions.catalogFailed());
        road->send(ClientMessage::setSpeed(8));

        const QString id = QStringLiteral("tower-release-takeoff");
        missions.start(id);
        // Checked without a wait: start() changes the state before it returns, and the briefing
        // comes later.
        QCOMPARE(missions.state(), State::settingUp);
        QVERIFY(waitFor([&] { return missions.state() == State::briefing; }));
        QCOMPARE(missions.activeMission()->id, id);
        QVERIFY(waitFor([&] { return aircraftCalled(*road.session, "UAL512").has_value(); }));

        missions.sendAction(QStringLiteral("begin"));
        QVERIFY(waitFor([&] { return missions.state() == State::running; }));
        missions.sendAction(QStringLiteral("ack"));
        QVERIFY(waitFor([&] { return missions.status()->stepIndex == 1; }));
        // The step about UAL512 puts its move on the dock.
        QVERIFY(waitFor([&] { return !road->coach().value("UAL512").isEmpty(); }));
        for (const QString line : {"UAL512 rel", "UAL512 luaw", "UAL512 cto"}) {
            // Read before typing, because the step may move on while type() still waits for the
            // verdict. From step 1 the index must then reach 2 or more.
            const qint64 step = missions.status()->stepIndex;
            QVERIFY2(type(road, "UAL512", line), qPrintable(line));
            QVERIFY2(waitFor([&] { return missions.status() && missions.status()->stepIndex > step; }), qPrintable(line));
        }
        QVERIFY(waitFor([&] { return missions.state() == State::passed; }, 60000));
        QCOMPARE(missions.status()->stars, 3);
        QVERIFY(waitFor([&] { return road->coach().value("UAL512").isEmpty(); }));
        QVERIFY(waitFor([&] { return !missions.status()->reason.isEmpty(); }));
        const Profile::MissionRecord record = career.missionRecord(id);
        QCOMPARE(record.attempts, 1);
        QCOMPARE(record.passes, 1);
        QCOMPARE(record.bestStars, 3);

        // Quitting releases the seat and starts free play again; the shift's score is the mission's.
        missions.quit();
        QCOMPARE(missions.state(), State::idle);
        // The shift is written some time after quit(), so it is waited for, while the idle state
        // above holds at once.
        QVERIFY(waitFor([&] { return !career.shifts.isEmpty(); }));
        QCOMPARE(career.shifts.first(), std::optional<QString>(id));
        QVERIFY(road.live(90000));
        // Quitting a mission already passed adds no second attempt.
        QCOMPARE(career.missionRecord(id).attempts, 1);
    }

    void quitOnThisComputerReturnsToFreePlay()
    {
        // A busy steady day, so new traffic shows within a minute whatever the seed and the hour.
        Road road([](SessionParts &p) {
            const CustomSchedule busy = steadyDay(QStringLiteral("KLAX"), 240);
            p.schedules->save(busy);
            p.schedules->setActive(busy.id);
        });
        road->startThisMac();
        QVERIFY(road.live(60000));
        bool loaded = false;
        road->loadCatalog([&] { loaded = true; });
        QVERIFY(waitFor([&] { return loaded; }));
        MissionController &missions = road->missions();
        missions.start(QStringLiteral("approach-turn-descend-clear"));
        QVERIFY(waitFor([&] { return missions.state() == State::briefing; }));
        QVERIFY(waitFor([&] { return road->mySectorIds() == QStringList{"SCT_LAXF"}; }));
        // The mission's callsigns must be collected before quit(), since newcomers are counted
        // against them: with A and B noted, a later list of A, C and D has two.
        QSet<QString> mission;
        for (const AircraftState &a : road->aircraft())
            mission.insert(a.callsign);
        missions.quit();
        QVERIFY(waitFor([&] { return road->mySectorIds().isEmpty(); }));
        // Traffic of its own again: aircraft the mission didn't have.
        const auto newcomers = [&] {
            int n = 0;
            for (const AircraftState &a : road->aircraft())
                n += mission.contains(a.callsign) ? 0 : 1;
            return n;
        };
        QVERIFY2(waitFor([&] { return road->phase().is(EngineSession::Phase::Kind::live) && newcomers() >= 2; }, 150000),
                 qPrintable(QStringLiteral("%1 aircraft, %2 new").arg(road->aircraft().size()).arg(newcomers())));
    }

    void hostedStandInStartsNothing()
    {
        // Declared before the road so that it outlives the session connected to it.
        HostedEngine engine;
        QVERIFY(engine.start());
        Road road([&engine](SessionParts &p) { p.store->setValue(QStringLiteral("engineURL"), engine.url().toString()); });
        road->connectOnline();
        QVERIFY2(road.live(), qPrintable(engine.output()));
        MissionController &missions = road->missions();
        const auto refused = [&] { return road->lastMessage() && road->lastMessage()->contains(u"not available"); };
        missions.start(QStringLiteral("tower-release-takeoff"));
        QCOMPARE(missions.state(), State::idle);
        QCOMPARE(missions.attempt(), 0);
        // A message that must not come can't be waited for, so a fixed pause gives a wrong start
        // time to be answered.
        QTest::qWait(1500);
        QVERIFY2(!refused(), "a start went out to the live network");
        // What the stand-in says to a start that does go out.
        missions.send(QStringLiteral("start"), QStringLiteral("tower-release-takeoff"));
        // Shows that the text looked for really is the refusal; without this the check above would
        // also pass on a changed wording.
        QVERIFY(waitFor(refused));
    }
};

QTEST_MAIN(TestMissionRoads)
#include "tst_missionroads.moc"
