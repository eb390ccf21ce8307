/*
 * Feeds JSON text to the decoders of the static records and compares what comes back, with most
 * rows covering input that must be refused as a whole rather than partly accepted. Decoders return
 * a value that tests as false on failure, so each test compares success with the row's expectation
 * before it looks inside. Two further tests cover arithmetic on decoded data: progress between
 * ratings and the share of arrivals in a day. CustomSchedule is also written, so its tests check
 * the round trip, the key order and the refusal of numbers JSON can't hold.
 */
#include "common/ExpectedCheck.h"
#include "protocol/CustomSchedule.h"
#include "protocol/Rating.h"
#include "protocol/ScheduleAirport.h"
#include "protocol/ScheduleBaseline.h"
#include "protocol/TrafficLevels.h"

#include <QtTest>

#include <limits>

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row, so
// renaming one of the two means renaming both.
class TestStaticRecords : public QObject
{
    Q_OBJECT

private slots:
    void trafficLevels_data();
    void trafficLevels();
    void ratings_data();
    void ratings();
    void ratingProgress_data();
    void ratingProgress();
    void scheduleAirports_data();
    void scheduleAirports();
    void baseline_data();
    void baseline();
    void arrivalShare_data();
    void arrivalShare();
    void customScheduleRoundTrips();
    void customScheduleStrictness_data();
    void customScheduleStrictness();
    void customScheduleUnwritable();
};

void TestStaticRecords::trafficLevels_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    // The unknown key "x" is there to show that extra keys don't make decoding fail.
    QTest::newRow("full") << QByteArray(R"({"levels":[{"id":"a","label":"A","detail":"d"}],"defaultLevel":"a","x":1})") << true;
    // An empty list is valid even though defaultLevel then names a level that isn't in it; decode
    // doesn't cross-check the two.
    QTest::newRow("empty levels") << QByteArray(R"({"levels":[],"defaultLevel":"a"})") << true;
    QTest::newRow("no default") << QByteArray(R"({"levels":[]})") << false;
    QTest::newRow("level without detail") << QByteArray(R"({"levels":[{"id":"a","label":"A"}],"defaultLevel":"a"})") << false;
    QTest::newRow("label a number") << QByteArray(R"({"levels":[{"id":"a","label":1,"detail":"d"}],"defaultLevel":"a"})") << false;
    QTest::newRow("a list") << QByteArray(R"([])") << false;
}

void TestStaticRecords::trafficLevels()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    const auto t = TrafficLevels::decode(json);
    QCOMPARE(t.has_value(), ok);
    // The empty row decodes successfully too, and first() must not be called on an empty list.
    if (ok && !t->levels.isEmpty())
        QCOMPARE(t->levels.first(), (TrafficLevels::Level{"a", "A", "d"}));
    // The built-in table depends on no row, so these two checks simply repeat for each one,
    // including those whose JSON is refused.
    QCOMPARE(TrafficLevels::builtIn().defaultLevel, QString("real"));
    QCOMPARE(TrafficLevels::builtIn().levels.at(1).label, QString("Moderate"));
}

