/*
 * Feeds short histories of mission attempts into a fresh Profile and checks the record it builds
 * from them: counts, best stars, best time, time of last play and the changed signal. The rows of
 * missionRecord_data hold lists of Attempt, which finished() turns into the MissionStatus objects
 * that recordMission takes, all under the id "m1". A second test covers states and ids that must
 * leave a default record.
 */
#include "engine/Profile.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace {

struct Attempt
{
    MissionStatus::State state;
    qint64 stars;
    double elapsedSec;
};

// The state is copied from the attempt, so despite the name this also builds the briefing and
// running statuses used by the last test.
MissionStatus finished(const QString &id, Attempt a)
{
    MissionStatus s;
    s.missionId = id;
    s.state = a.state;
    s.stars = a.stars;
    s.elapsedSec = a.elapsedSec;
    return s;
}

constexpr auto passed = MissionStatus::State::passed;
constexpr auto failed = MissionStatus::State::failed;
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

} // namespace

// The list travels through QFETCH as a QVariant, so its type needs a meta-type. The macro
// specializes a Qt template and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Attempt>)

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void missionRecord_data();
    void missionRecord();
    void unfinishedOrUnknown();
};

void TestProfile::missionRecord_data()
{
    QTest::addColumn<QList<Attempt>>("attempts");
    QTest::addColumn<qint64>("passes");
    QTest::addColumn<qint64>("bestStars");
    QTest::addColumn<double>("bestTime"); // -1: none
    // Stars and time are judged separately: the 3 comes from the first attempt, the 95.5 from the
    // second.
    QTest::newRow("2 in 95.5 after 3 in 120") << QList<Attempt>{Attempt{passed, 3, 120}, Attempt{passed, 2, 95.5}} << qint64(2) << qint64(3) << 95.5;
    QTest::newRow("a slower pass keeps the best") << QList<Attempt>{Attempt{passed, 1, 80}, Attempt{passed, 3, 200}} << qint64(2) << qint64(3) << 80.0;
    QTest::newRow("a failure counts only the attempt") << QList<Attempt>{Attempt{failed, 0, 30}} << qint64(0) << qint64(0) << -1.0;
    // The failure beats the pass in both values, 3 stars against 2 and 10 seconds against 100, so
    // taking either from it would show.
    QTest::newRow("a fast failure is no best time") << QList<Attempt>{Attempt{passed, 2, 100}, Attempt{failed, 3, 10}} << qint64(1) << qint64(2) << 100.0;
    QTest::newRow("stars 7 recorded as 3") << QList<Attempt>{Attempt{passed, 7, 50}} << qint64(1) << qint64(3) << 50.0;
    QTest::newRow("stars -1 recorded as 0") << QList<Attempt>{Attempt{passed, -1, 50}} << qint64(1) << qint64(0) << 50.0;
    // The pass and its stars still count; only the time is refused.
    QTest::newRow("NaN is never a best time") << QList<Attempt>{Attempt{passed, 2, notANumber}} << qint64(1) << qint64(2) << -1.0;
    QTest::newRow("infinity neither") << QList<Attempt>{Attempt{passed, 2, 90}, Attempt{passed, 2, infinity}} << qint64(2) << qint64(2) << 90.0;
}

void TestProfile::missionRecord()
{
    QFETCH(QList<Attempt>, attempts);
    QFETCH(qint64, passes);
    QFETCH(qint64, bestStars);
    QFETCH(double, bestTime);
    Profile profile;
    QSignalSpy changed(&profile, &Profile::changed);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    for (const Attempt &a : attempts)
        profile.recordMission(finished("m1", a));
    const Profile::MissionRecord r = profile.missionRecord("m1");
    QCOMPARE(r.attempts, attempts.size());
    QCOMPARE(r.passes, passes);
    QCOMPARE(r.bestStars, bestStars);
    // A NaN kept as best time would make has_value() true and fail here, before any comparison of
    // values.
    QCOMPARE(r.bestTimeSec.has_value(), bestTime >= 0);
    if (bestTime >= 0)
        QCOMPARE(*r.bestTimeSec, bestTime);
    QVERIFY(r.lastPlayed && *r.lastPlayed >= before);
    // One signal per attempt, failures included.
    QCOMPARE(changed.size(), attempts.size());
    QCOMPARE(profile.missionRecord("m2"), Profile::MissionRecord{});
}

void TestProfile::unfinishedOrUnknown()
{
    Profile profile;
    QSignalSpy changed(&profile, &Profile::changed);
    // With 3 stars and 10 seconds these would make a good record if the state were ignored.
    for (auto state : {MissionStatus::State::briefing, MissionStatus::State::running})
        profile.recordMission(finished("m1", {state, 3, 10}));
    QCOMPARE(profile.missionRecord("m1"), Profile::MissionRecord{});
    QCOMPARE(changed.size(), 0);
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
