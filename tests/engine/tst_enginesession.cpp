/*
 * Checks the state a session keeps for itself: its starting values, when its setters signal, how a
 * message clears after six seconds, how the core's progress moves the phase, and what happens
 * after destruction. Each test builds an environment from the kit and makes a session from it, and
 * time moves only when the test advances the manual clock, so no test really waits. The
 * environment is declared before the session because the session is given pointers into it and has
 * to be destroyed first.
 */
#include "SessionTestKit.h"

#include "engine/MissionController.h"
#include "engine/RadioChain.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace std::chrono_literals;
using Phase = EngineSession::Phase;

namespace {
// Counts only the effect calls, so one pass over the radio settings adds one, whatever happens to
// the volume.
struct RecordingChain : RadioChain
{
    int applied = 0;
    void setVhfEffect(bool) override { ++applied; }
    void setVolume(float) override {}
};
} // namespace

class TestEngineSession : public QObject
{
    Q_OBJECT
private slots:
    void initialValues()
    {
        SessionEnv env;
        RecordingChain chain;
        // The chain has to be attached before the session exists, because the session applies the
        // radio settings while it is being created.
        env.appSettings.setRadioChain(&chain);
        auto session = env.makeSession();

        QCOMPARE(session->endpoint(), EngineEndpoint(EngineEndpoint::thisMac));
        QCOMPARE(session->phase(), Phase::idle());
        QCOMPARE(session->nextSeq(), 1);
        QCOMPARE(session->snapshotGap(), 0.2);
        QCOMPARE(session->simSpeed(), 1.0);
        QCOMPARE(session->worldTimeSec(), 0.0);
        QCOMPARE(session->macRetries(), 0);
        QVERIFY(session->mySectorIds().isEmpty());
        QVERIFY(!session->hello() && !session->map() && !session->catalog() && !session->lastMessage());
        QVERIFY(!session->socket() && !session->helloSent() && session->beforeHello().isEmpty());
        QVERIFY(session->vfrTraffic());
        // The manual clock starts at 1000 seconds, so this tells a time taken from the clock apart
        // from a plain zero.
        QCOMPARE(session->snapshotAt(), env.clock.seconds);
        // The distant past: the first snapshot samples trails at once.
        QVERIFY(std::isinf(session->trailAt()) && session->trailAt() < 0);

        const TrafficLevels &levels = session->trafficLevels();
        QCOMPARE(levels.defaultLevel, QStringLiteral("real"));
        QCOMPARE(levels.levels.size(), 3);
        QCOMPARE(levels.levels.at(0).id, QStringLiteral("light"));
        QCOMPARE(levels.levels.at(1).label, QStringLiteral("Moderate"));
        QCOMPARE(levels.levels.at(2).detail, QStringLiteral("Every flight that flew that day."));

        // Creation wires the mission hooks, applies the radio settings once and takes the
        // core's progress.
        QVERIFY(session->missions().canPlay && session->missions().canPlay());
        QCOMPARE(chain.applied, 1);
        QVERIFY(bool(env.core.onProgress));
    }