void TestStaticRecords::ratings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("count"); // -1: fails
    const QByteArray good = R"({"code":"S1","title":"Student","minPoints":0,"badgeColor":"#112233","endorsements":["GND"]})";
    QTest::newRow("two") << "[" + good + "," + good + "]" << 2;
    QTest::newRow("empty") << QByteArray("[]") << 0;
    // A number counts as whole by its value, not its spelling: 100.0 passes, while 2.5 in the next
    // row fails.
    QTest::newRow("minPoints 100.0") << QByteArray(R"([{"code":"S1","title":"T","minPoints":100.0,"badgeColor":"#1","endorsements":[]}])") << 1;
    QTest::newRow("minPoints 2.5") << QByteArray(R"([{"code":"S1","title":"T","minPoints":2.5,"badgeColor":"#1","endorsements":[]}])") << -1;
    // 1e30 is a whole number but far beyond the qint64 range of about 9.2e18, so it must be
    // refused rather than wrapped or clamped.
    QTest::newRow("minPoints 1e30") << QByteArray(R"([{"code":"S1","title":"T","minPoints":1e30,"badgeColor":"#1","endorsements":[]}])") << -1;
    // One bad element fails the whole list; the good rating before it isn't returned on its own.
    QTest::newRow("one element bad") << "[" + good + R"(,{"code":"S2"}])" << -1;
    QTest::newRow("element a number") << "[" + good + ",3]" << -1;
    QTest::newRow("endorsement null") << QByteArray(R"([{"code":"S1","title":"T","minPoints":1,"badgeColor":"#1","endorsements":[null]}])") << -1;
    // The object is a valid rating, but decodeList needs an array at the top level.
    QTest::newRow("an object") << good << -1;
}

void TestStaticRecords::ratings()
{
    QFETCH(QByteArray, json);
    QFETCH(int, count);
    const auto r = Rating::decodeList(json);
    QCOMPARE(r.has_value(), count >= 0);
    if (count >= 0)
        QCOMPARE(r->size(), count);
}

namespace {
// Builds a rating in which only the code and threshold vary, since those are what the progress
// rows tell apart.
Rating rating(const char *code, qint64 minPoints)
{
    return Rating{QString::fromLatin1(code), QStringLiteral("T"), minPoints, QStringLiteral("#5EE6FF"), {}};
}
} // namespace

void TestStaticRecords::ratingProgress_data()
{
    QTest::addColumn<QList<Rating>>("table");
    QTest::addColumn<qint64>("points");
    QTest::addColumn<QString>("current"); // "" = none
    QTest::addColumn<QString>("next");
    QTest::addColumn<double>("fraction");
    // Out of order on purpose: the table is sorted before it is read.
    const QList<Rating> three{rating("C", 500), rating("A", 100), rating("B", 200)};
    QTest::newRow("empty table") << QList<Rating>{} << qint64(50) << "" << "" << 0.0;
    // Below the lowest threshold the lowest rating is still current. The plain formula would give
    // (20 - 100) / (200 - 100) = -0.8, so the fraction has to be held at 0.
    QTest::newRow("below the lowest") << three << qint64(20) << "A" << "B" << 0.0;
    QTest::newRow("far below, negative") << three << qint64(-1000) << "A" << "B" << 0.0;
    // A threshold is inclusive: 200 points already make B current, with no progress yet towards C.
    QTest::newRow("exactly a minimum") << three << qint64(200) << "B" << "C" << 0.0;
    // The fraction is the distance from the current threshold over the gap to the next: (350 -
    // 200) / (500 - 200) = 0.5.
    QTest::newRow("halfway") << three << qint64(350) << "B" << "C" << 0.5;
    QTest::newRow("one short of the next") << three << qint64(499) << "B" << "C" << 299.0 / 300.0;
    QTest::newRow("at the top") << three << qint64(500) << "C" << "" << 1.0;
    QTest::newRow("beyond the top") << three << std::numeric_limits<qint64>::max() << "C" << "" << 1.0;
    // With no next rating the fraction is 1, even here where 0 points lie below the only threshold
    // of 100.
    QTest::newRow("one rating") << QList<Rating>{rating("A", 100)} << qint64(0) << "A" << "" << 1.0;
    // Two sharing a threshold: the later in table order is current and neither is ever next.
    const QList<Rating> tied{rating("X", 0), rating("Y", 0), rating("Z", 100)};
    QTest::newRow("tied, below next") << tied << qint64(40) << "Y" << "Z" << 0.4;
    // Below both tied ratings the first in table order is current, unlike the row above, where
    // both are reached and the later one wins. Next skips Y, which shares X's threshold and would
    // leave a gap of zero to divide by.
    QTest::newRow("tied, below both") << tied << qint64(-5) << "X" << "Z" << 0.0; // the first, lowest
    QTest::newRow("tied at the top") << QList<Rating>{rating("A", 0), rating("P", 100), rating("Q", 100)}
                                     << qint64(100) << "Q" << "" << 1.0;
    // The gap between these thresholds is 2^64 - 1, which overflows a qint64 subtraction, so the
    // row passes only if the difference is taken in a wider or floating type. Zero lies 2^63 above
    // the minimum, giving about 0.5.
    QTest::newRow("extreme span") << QList<Rating>{rating("L", std::numeric_limits<qint64>::min()),
                                                   rating("H", std::numeric_limits<qint64>::max())}
                                  << qint64(0) << "L" << "H" << 0.5;
}

void TestStaticRecords::ratingProgress()
{
    QFETCH(QList<Rating>, table);
    QFETCH(qint64, points);
    QFETCH(QString, current);
    QFETCH(QString, next);
    QFETCH(double, fraction);
    const RatingProgress p = Rating::progress(table, points);
    // A missing rating is mapped to an empty string, matching the "" that the rows use for none.
    QCOMPARE(p.current ? p.current->code : QString(), current);
    QCOMPARE(p.next ? p.next->code : QString(), next);
    // An absolute tolerance is used because QCOMPARE's fuzzy comparison of doubles is relative,
    // and would reject a tiny rounding error where 0 is expected.
    QVERIFY2(std::abs(p.fraction - fraction) < 1e-9, qPrintable(QString::number(p.fraction)));
}

void TestStaticRecords::scheduleAirports_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::newRow("good") << QByteArray(R"([{"icao":"KLAX","name":"Los Angeles","airspaceClass":"B","flightsPerDay":1800}])") << true;
    // A numeric string isn't converted; flightsPerDay has to be a JSON number.
    QTest::newRow("flights as text") << QByteArray(R"([{"icao":"KLAX","name":"L","airspaceClass":"B","flightsPerDay":"1800"}])") << false;
    QTest::newRow("no class") << QByteArray(R"([{"icao":"KLAX","name":"L","flightsPerDay":1}])") << false;
}

void TestStaticRecords::scheduleAirports()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    const auto a = ScheduleAirport::decodeList(json);
    QCOMPARE(a.has_value(), ok);
    if (ok)
        QCOMPARE(a->first(), (ScheduleAirport{"KLAX", "Los Angeles", "B", 1800}));
}

void TestStaticRecords::baseline_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    // Two hours per list are enough to decode, so a full day of 24 entries isn't enforced here.
    QTest::newRow("good") << QByteArray(R"({"airport":"KLAX","arrivals":[1,2],"departures":[3,4],"mix":{"airline":30,"ga":2},"capacityPerHour":60,"maxPerHour":90})") << true;
    // The baseline mix holds whole counts, so 0.5 is refused, whereas the mix of a CustomSchedule
    // takes fractions such as 0.25.
    QTest::newRow("mix real") << QByteArray(R"({"airport":"KLAX","arrivals":[1,2],"departures":[3,4],"mix":{"airline":0.5},"capacityPerHour":60,"maxPerHour":90})") << false;
    QTest::newRow("arrival real") << QByteArray(R"({"airport":"KLAX","arrivals":[1.5],"departures":[3],"mix":{},"capacityPerHour":60,"maxPerHour":90})") << false;
    QTest::newRow("no maxPerHour") << QByteArray(R"({"airport":"KLAX","arrivals":[],"departures":[],"mix":{},"capacityPerHour":60})") << false;
}

