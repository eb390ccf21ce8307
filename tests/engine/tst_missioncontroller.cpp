/*
 * Runs MissionController against a fake core and checks its state machine, the actions it sends,
 * what it records in the profile and how it loads the catalog. Most cases are scripts: a row lists
 * text events, Rig::run() turns each into a controller call or a JSON status, and script()
 * compares the outcome after the last event. A status counts only for the mission that was
 * started, so a script needs a start before its statuses. The remaining tests look at signals and
 * catalog answers.
 */
#include "common/FakeCoreRuntime.h"
#include "engine/CoreRuntime.h"
#include "engine/MissionController.h"
#include "engine/Profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds the JSON a core would report. The elapsed time has a fixed default, so two calls with the
// same arguments give equal statuses.
QString statusText(const QString &id, const QString &state, int step = 1, int stars = 0, double elapsed = 30)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{
        {"missionId", id}, {"state", state}, {"stepIndex", step}, {"elapsedSec", elapsed}, {"timeLimitSec", 600},
        {"goals", QJsonArray{}}, {"mistakes", QJsonObject{}}, {"hintsUsed", 0}, {"stars", stars},
        {"reason", ""}, {"log", QJsonArray{}}}).toJson(QJsonDocument::Compact));
}

// A controller with every hook installed, writing down what it sends and where it leaves to.
struct Rig
{
    // Declared before the controller, which keeps a reference to it. Members are destroyed in
    // reverse order, so the core outlives the controller.
    FakeCoreRuntime core;
    Profile profile;
    MissionController missions{core};
    // An action with an id is written as "start:m1", one without as the bare action.
    QStringList sent;
    int leaves = 0;
    bool playable = true;

    Rig()
    {
        missions.useProfile(&profile);
        // The hooks capture this, so a Rig must stay where it was built and must not be copied or
        // moved.
        missions.send = [this](const QString &action, const QString &id) { sent << (id.isEmpty() ? action : action + ':' + id); };
        // Read at each call, so "refuse" takes effect for the starts that follow it.
        missions.canPlay = [this] { return playable; };
        missions.leaveToFreePlay = [this] { ++leaves; };
    }

    // "start m1", "status m1 running 2", "status m1 passed 4 2" (step, stars), "begin", "ack",
    // "hint", "quit", "error", "refuse" (canPlay says no), "shift" (takes the shift's mission),
    // "garbage".
    QStringList shifts;
    // Omitted words take defaults: "status m1 running" means step 1 and 0 stars. A shift with no
    // mission is noted as "-". An unknown verb marks the test as failed, but QFAIL returns only
    // from this method, so the script goes on with its next event.
    void run(const QString &event)
    {
        const QStringList w = event.split(' ');
        const QString &verb = w.at(0);
        if (verb == "start")
            missions.start(w.at(1));
        else if (verb == "status")
            missions.applyStatus(statusText(w.at(1), w.at(2), w.value(3, "1").toInt(), w.value(4, "0").toInt()));
        else if (verb == "begin" || verb == "ack")
            missions.sendAction(verb);
        else if (verb == "hint")
            missions.hint();
        else if (verb == "quit")
            missions.quit();
        else if (verb == "error")
            missions.endOnError();
        else if (verb == "refuse")
            playable = false;
        else if (verb == "shift")
            shifts << missions.takeShiftMissionId().value_or("-");
        else if (verb == "garbage")
            missions.applyStatus("{\"missionId\":\"m1\",\"state\":\"paused\"}");
        else
            QFAIL(qPrintable("unknown event " + event));
    }
};

QString stateName(MissionController::State s)
{
    // There is no default case, so a compiler can warn when a state is added without a name. The
    // strings must match those in the state column.
    switch (s) {
    case MissionController::State::idle: return "idle";
    case MissionController::State::settingUp: return "settingUp";
    case MissionController::State::briefing: return "briefing";
    case MissionController::State::running: return "running";
    case MissionController::State::passed: return "passed";
    case MissionController::State::failed: return "failed";
    }
    return {};
}

} // namespace