    void vfrTrafficFromSettings_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        // An invalid QVariant stands for a missing key; the test body then stores nothing.
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("true") << QVariant(true) << true;
        // Only a real bool is obeyed. The text "false" and the number 0 both leave the default of
        // true in place.
        QTest::newRow("a string") << QVariant(QStringLiteral("false")) << true;
        QTest::newRow("a number") << QVariant(0) << true;
    }

    void vfrTrafficFromSettings()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        SessionEnv env;
        if (stored.isValid())
            env.store.setValue(QStringLiteral("vfrTraffic"), stored);
        // The value has to be in the store before the session is made, since it is read from there
        // for the new session.
        QCOMPARE(env.makeSession()->vfrTraffic(), expected);
    }

    // "skip" fields notify only on a change; record fields on every assignment.
    void notificationRules()
    {
        SessionEnv env;
        auto session = env.makeSession();

        QSignalSpy phase(session.get(), &EngineSession::phaseChanged);
        session->setPhase(Phase::warming(3, 15));
        session->setPhase(Phase::warming(3, 15));
        QCOMPARE(phase.count(), 1);
        // Phases compare with their numbers and texts, so step 4 of 15 is a change from step 3 of
        // 15, and the two failures below add one signal each, for a total of four.
        session->setPhase(Phase::warming(4, 15));
        QCOMPARE(phase.count(), 2);
        session->setPhase(Phase::failed(QStringLiteral("x")));
        session->setPhase(Phase::failed(QStringLiteral("y")));
        QCOMPARE(phase.count(), 4);

        QSignalSpy aircraft(session.get(), &EngineSession::aircraftChanged);
        const QList<AircraftState> list{aircraftNamed(QStringLiteral("AAL1"))};
        session->setAircraft(list);
        session->setAircraft(list);
        // An equal list still signals, because the aircraft list belongs to the fields that notify
        // on every assignment.
        QCOMPARE(aircraft.count(), 2);

        QSignalSpy ids(session.get(), &EngineSession::mySectorIdsChanged);
        session->setMySectorIds({QStringLiteral("A"), QStringLiteral("B")});
        session->setMySectorIds({QStringLiteral("A"), QStringLiteral("B")});
        QCOMPARE(ids.count(), 1);
        // Order is part of the comparison: the same two ids swapped count as a change.
        session->setMySectorIds({QStringLiteral("B"), QStringLiteral("A")});
        QCOMPARE(ids.count(), 2);

        QSignalSpy levels(session.get(), &EngineSession::trafficLevelsChanged);
        session->setTrafficLevels(TrafficLevels::builtIn());
        QCOMPARE(levels.count(), 1);

        QSignalSpy mine(session.get(), &EngineSession::mineSinceSecChanged);
        // The field starts empty, so clearing it changes nothing. Zero is a value of its own and
        // not the same as empty, so setting 0.0 does signal.
        session->setMineSinceSec(std::nullopt);
        QCOMPARE(mine.count(), 0);
        session->setMineSinceSec(0.0);
        QCOMPARE(mine.count(), 1);
    }

    // Each text clears itself 6 s after it was set unless another text replaced it.
    void lastMessageClearsItself_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("shownAt6");
        QTest::addColumn<bool>("shownAt10");
        // The timer compares texts, not assignments. "A" is set at 0 s and again at 4 s; the first
        // timer fires at 6 s, still finds "A" and clears it, so the repeat does not extend its
        // life.
        QTest::newRow("A then A") << "A" << false << false;
        // Here the timer due at 6 s finds "B" and leaves it alone; B's own timer clears it at 10
        // s.
        QTest::newRow("A then B") << "B" << true << false;
    }

    void lastMessageClearsItself()
    {
        QFETCH(QString, second);
        QFETCH(bool, shownAt6);
        QFETCH(bool, shownAt10);
        SessionEnv env;
        auto session = env.makeSession();
        QSignalSpy changed(session.get(), &EngineSession::lastMessageChanged);

        session->setLastMessage(QStringLiteral("A"));
        env.clock.advance(4s);
        session->setLastMessage(second);
        env.clock.advance(1900ms);
        // At 5.9 s no timer is due yet, so the second text must still be showing in both rows.
        QCOMPARE(session->lastMessage(), std::optional<QString>(second));
        env.clock.advance(200ms); // 6.1 s
        QCOMPARE(session->lastMessage().has_value(), shownAt6);
        env.clock.advance(3800ms); // 9.9 s
        QCOMPARE(session->lastMessage().has_value(), shownAt6);
        env.clock.advance(200ms); // 10.1 s
        // With "B" there are three signals: A, B and the clearing. With "A" twice, the second
        // assignment is no change, and the timer due at 10 s finds nothing left to clear.
        QCOMPARE(session->lastMessage().has_value(), shownAt10);
        // "A" then "A" notifies once for the text and once for the clearing.
        QCOMPARE(changed.count(), second == QLatin1String("A") ? 2 : 3);
    }

    void coreProgressWarmsOnlyInProcess()
    {
        SessionEnv env;
        auto session = env.makeSession();
        env.core.onProgress(2, 15);
        QCOMPARE(session->phase(), Phase::idle()); // this computer's engine: ignored

        session->setEndpoint(EngineEndpoint::onDevice);
        // Progress may lift a failed phase back to warming, but it must not pull a live session
        // back, as the last step shows.
        session->setPhase(Phase::failed(QStringLiteral("gone")));
        env.core.onProgress(2, 15);
        QCOMPARE(session->phase(), Phase::warming(2, 15));
        session->setPhase(Phase::live());
        env.core.onProgress(3, 15);
        QCOMPARE(session->phase(), Phase::live());
    }

    // Nothing the session leaves behind reaches back into it once it is gone.
    void leavesNothingBehind()
    {
        SessionEnv env;
        auto session = env.makeSession();
        // Leaves a timer pending six seconds ahead, and the preview below leaves a question to the
        // core open, so both are outstanding when the session goes.
        session->setLastMessage(QStringLiteral("A"));
        AircraftState a = aircraftNamed(QStringLiteral("AAL1"));
        bool answered = false;
        session->previewCommand(QStringLiteral("l180"), a, [&](EngineSession::Preview) { answered = true; });
        session.reset();
        // Seven seconds passes the due time of the message timer. The manual clock drops work
        // whose context object has been destroyed, so work scheduled without a context would still
        // run here.
        env.clock.advance(7s);
        // Lets the queued answers arrive, so that the check below covers a late answer and not
        // merely one that had no chance to come.
        settle();
        QVERIFY(!answered);
        // The hook may be cleared or left in place. If it is left, calling it must be harmless;
        // touching the destroyed session would show as a crash, not as a failed comparison.
        if (env.core.onProgress)
            env.core.onProgress(1, 2);
    }
};

QTEST_GUILESS_MAIN(TestEngineSession)
#include "tst_enginesession.moc"
