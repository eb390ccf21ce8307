/*
 * Checks how drawn aircraft move between snapshots, first through the Glide functions with
 * hand-computed numbers and then through a session that keeps the state between calls. startsFor
 * picks the points to glide from, position interpolates between such a point and the new snapshot,
 * nextGap averages the interval that sets the length of a glide, and sampleTrails extends the
 * trails. The session test feeds these through applySnapshotMotion, so each of its steps depends
 * on the starts, gap and trails left by the step before.
 */
#include "SessionTestKit.h"

#include "engine/Glide.h"

#include <QTest>

#include <limits>

namespace {
// An empty phase counts as airborne when trails are sampled; "taxi" and "landed" are the phases
// used here to keep an aircraft out of them.
AircraftState at(const QString &id, double lat, double lon, const QString &phase = {})
{
    AircraftState a = aircraftNamed(id);
    a.lat = lat;
    a.lon = lon;
    a.phase = phase;
    return a;
}

AirportWeather wx(const QString &icao, const QString &runways)
{
    AirportWeather w;
    w.icao = icao;
    w.runwaysInUse = runways;
    return w;
}
} // namespace

class TestGlide : public QObject
{
    Q_OBJECT
private slots:
    // Where the aircraft was drawn decides: under 0.05 degrees in both axes it glides,
    // otherwise it jumps to its new position.
    void glideOrJump_data()
    {
        // The offsets are measured from (0, 0). The limit itself already jumps, and the negative
        // rows show that the size of the offset counts, not its sign.
        QTest::addColumn<double>("dLat");
        QTest::addColumn<double>("dLon");
        QTest::addColumn<bool>("glides");
        QTest::newRow("0.049 in latitude") << 0.049 << 0.0 << true;
        QTest::newRow("0.05 in latitude") << 0.05 << 0.0 << false;
        QTest::newRow("0.05 in longitude") << 0.0 << -0.05 << false;
        QTest::newRow("0.049 in both") << -0.049 << 0.049 << true;
        QTest::newRow("unchanged") << 0.0 << 0.0 << true;
    }

    void glideOrJump()
    {
        QFETCH(double, dLat);
        QFETCH(double, dLon);
        QFETCH(bool, glides);
        // With no earlier starts passed in, A was drawn at its own old position, so the row's
        // offsets are the whole distance to cover. NEW has no old position and therefore can't get
        // a start.
        const QList<AircraftState> before{at("A", 0, 0)};
        const QList<AircraftState> after{at("A", dLat, dLon), at("NEW", 1, 1)};
        const Glide::Starts starts = Glide::startsFor(before, after, {}, 0, 0.2, 5);
        QCOMPARE(starts.contains("A"), glides);
        QVERIFY(!starts.contains("NEW"));
        if (glides)
            QCOMPARE(starts.value("A"), (LatLon{0, 0}));
    }

    void positionOverTime_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("lat");
        QTest::newRow("before the snapshot") << 9.0 << 0.0;
        QTest::newRow("at the snapshot") << 10.0 << 0.0;
        // A glide lasts 1.15 times the gap: with a gap of 0.4 s that is 0.46 s, so at 10.23 the
        // aircraft is half of the way to 0.04.
        QTest::newRow("halfway") << 10.0 + 0.5 * 1.15 * 0.4 << 0.02;
        QTest::newRow("at the end") << 10.0 + 1.15 * 0.4 << 0.04;
        QTest::newRow("long after") << 30.0 << 0.04;
        // A time that isn't a number must leave the aircraft at its start instead of spreading
        // into the coordinates.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }

    void positionOverTime()
    {
        QFETCH(double, t);
        QFETCH(double, lat);
        const Glide::Starts starts{{"A", LatLon{0, 0}}};
        const LatLon p = Glide::position(starts, at("A", 0.04, -0.02), 10.0, 0.4, t);
        // qFuzzyCompare compares relative to the size of its operands and is useless around zero,
        // so both sides are shifted by 1.
        QVERIFY(qFuzzyCompare(1 + p.lat, 1 + lat));
        QVERIFY(qFuzzyCompare(1 + p.lon, 1 - lat / 2));
        // Without a start the aircraft stands at its snapshot position.
        QCOMPARE(Glide::position({}, at("A", 0.04, -0.02), 10.0, 0.4, t), (LatLon{0.04, -0.02}));
    }