class TestMissionController : public QObject
{
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void equalStatusNotifiesNobody();
    void examplesCountEveryOffer();
    void catalogLoad_data();
    void catalogLoad();
};

void TestMissionController::script_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("leaves");
    QTest::addColumn<QString>("record"); // attempts/passes/bestStars of m1
    QTest::addColumn<QStringList>("shifts");

    QTest::newRow("a status before any start is dropped")
        << QStringList{"status m1 briefing"} << "idle" << QStringList{} << 0 << "0/0/0" << QStringList{};
    QTest::newRow("start, then the briefing")
        << QStringList{"start m1", "status m1 briefing"} << "briefing" << QStringList{"start:m1"} << 0 << "0/0/0" << QStringList{};
    // No attempt is on record yet while the mission runs: it is counted at the verdict.
    QTest::newRow("running at once skips the briefing")
        << QStringList{"start m1", "status m1 running"} << "running" << QStringList{"start:m1"} << 0 << "0/0/0" << QStringList{};
    QTest::newRow("another mission's status is dropped")
        << QStringList{"start m1", "status m2 briefing"} << "settingUp" << QStringList{"start:m1"} << 0 << "0/0/0" << QStringList{};
    // The text is valid JSON for the right mission, but its state is not a known one, so the
    // briefing stays.
    QTest::newRow("an unreadable status is dropped")
        << QStringList{"start m1", "status m1 briefing", "garbage"} << "briefing" << QStringList{"start:m1"} << 0 << "0/0/0" << QStringList{};
    QTest::newRow("begin and ack go with no id")
        << QStringList{"start m1", "status m1 briefing", "begin", "status m1 running 0", "ack"} << "running"
        << QStringList{"start:m1", "begin", "ack"} << 0 << "0/0/0" << QStringList{};
    // The second pass belongs to an attempt that already has its verdict, so the record stays
    // 1/1/3.
    QTest::newRow("two passes of one attempt record once")
        << QStringList{"start m1", "status m1 running", "status m1 passed 4 3", "status m1 passed 4 3"} << "passed"
        << QStringList{"start:m1"} << 0 << "1/1/3" << QStringList{};
    // The second start opens a new attempt. Its failure makes two attempts, keeps the single pass,
    // and leaves the best at 2 stars.
    QTest::newRow("a retry that fails records a second attempt and no pass")
        << QStringList{"start m1", "status m1 running", "status m1 passed 4 2", "start m1", "status m1 briefing",
                       "status m1 running", "status m1 failed 2 0"}
        << "failed" << QStringList{"start:m1", "start:m1"} << 0 << "2/1/2" << QStringList{};
    // After a start, a verdict is ignored until the mission has been seen in its briefing or
    // running. The late pass with 3 stars therefore changes neither the state nor the record,
    // which stays at the one failure.
    QTest::newRow("the last attempt's late verdict after a retry is not the new one's")
        << QStringList{"start m1", "status m1 running", "status m1 failed", "start m1", "status m1 passed 4 3"} << "settingUp"
        << QStringList{"start:m1", "start:m1"} << 0 << "1/0/0" << QStringList{};
    // Only start() opens a new attempt. The first verdict, with 1 star, stands, and the later 3
    // stars do not raise the best.
    QTest::newRow("back to its briefing and finished again stays one attempt")
        << QStringList{"start m1", "status m1 running", "status m1 passed 4 1", "status m1 briefing", "status m1 running",
                       "status m1 passed 4 3"}
        << "passed" << QStringList{"start:m1"} << 0 << "1/1/1" << QStringList{};
    QTest::newRow("a double press starts once")
        << QStringList{"start m1", "start m1"} << "settingUp" << QStringList{"start:m1"} << 0 << "0/0/0" << QStringList{};
    QTest::newRow("start while refused changes nothing")
        << QStringList{"refuse", "start m1"} << "idle" << QStringList{} << 0 << "0/0/0" << QStringList{};
    // The second hint on step 2 is swallowed, while the move to step 3 allows another, so two are
    // sent in all.
    QTest::newRow("hint twice on a step asks once; a new step may ask again")
        << QStringList{"start m1", "status m1 running 2", "hint", "hint", "status m1 running 3", "hint"} << "running"
        << QStringList{"start:m1", "hint", "hint"} << 0 << "0/0/0" << QStringList{};
    // Hints are tried while setting up, in the briefing and after the pass, and none is sent. A
    // pass with 0 stars still counts as a pass.
    QTest::newRow("no hint in the briefing or after the verdict")
        << QStringList{"start m1", "hint", "status m1 briefing", "hint", "status m1 running", "status m1 passed", "hint"}
        << "passed" << QStringList{"start:m1"} << 0 << "1/1/0" << QStringList{};
    // The step is 2 both times, so it is the return to the briefing that allows the second hint.
    QTest::newRow("a new briefing may be hinted again")
        << QStringList{"start m1", "status m1 running 2", "hint", "status m1 briefing 0", "status m1 running 2", "hint"}
        << "running" << QStringList{"start:m1", "hint", "hint"} << 0 << "0/0/0" << QStringList{};
    // The quit mission's id is kept for one shift that may still arrive from its setup. Taking it
    // uses it up, so the second take finds nothing.
    QTest::newRow("quit while setting up, the next shift is the quit mission's")
        << QStringList{"start m1", "quit", "shift", "shift"} << "idle" << QStringList{"start:m1", "quit"} << 1 << "0/0/0"
        << QStringList{"m1", "-"};
    // The pass comes straight after the start, so it is not recorded, and the quit still finds a
    // mission to end.
    QTest::newRow("a second quit sends nothing and leaves once")
        << QStringList{"start m1", "status m1 passed", "quit", "quit"} << "idle" << QStringList{"start:m1", "quit"} << 1
        << "0/0/0" << QStringList{};
    QTest::newRow("quit with no mission sends nothing")
        << QStringList{"quit", "shift"} << "idle" << QStringList{} << 0 << "0/0/0" << QStringList{"-"};
    QTest::newRow("while flying, a shift is the active mission's")
        << QStringList{"start m1", "status m1 running", "shift"} << "running" << QStringList{"start:m1"} << 0 << "0/0/0"
        << QStringList{"m1"};
    // Unlike quit, an error tells the core nothing and does not call leaveToFreePlay. The mission
    // is no longer active, so its later briefing is dropped.
    QTest::newRow("a mission error ends it with nothing sent and no leaving")
        << QStringList{"start m1", "error", "status m1 briefing"} << "idle" << QStringList{"start:m1"} << 0 << "0/0/0"
        << QStringList{};
    QTest::newRow("after an error a new start is taken")
        << QStringList{"start m1", "error", "start m2", "status m2 briefing"} << "briefing" << QStringList{"start:m1", "start:m2"}
        << 0 << "0/0/0" << QStringList{};
}