void TestStaticRecords::baseline()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    const auto b = ScheduleBaseline::decode(json);
    QCOMPARE(b.has_value(), ok);
    if (ok) {
        QCOMPARE(b->mix.value("airline"), 30);
        QCOMPARE(b->departures, QList<qint64>({3, 4}));
        QCOMPARE(b->maxPerHour, 90);
    }
}

void TestStaticRecords::arrivalShare_data()
{
    QTest::addColumn<QList<qint64>>("arrivals");
    QTest::addColumn<QList<qint64>>("departures");
    QTest::addColumn<double>("share");
    // Each hour has 10 arrivals and 30 departures, so the share is 240 / 960 = 0.25.
    QTest::newRow("quarter") << QList<qint64>(24, 10) << QList<qint64>(24, 30) << 0.25;
    // With no flights the total is zero, and an even split of 0.5 stands in for the division 0 /
    // 0.
    QTest::newRow("zeros") << QList<qint64>(24, 0) << QList<qint64>(24, 0) << 0.5;
    QTest::newRow("empty") << QList<qint64>{} << QList<qint64>{} << 0.5;
    // Only hours both lists hold count in the total; every arrival counts above it.
    QTest::newRow("uneven lists") << QList<qint64>{2, 2} << QList<qint64>{2} << 1.0;
}

