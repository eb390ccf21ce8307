// Soak (ctest label "soak"): the local engine with a busy afternoon at 8x for a few minutes
// of world time while a player works a position and types commands. The session's lists
// stay within their bounds, nothing crashes, and every command gets its answer. The traffic
// comes from a flood asked of the engine through the stored schedule, which it flies only up
// to what the field can take: the afternoon is as busy as the world gets, and no busier.

#include "SessionRoadKit.h"
#include "common/TestPaths.h"

#include "engine/Messages.h"

using Phase = EngineSession::Phase;

class TestSessionSoak : public QObject
{
    Q_OBJECT
    // The afternoon with every field at its most holds about 60 aircraft.
    static constexpr qsizetype busyWorld = 45;
    static constexpr qsizetype heldWorld = 120;

private slots:
    void busyAfternoonAt8x()
    {
        if (!runtimeBuilt())
            QSKIP(qPrintable(QStringLiteral("The core and engine are not laid out in ") + qfBinDir() + QStringLiteral(" (build the qf_sim_runtime target).")));
        Road road;
        road.appSettings.setTrafficLevel(QStringLiteral("real"));
        // 900 flights an hour asked of Los Angeles (flown at its most) in the busiest hour of the
        // real day everywhere else.
        CustomSchedule heavy;
        heavy.id = QStringLiteral("2f6d3c1e-0000-4000-8000-000000000001");
        heavy.name = QStringLiteral("Soak");
        heavy.airport = QStringLiteral("KLAX");
        heavy.hourly = QList<qint64>(24, 900);
        road.schedules.save(heavy);
        road.schedules.setActive(heavy.id);
        road->startThisMac();
        QVERIFY(road.live(60000));

        // 17:00 local, warmed for an hour.
        road->restartSession(17 * 60, 60);
        const bool busy = waitFor([&] { return road->phase().is(Phase::Kind::live) && road->aircraft().size() >= busyWorld; }, 20000);
        QVERIFY2(busy, qPrintable(QStringLiteral("phase %1 (%2 of %3), %4 aircraft, start minute %5")
                                      .arg(int(road->phase().kind)).arg(road->phase().done).arg(road->phase().total)
                                      .arg(road->aircraft().size()).arg(road->hello() ? road->hello()->startMinuteOfDay : -1)));
        qInfo("soak: %lld aircraft", qlonglong(road->aircraft().size()));

        road->setSimSpeed(8);
        const std::optional<OpenPosition> position = road.busiestPosition();
        QVERIFY(position);
        QVERIFY(road.claim(*position));
        QVERIFY(road.endRelief(*position));

        QSet<qint64> answered;
        connect(road.session.get(), &EngineSession::commandAnswered, this,
                [&](qint64 seq, bool, const QString &) { answered.insert(seq); });
        QSet<qint64> sent;
        qsizetype maxAircraft = 0;
        const double worldStart = road->worldTimeSec();
        const QStringList lines{QStringLiteral("rc"), QStringLiteral("ph"), QStringLiteral("rs")};

        QElapsedTimer wall;
        wall.start();
        int turn = 0;
        while (road->worldTimeSec() - worldStart < 180 && wall.elapsed() < 40000) {
            if (const std::optional<AircraftState> mine = road.oneOfMine()) {
                const qint64 seq = road->nextSeq();
                bool done = false;
                road->runTypedCommand(lines.at(turn++ % lines.size()), *mine, [&](std::optional<QString> message) {
                    done = true;
                    if (!message)
                        sent.insert(seq);
                });
                QVERIFY(waitFor([&] { return done; }, 5000));
            }
            QTest::qWait(250);

            maxAircraft = std::max(maxAircraft, road->aircraft().size());
            QVERIFY(road->radio().size() <= EngineSession::radioLimit);
            QVERIFY(road->myRadio().size() <= EngineSession::radioLimit);
            QVERIFY(road->messages().log().size() <= Messages::capacity);
            QVERIFY(road->beforeHello().size() <= EngineSession::beforeHelloLimit);
            QVERIFY(road->coach().size() <= road->aircraft().size() + 50);
            QVERIFY(road->trails().size() <= maxAircraft + 50);
            QVERIFY(road->phase().is(Phase::Kind::live));
        }
        QVERIFY2(road->worldTimeSec() - worldStart >= 120,
                 qPrintable(QStringLiteral("only %1 s of world time").arg(road->worldTimeSec() - worldStart)));
        QVERIFY(!sent.isEmpty());
        QVERIFY(waitFor([&] { return answered.contains(sent); }, 10000));
        QVERIFY(road->myPosition());
        // Flown as asked, the flood would hold some 240 aircraft by now.
        QVERIFY2(maxAircraft <= heldWorld, qPrintable(QStringLiteral("%1 aircraft").arg(maxAircraft)));
        qInfo("soak: %.0f s of world time, %lld commands, up to %lld aircraft", road->worldTimeSec() - worldStart,
              qlonglong(sent.size()), qlonglong(maxAircraft));
    }
};

QTEST_MAIN(TestSessionSoak)
#include "tst_sessionsoak.moc"