void TestMissionController::script()
{
    QFETCH(QStringList, events);
    QFETCH(QString, state);
    QFETCH(QStringList, sent);
    QFETCH(int, leaves);
    QFETCH(QString, record);
    QFETCH(QStringList, shifts);
    // Each row gets its own Rig, so neither the profile nor the refusal flag carries over between
    // rows.
    Rig rig;
    for (const QString &e : events)
        rig.run(e);
    QCOMPARE(stateName(rig.missions.state()), state);
    QCOMPARE(rig.sent, sent);
    QCOMPARE(rig.leaves, leaves);
    // Only m1 is checked, whichever missions the script started.
    const Profile::MissionRecord r = rig.profile.missionRecord("m1");
    QCOMPARE(QString("%1/%2/%3").arg(r.attempts).arg(r.passes).arg(r.bestStars), record);
    QCOMPARE(rig.shifts, shifts);
}

void TestMissionController::equalStatusNotifiesNobody()
{
    Rig rig;
    rig.missions.start("m1");
    rig.missions.applyStatus(statusText("m1", "running", 2));
    // The spies come after the first status, so they see only what the repeated one causes.
    QSignalSpy status(&rig.missions, &MissionController::statusChanged);
    QSignalSpy starting(&rig.missions, &MissionController::startingChanged);
    QSignalSpy hinted(&rig.missions, &MissionController::hintedChanged);
    rig.missions.applyStatus(statusText("m1", "running", 2));
    // Counts cannot be negative, so a sum of zero means that none of the three signals was
    // emitted.
    QCOMPARE(status.size() + starting.size() + hinted.size(), 0);
    // Only the elapsed time differs, 31 instead of 30, and that is enough for one notification.
    rig.missions.applyStatus(statusText("m1", "running", 2, 0, 31));
    QCOMPARE(status.size(), 1);
}

