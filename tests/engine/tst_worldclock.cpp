/*
 * Checks the arithmetic that turns a start minute and a count of world seconds into simulated
 * local time and Zulu time, and the countdown to the end of relief. Tables of rows feed the static
 * WorldClock functions, with a start of -1 turned into an absent start minute. One test goes
 * through an EngineSession with a calendar the test can move, to show that the Zulu offset follows
 * the real date while the simulated time does not.
 */
#include "SessionTestKit.h"

#include "engine/WorldClock.h"

#include <QTest>
#include <QTimeZone>

#include <limits>

namespace {
// A named zone rather than a fixed offset, because the tests depend on its change between standard
// and daylight time.
const QTimeZone kPacific("America/Los_Angeles");
QDateTime pacific(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kPacific);
}
} // namespace

class TestWorldClock : public QObject
{
    Q_OBJECT
private slots:
    void simClock_data()
    {
        QTest::addColumn<int>("start"); // -1: no hello yet
        QTest::addColumn<double>("world");
        QTest::addColumn<QString>("text");
        QTest::newRow("before the hello") << -1 << 500.0 << "--:--";
        QTest::newRow("start of the day") << 480 << 0.0 << "08:00";
        // 1439 min + 120 s is minute 1441; less the 1440 of a day that leaves 1, so 00:01.
        QTest::newRow("wraps past midnight") << 1439 << 120.0 << "00:01";
        QTest::newRow("the minute is cut off") << 600 << 59.9 << "10:00";
        QTest::newRow("several days on") << 0 << 3 * 86400.0 + 61 << "00:01";
        // A world time before the day's start shows the previous evening, never "-1:-30".
        QTest::newRow("negative world time") << 0 << -90.0 << "23:58";
        // 10:00 is 36000 s; less 30 that is 35970 s, which lies in minute 599, so 09:59 and not a
        // rounded 10:00.
        QTest::newRow("half a minute before") << 600 << -30.0 << "09:59";
        QTest::newRow("not a number") << 600 << std::numeric_limits<double>::quiet_NaN() << "--:--";
    }

    void simClock()
    {
        QFETCH(int, start);
        QFETCH(double, world);
        QFETCH(QString, text);
        QCOMPARE(WorldClock::simClockText(start < 0 ? std::nullopt : std::optional<qint64>(start), world), text);
    }

    void zulu_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("world");
        QTest::addColumn<QDateTime>("today");
        QTest::addColumn<QString>("withSeconds");
        QTest::addColumn<QString>("without");
        const QDateTime summer = pacific(2026, 7, 1, 12, 0);
        const QDateTime winter = pacific(2026, 1, 15, 12, 0);
        // Without a start minute the text is the same whether seconds are asked for or not.
        QTest::newRow("before the hello") << -1 << 0.0 << summer << "--:--Z" << "--:--Z";
        // In July the zone is 7 hours behind Zulu, so 08:00 reads 15:00; the January row adds 8
        // hours instead.
        QTest::newRow("08:00 in summer") << 480 << 0.0 << summer << "15:00:00Z" << "15:00Z";
        QTest::newRow("08:00 in winter") << 480 << 0.0 << winter << "16:00:00Z" << "16:00Z";
        // 23:30 plus 7 hours is 30:30, which wraps to 06:30.
        QTest::newRow("23:30 wraps the day") << 1410 << 0.0 << summer << "06:30:00Z" << "06:30Z";
        QTest::newRow("seconds") << 0 << 59.9 << winter << "08:00:59Z" << "08:00Z";
        // Nine hours before midnight is -9 h; plus the winter offset of 8 that is -1 h, which
        // wraps to 23:00.
        QTest::newRow("negative world time") << 0 << -3600.0 * 9 << winter << "23:00:00Z" << "23:00Z";
    }

    void zulu()
    {
        QFETCH(int, start);
        QFETCH(double, world);
        QFETCH(QDateTime, today);
        QFETCH(QString, withSeconds);
        QFETCH(QString, without);
        const auto startMinute = start < 0 ? std::nullopt : std::optional<qint64>(start);
        const int offset = WorldClock::pacificOffsetSec(today);
        QCOMPARE(WorldClock::zuluText(startMinute, world, true, offset), withSeconds);
        QCOMPARE(WorldClock::zuluText(startMinute, world, false, offset), without);
    }

    // The session takes the offset of the day it runs on: across the spring change the same
    // world time reads an hour earlier in Zulu.
    void sessionAcrossDaylightSaving()
    {
        SessionEnv env;
        // One minute before the clocks go from 02:00 to 03:00, so the offset is still 8 hours.
        QDateTime now = pacific(2026, 3, 8, 1, 59);
        SessionParts parts = env.parts();
        // Captures now by reference, so assigning to it later moves the session's calendar without
        // another call.
        parts.calendarNow = [&now] { return now; };
        EngineSession session(env.core, parts);
        QCOMPARE(session.zuluText(false, 0), QStringLiteral("--:--Z"));
        QCOMPARE(session.simClockText(), QStringLiteral("--:--"));

        ServerHello hello;
        hello.startMinuteOfDay = 480;
        session.setHello(hello);
        // simClockText reads this stored time, while zuluText is given its own: 08:00 plus 90 s is
        // 08:01:30 local, or 16:01:30Z.
        session.setWorldTimeSec(90);
        QCOMPARE(session.simClockText(), QStringLiteral("08:01"));
        QCOMPARE(session.zuluText(true, 90), QStringLiteral("16:01:30Z"));
        now = now.addSecs(120); // 03:01 daylight time
        // Nothing was set on the session in between, so the offset has to be looked up for each
        // reading and not kept from the first.
        QCOMPARE(session.zuluText(true, 90), QStringLiteral("15:01:30Z"));
    }

    void reliefSecondsLeft_data()
    {
        QTest::addColumn<double>("until");
        QTest::addColumn<double>("world");
        QTest::addColumn<bool>("online");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("left");
        QTest::newRow("over") << 100.0 << 100.0 << false << 1.0 << 0.0;
        QTest::newRow("past") << 50.0 << 100.0 << false << 1.0 << 0.0;
        // 120 world seconds remain, and at four times the speed they pass in 30 real ones.
        QTest::newRow("4x locally") << 220.0 << 100.0 << false << 4.0 << 30.0;
        QTest::newRow("online ignores speed") << 220.0 << 100.0 << true << 4.0 << 120.0;
        // A speed of 0 must give a large finite number instead of a division by zero: 1 s left
        // reads as 10000, as if the speed were 0.0001.
        QTest::newRow("paused") << 101.0 << 100.0 << false << 0.0 << 10000.0;
    }

    void reliefSecondsLeft()
    {
        QFETCH(double, until);
        QFETCH(double, world);
        QFETCH(bool, online);
        QFETCH(double, speed);
        QFETCH(double, left);
        // qFuzzyCompare is of no use when one side is 0, as in the first two rows, so both sides
        // are moved up by 1.
        QVERIFY(qFuzzyCompare(1 + WorldClock::reliefSecondsLeft(until, world, online, speed), 1 + left));
    }
};

QTEST_GUILESS_MAIN(TestWorldClock)
#include "tst_worldclock.moc"