    void gapIsClampedAndAveraged_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("gap");
        QTest::newRow("10 ms counts as 0.05 s") << 0.01 << 0.2 + (0.05 - 0.2) * 0.2;
        // A negative interval is raised to the same floor of 0.05 s, which gives 0.17.
        QTest::newRow("a clock step back") << -3.0 << 0.2 + (0.05 - 0.2) * 0.2;
        // The new interval has a weight of one fifth: 0.2 + (1 - 0.2) * 0.2 = 0.36. With the cap
        // of 2 s the next rows give 0.2 + 1.8 * 0.2 = 0.56.
        QTest::newRow("1 s") << 1.0 << 0.36;
        QTest::newRow("3 s counts as 2") << 3.0 << 0.56;
        QTest::newRow("60 s counts as 2") << 60.0 << 0.56;
    }

    void gapIsClampedAndAveraged()
    {
        QFETCH(double, elapsed);
        QFETCH(double, gap);
        QVERIFY(qFuzzyCompare(Glide::nextGap(0.2, elapsed), gap));
    }

    void trails()
    {
        Glide::Trails trails;
        // Seven samples against a trail length of six, so the oldest point has to go.
        for (int i = 1; i <= 7; ++i)
            trails = Glide::sampleTrails(trails, {at("A", i, 0), at("GND", 0, i, "taxi")});
        QCOMPARE(trails.value("A").size(), 6);
        QCOMPARE(trails.value("A").first(), (LatLon{2, 0})); // samples 2 to 7
        QCOMPARE(trails.value("A").last(), (LatLon{7, 0}));
        QVERIFY(!trails.contains("GND"));

        // Landing loses the whole trail; airborne again it starts from one point.
        trails = Glide::sampleTrails(trails, {at("A", 8, 0, "landed")});
        QVERIFY(trails.isEmpty());
        trails = Glide::sampleTrails(trails, {at("A", 9, 0)});
        QCOMPARE(trails.value("A"), (QList<LatLon>{{9, 0}}));
        // Gone from the snapshot: gone from the trails.
        QVERIFY(Glide::sampleTrails(trails, {}).isEmpty());
    }

    // The session's snapshot bookkeeping: a start mid-glide, the interval, trails every 1.9 s
    // and the airport-weather table.
    void sessionSnapshots()
    {
        SessionEnv env;
        auto session = env.makeSession();
        // Later times are passed in as offsets from t0, so the intervals need no real waiting.
        const double t0 = env.clock.seconds;

        session->applySnapshotMotion({at("A", 0, 0)}, {wx("KLAX", "24R"), wx("KSAN", "27")}, t0);
        QVERIFY(session->glideFrom().isEmpty()); // nothing drawn before the first snapshot
        QCOMPARE(session->trails().value("A").size(), 1);
        QCOMPARE(session->airportWx().size(), 2);

        session->applySnapshotMotion({at("A", 0.02, 0)}, {}, t0 + 1.0);
        QCOMPARE(session->glideFrom().value("A"), (LatLon{0, 0}));
        // Created at t0, so the first snapshot counted as 0.05 s: 0.2 → 0.17 → 0.336.
        QVERIFY(qFuzzyCompare(session->snapshotGap(), 0.17 + (1.0 - 0.17) * 0.2));
        QCOMPARE(session->trails().value("A").size(), 1); // 1 s: not sampled
        QCOMPARE(session->airportWx().size(), 2);          // empty list keeps the table

        // Halfway through its glide the aircraft is drawn at 0.01; the next glide starts there.
        const double half = t0 + 1.0 + 0.5 * 1.15 * session->snapshotGap();
        // The gap of 0.336 s makes the glide 0.3864 s long, so this is about 1.193 s after t0.
        QVERIFY(qFuzzyCompare(1 + session->glidePosition(at("A", 0.02, 0), half).lat, 1.01));
        // A list that isn't empty replaces the whole table, so KSAN disappears although nothing
        // was said about it.
        session->applySnapshotMotion({at("A", 0.03, 0)}, {wx("KLAX", "25L")}, half);
        QVERIFY(qFuzzyCompare(1 + session->glideFrom().value("A").lat, 1.01));
        QCOMPARE(session->airportWx().keys(), QStringList{"KLAX"});
        QCOMPARE(session->airportWx().value("KLAX").runwaysInUse, QStringLiteral("25L"));

        // The last trail point is from t0, 2.0 s ago, so this snapshot adds one and the 1.9 s
        // count starts again here.
        session->applySnapshotMotion({at("A", 0.04, 0)}, {}, t0 + 2.0);
        QCOMPARE(session->trails().value("A").size(), 2);
        session->applySnapshotMotion({at("A", 0.05, 0)}, {}, t0 + 3.8); // 1.8 s after the sample
        QCOMPARE(session->trails().value("A").size(), 2);
        session->applySnapshotMotion({at("A", 0.06, 0)}, {}, t0 + 4.0);
        QCOMPARE(session->trails().value("A").size(), 3);
        QCOMPARE(session->snapshotAt(), t0 + 4.0);
    }
};

QTEST_GUILESS_MAIN(TestGlide)
#include "tst_glide.moc"