// Offering the same text again raises the tick but does not count as a text change. A listener
// that must react to each offer therefore has to follow the tick.
void TestMissionController::examplesCountEveryOffer()
{
    Rig rig;
    QSignalSpy ticks(&rig.missions, &MissionController::exampleTickChanged);
    QSignalSpy texts(&rig.missions, &MissionController::exampleChanged);
    rig.missions.offerExample("AAL1960 l270");
    rig.missions.offerExample("AAL1960 l270");
    QCOMPARE(rig.missions.exampleTick(), 2);
    QCOMPARE(ticks.size(), 2);
    QCOMPARE(texts.size(), 1);
    QCOMPARE(rig.missions.example(), QString("AAL1960 l270"));
}

void TestMissionController::catalogLoad_data()
{
    QTest::addColumn<QVariant>("answer"); // invalid: no answer
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("failed");
    // The two raw strings are joined into one JSON document with a single mission whose lists are
    // empty.
    const QString good = R"({"missions":[{"id":"m1","number":1,"title":"T","summary":"S","tier":"b","position":"P",)"
                         R"("positionLabel":"L","timeLimitMin":8,"goals":[],"rubric":[],"steps":[],"nextStar":[]}],"mistakeLabels":{}})";
    QTest::newRow("answered") << QVariant(good) << true << false;
    QTest::newRow("no answer") << QVariant() << false << true;
    // This is well-formed JSON, but the mission has none of its fields, so the whole catalog is
    // refused.
    QTest::newRow("undecodable") << QVariant("{\"missions\":[{}],\"mistakeLabels\":{}}") << false << true;
    QTest::newRow("not JSON") << QVariant("missions") << false << true;
}

void TestMissionController::catalogLoad()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, loaded);
    QFETCH(bool, failed);
    Rig rig;
    // An invalid QVariant leaves the fake core without an answer, which is the failure case.
    if (answer.isValid())
        rig.core.answer(CoreCall::missions, answer.toString());
    int done = 0;
    // The callback must run once whether loading succeeds or fails. QTRY_COMPARE keeps processing
    // events, so the answer may also arrive later.
    rig.missions.loadCatalog([&] { ++done; });
    QTRY_COMPARE(done, 1);
    QCOMPARE(rig.missions.catalog().has_value(), loaded);
    QCOMPARE(rig.missions.catalogFailed(), failed);
    if (loaded) {
        rig.missions.start("m1");
        QCOMPARE(rig.missions.activeMission()->title, QString("T"));
        // Quitting brings the controller back to idle before the next start.
        rig.missions.quit();
        // The active mission is looked up in the catalog by id, so an unlisted id yields none.
        rig.missions.start("nope");
        QVERIFY(!rig.missions.activeMission());
        // Once loaded, a second load asks nothing.
        rig.core.calls.clear();
        rig.missions.loadCatalog([&] { ++done; });
        // A plain compare is enough, because with the catalog already there the callback runs
        // before loadCatalog() returns.
        QCOMPARE(done, 2);
        QVERIFY(rig.core.calls.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestMissionController)
#include "tst_missioncontroller.moc"