void TestStaticRecords::arrivalShare()
{
    QFETCH(QList<qint64>, arrivals);
    QFETCH(QList<qint64>, departures);
    QFETCH(double, share);
    ScheduleBaseline b;
    b.arrivals = arrivals;
    b.departures = departures;
    QCOMPARE(b.arrivalShare(), share);
}

void TestStaticRecords::customScheduleRoundTrips()
{
    // The quotes and the ü in the name make the round trip cover JSON escaping and UTF-8 as well
    // as plain fields.
    CustomSchedule s{"6F1C2A4E-0000-4000-8000-000000000001", QString::fromUtf8("Busy \"Monday\" ü"), "KLAX",
                     QList<qint64>(24, 12), 0.35, {{"airline", 1.5}, {"ga", 0.25}}, 2.0};
    const QString json = s.json();
    QVERIFY(!json.contains(' ') || json.contains("Busy "));
    QVERIFY(!json.contains('\n'));
    // Key order is part of the stored format.
    const QStringList keys{"\"id\"", "\"name\"", "\"airport\"", "\"hourly\"", "\"arrivalShare\"", "\"mix\"", "\"scale\""};
    // Starting at -1 makes a missing key fail too: indexOf then returns -1, which isn't greater
    // than last.
    qsizetype last = -1;
    for (const QString &k : keys) {
        const qsizetype at = json.indexOf(k);
        QVERIFY2(at > last, qPrintable(k));
        last = at;
    }
    const auto back = CustomSchedule::decode(json.toUtf8());
    QF_VERIFY_EXPECTED(back);
    QCOMPARE(*back, s);

    const auto list = CustomSchedule::decodeList(CustomSchedule::listJson({s, s}));
    QF_VERIFY_EXPECTED(list);
    QCOMPARE(list->size(), 2);
    // An empty list is written as "[]", which keeps it distinct from the empty result that signals
    // a failed write below.
    QCOMPARE(CustomSchedule::listJson({}), QByteArray("[]"));

    // One schedule that can't be written spoils no stored list: nothing is written at all.
    CustomSchedule broken = s;
    // JSON has no way to write NaN or infinity, so json() falls back to "{}" for the whole
    // schedule instead of dropping one field.
    broken.scale = std::numeric_limits<double>::quiet_NaN();
    QCOMPARE(broken.json(), QStringLiteral("{}"));
    QVERIFY(CustomSchedule::listJson({s, broken}).isEmpty());
}

void TestStaticRecords::customScheduleStrictness_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no scale") << QByteArray(R"({"id":"x","name":"n","airport":"KLAX","hourly":[],"arrivalShare":0.5,"mix":{}})");
    QTest::newRow("hourly real") << QByteArray(R"({"id":"x","name":"n","airport":"KLAX","hourly":[1.5],"arrivalShare":0.5,"mix":{},"scale":1})");
    QTest::newRow("mix text") << QByteArray(R"({"id":"x","name":"n","airport":"KLAX","hourly":[],"arrivalShare":0.5,"mix":{"ga":"1"},"scale":1})");
    // The second element, an empty object, lacks the required keys and takes the first one down
    // with it.
    QTest::newRow("list with one bad") << QByteArray(R"([{"id":"x","name":"n","airport":"KLAX","hourly":[],"arrivalShare":0.5,"mix":{},"scale":1},{}])");
}

void TestStaticRecords::customScheduleStrictness()
{
    QFETCH(QByteArray, json);
    // The first byte picks the decoder, so list rows must start with '[' without leading space.
    QVERIFY(json.startsWith('[') ? !CustomSchedule::decodeList(json) : !CustomSchedule::decode(json));
}

void TestStaticRecords::customScheduleUnwritable()
{
    CustomSchedule s;
    s.scale = std::numeric_limits<double>::infinity();
    QCOMPARE(s.json(), QString("{}"));
    // Scale is made finite again so that the NaN in the mix is the only thing left that can cause
    // the "{}".
    s.scale = 1;
    s.mix.insert("ga", std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(s.json(), QString("{}"));
}

QTEST_GUILESS_MAIN(TestStaticRecords)
#include "tst_staticrecords.moc"
