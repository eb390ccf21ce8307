/*
 * Tests the hourly flight chart, the rules of a schedule draft and the editor sheet that joins
 * them. The arithmetic is checked through static functions and a bare ScheduleDraft, then again
 * through live widgets. In the sheet, choosing an airport asks the core for that airport's day,
 * the answer becomes the draft's baseline, and scaling rebuilds the hours from it; saving writes
 * to the schedule library. The baseline arrives after the request, so sheet tests call settle()
 * before they look at it. Some numbers recur: 10 arrivals and 30 departures an hour from the fake
 * core, and a capacity of 40.
 */
#include "career/HourBars.h"
#include "career/ScheduleBuilder.h"
#include "career/ScheduleDraft.h"
#include "career/StoredScheduleLibrary.h"
#include "engine/SessionTestKit.h"
#include "common/Pictures.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <cmath>

namespace {

// Classes B, C and D and an empty class, shown as No tower, get a heading in the picker. KODD in
// class E is there to be left out of it.
const QList<ScheduleAirport> offered{{"KLAX", "Los Angeles", "B", 1032}, {"KBUR", "Burbank", "C", 200},
                                     {"KVNY", "Van Nuys", "D", 90},      {"KXYZ", "Nowhere", "", 4},
                                     {"KODD", "Odd", "E", 1}};

// A day of `perHour` arrivals and the same departures every hour.
ScheduleBaseline baseline(const QString &airport, qint64 arrivals, qint64 departures, qint64 capacity = 40, qint64 maxPerHour = 90)
{
    ScheduleBaseline b;
    b.airport = airport;
    // The parentheses matter: QList<qint64>{24, arrivals} would be a list of two numbers, not 24
    // equal hours.
    b.arrivals = QList<qint64>(24, arrivals);
    b.departures = QList<qint64>(24, departures);
    // Airline has traffic and ga has none, which the mix pickers have to tell apart.
    b.mix = {{QStringLiteral("airline"), 214}, {QStringLiteral("ga"), 0}};
    b.capacityPerHour = capacity;
    b.maxPerHour = maxPerHour;
    return b;
}

QString baselineJson(const ScheduleBaseline &b)
{
    const auto list = [](const QList<qint64> &v) {
        QStringList out;
        for (qint64 x : v)
            out.append(QString::number(x));
        return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
    };
    // The arg() with three strings fills %1 to %3 in one pass and leaves %4 and %5 to the calls
    // after it. The mix is fixed text and b.mix isn't read, so a change to the mix in baseline()
    // has to be made here too.
    return QStringLiteral(R"({"airport":"%1","arrivals":%2,"departures":%3,"mix":{"airline":214,"ga":0},"capacityPerHour":%4,"maxPerHour":%5})")
        .arg(b.airport, list(b.arrivals), list(b.departures))
        .arg(b.capacityPerHour)
        .arg(b.maxPerHour);
}

CustomSchedule fresh(const QString &airport = QStringLiteral("KBUR"), const QString &name = QStringLiteral("Burbank custom"))
{
    CustomSchedule s;
    // The id is fixed, so a schedule made here can be compared as a whole. A test that stores a
    // second schedule gives that one another id.
    s.id = QStringLiteral("6F1C2A4E-0000-4000-8000-000000000001");
    s.name = name;
    s.airport = airport;
    s.hourly = QList<qint64>(24, 0);
    return s;
}

QImage render(HourBars &bars)
{
    QImage image(bars.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // DrawChildren alone leaves out the widget's background, so a pixel the chart doesn't paint
    // keeps the black fill and can be checked as empty.
    bars.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// A session whose core answers each airport's real day: 10 arrivals and 30 departures an hour.
struct Editing
{
    // The session uses the library and the core in env, so it is declared last and destroyed
    // first.
    SessionEnv env;
    StoredScheduleLibrary library{env.store};
    std::unique_ptr<EngineSession> session;
    Editing()
    {
        // Set before the session exists, so no request can come ahead of its answer.
        env.core.answer(CoreCall::scheduleBaseline, [](const CoreArgs &args) -> CoreAnswer {
            const QString airport = FakeCoreRuntime::text(args, 0);
            // KVNY gets valid JSON that isn't a baseline, for the tests of a day that can't be
            // decoded.
            if (airport == QLatin1String("KVNY"))
                return QStringLiteral("{\"broken\":true}");
            return baselineJson(baseline(airport, 10, 30));
        });
        SessionParts parts = env.parts();
        parts.schedules = &library;
        session = std::make_unique<EngineSession>(env.core, parts);
        session->setEndpoint(EngineEndpoint::onDevice);
    }
    // The :: reaches the free function; without it the name would find this member, which takes no
    // argument.
    QStringList sentSchedules() const { return ::sentSchedules(env.core); }
};

} // namespace

class TestScheduleEditor : public QObject
{
    Q_OBJECT
public:
    // The editor with the real day drawn and without one.
    bool savePictures(const QString &dir);

private slots:
    void scaleTop_data();
    void scaleTop();
    void drag_data();
    void drag();
    void barsDrawAndEdit();
    void applyScale_data();
    void applyScale();
    void scaleControls();
    void shareAndFooter();
    void airportChangeAndStaleAnswer();
    void newScheduleFlow();
    void existingScheduleKeepsItsDay();
};

// The top leaves room above capacity and bars, but the hourly maximum has the last word: a
// capacity of 40 gives 60, a bar of 80 raises that to 90, and a maximum of 6 or 0 becomes the top
// itself.
void TestScheduleEditor::scaleTop_data()
{
    QTest::addColumn<QList<qint64>>("hourly");
    QTest::addColumn<QList<qint64>>("real");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("maxPerHour");
    QTest::addColumn<qint64>("top");
    QList<qint64> h30(24, 0);
    h30[7] = 30;
    QList<qint64> r28(24, 0);
    r28[9] = 28;
    QTest::newRow("capacity 40, bars 30, real 28") << h30 << r28 << qint64(40) << qint64(90) << qint64(60);
    QTest::newRow("no real day, all zero") << QList<qint64>(24, 0) << QList<qint64>{} << qint64(40) << qint64(90) << qint64(60);
    // The list may hold fewer than 24 hours; one bar is enough to raise the top.
    QTest::newRow("a bar raised past the top") << QList<qint64>{80} << QList<qint64>{} << qint64(40) << qint64(200) << qint64(90);
    QTest::newRow("maxPerHour below 10") << QList<qint64>{} << QList<qint64>{} << qint64(0) << qint64(6) << qint64(6);
    QTest::newRow("at least 10") << QList<qint64>{} << QList<qint64>{} << qint64(0) << qint64(90) << qint64(10);
    QTest::newRow("maxPerHour 0") << QList<qint64>{5} << QList<qint64>{} << qint64(40) << qint64(0) << qint64(0);
    // Scaling this capacity up in whole numbers would overflow a qint64, so the limit has to hold
    // without doing that.
    QTest::newRow("huge capacity held at max") << QList<qint64>{} << QList<qint64>{}
                                               << std::numeric_limits<qint64>::max() << qint64(90) << qint64(90);
}

void TestScheduleEditor::scaleTop()
{
    QFETCH(QList<qint64>, hourly);
    QFETCH(QList<qint64>, real);
    QFETCH(qint64, capacity);
    QFETCH(qint64, maxPerHour);
    QFETCH(qint64, top);
    QCOMPARE(HourBars::scaleTop(hourly, real, capacity, maxPerHour), top);
}

void TestScheduleEditor::drag_data()
{
    // A chart 240 wide (10 a bar) and 116 high: a plot of 100 over a 16-point label strip, top 60.
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("hour"); // -1: ignored
    QTest::addColumn<qint64>("value");
    // x 75 / 10 gives hour 7. The point is 100 - 50 = 50 above the bottom line, and 50 / 100 * 60
    // is 30 flights.
    QTest::newRow("half way up hour 7") << QPointF(75, 50) << 7 << qint64(30);
    QTest::newRow("on the bottom line") << QPointF(5, 100) << 0 << qint64(0);
    // Below the bottom line the sum goes negative and is held at 0.
    QTest::newRow("in the label strip") << QPointF(5, 110) << 0 << qint64(0);
    QTest::newRow("at the top edge") << QPointF(235, 0) << 23 << qint64(60);
    // The drag goes on above the chart: 130 / 100 * 60 is 78. From 1000 points above, 1100 / 100 *
    // 60 is 660, held at 90.
    QTest::newRow("above the top, up to max") << QPointF(235, -30) << 23 << qint64(78);
    QTest::newRow("far above, held at max") << QPointF(235, -1000) << 23 << qint64(90);
    // x 240 would be hour 24, one past the last.
    QTest::newRow("x at the full width") << QPointF(240, 50) << -1 << qint64(0);
    // -3 / 10 cut toward zero is hour 0, so a slight slip to the left still counts; -10 / 10 is -1
    // and is ignored.
    QTest::newRow("just left of the chart") << QPointF(-3, 50) << 0 << qint64(30);
    QTest::newRow("a whole bar left") << QPointF(-10, 50) << -1 << qint64(0);
    // NaN has no hour, and turning it into an integer is undefined, so it has to be caught before
    // that.
    QTest::newRow("not a number") << QPointF(std::nan(""), 50) << -1 << qint64(0);
}

void TestScheduleEditor::drag()
{
    QFETCH(QPointF, point);
    QFETCH(int, hour);
    QFETCH(qint64, value);
    // The arguments after the size are the label height, the chart's top and the hourly maximum.
    const auto hit = HourBars::valueAt(point, QSizeF(240, 116), 16, 60, 90);
    QCOMPARE(hit.has_value(), hour >= 0);
    if (hit) {
        QCOMPARE(hit->first, hour);
        QCOMPARE(hit->second, value);
    }
    // Half a flight rounds away from zero (a plot of 120 under a top of 60).
    QCOMPARE(HourBars::valueAt(QPointF(15, 119), QSizeF(240, 136), 16, 60, 90), (std::pair<int, qint64>{1, 1}));
    // No plot to scale by, or nothing allowed: every press is ignored.
    QVERIFY(!HourBars::valueAt(point, QSizeF(240, 12), 16, 60, 90));
    // The call above has a plot of 12 - 16 = -4 points; this one has a plot but a top and a
    // maximum of 0.
    QVERIFY(!HourBars::valueAt(point, QSizeF(240, 116), 16, 0, 0));
}

// Gives a live widget the size used in drag_data(), so a bar is 10 wide, the plot is 100 high and
// the top is 60.
void TestScheduleEditor::barsDrawAndEdit()
{
    HourBars bars;
    bars.resize(240, 116);
    bars.setLabelHeight(16);
    bars.setCapacity(40);
    bars.setMaxPerHour(90);
    QList<qint64> hours(24, 0);
    hours[2] = 40;
    hours[5] = 41;
    hours[8] = 1;
    bars.setHourly(hours);

    // At capacity amber, one more orange; one flight still shows two points.
    QCOMPARE(HourBars::barColor(40, 40), QColor(255, 181, 71));
    QCOMPARE(HourBars::barColor(41, 40), QColor(255, 138, 91));
    const QImage image = render(bars);
    // The sampled x values are the middles of hours 2, 5, 8 and 11, and y 95 is just above the
    // bottom line at 100.
    QCOMPARE(QColor(image.pixel(25, 95)), QColor(255, 181, 71));
    QCOMPARE(QColor(image.pixel(55, 95)), QColor(255, 138, 91));
    // One flight is 1 / 60 * 100, under two points high, so this sample is taken at the lowest row
    // of the plot.
    QCOMPARE(QColor(image.pixel(85, 99)), QColor(255, 181, 71));
    QCOMPARE(QColor(image.pixel(115, 95)), QColor(Qt::black)); // 0 flights: no bar

    // The accessibility value lists the hours with flights.
    QCOMPARE(bars.accessibleName(), QStringLiteral("Flights each hour"));
    // Asks through Qt's accessibility interface, as a screen reader would, and not through the
    // static function.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(&bars);
    QVERIFY(a11y);
    QCOMPARE(a11y->text(QAccessible::Value), QStringLiteral("2:00 40, 5:00 41, 8:00 1"));
    QCOMPARE(HourBars::accessibleValue(QList<qint64>(24, 0)), QString());

    // A press and a move each set the hour under the pointer; the release adds nothing.
    QSignalSpy edited(&bars, &HourBars::hourlyEdited);
    // Same point as the first row of drag_data(): hour 7, 30 flights.
    QTest::mousePress(&bars, Qt::LeftButton, {}, QPoint(75, 50));
    QCOMPARE(bars.hourly().at(7), 30);
    // Built by hand to carry the held left button: a move names no button of its own, and the mask
    // holds those still down. The point is in hour 10, inside the label strip, so the value is 0.
    QMouseEvent move(QEvent::MouseMove, QPointF(105, 110), bars.mapToGlobal(QPointF(105, 110)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bars, &move);
    QCOMPARE(bars.hourly().at(10), 0);
    QTest::mouseRelease(&bars, Qt::LeftButton, {}, QPoint(105, 110));
    QCOMPARE(edited.size(), 1); // hour 10 was already 0

    // A core that allows nothing, or a chart shorter than its labels: nothing drawn, no edits.
    bars.setMaxPerHour(0);
    QImage none = render(bars);
    // This pixel was orange, in the bar of hour 5, before the maximum became 0.
    QCOMPARE(QColor(none.pixel(55, 95)), QColor(Qt::black));
    // x 125 is hour 12, which is still at 0, so a press taken at this height would show as a
    // number above 0.
    QTest::mousePress(&bars, Qt::LeftButton, {}, QPoint(125, 50));
    QCOMPARE(bars.hourly().at(12), 0);
    bars.setMaxPerHour(90);
    // A height of 10 with 16 of labels leaves no plot. Rendering must cope with that as well as
    // the press.
    bars.resize(240, 10);
    render(bars);
    QTest::mousePress(&bars, Qt::LeftButton, {}, QPoint(125, 5));
    QCOMPARE(bars.hourly().at(12), 0);
    // Without 24 hours: drawn, never edited.
    bars.resize(240, 116);
    // Hour 7 does exist in a list of 23, so it is the length that blocks the edit.
    bars.setHourly(QList<qint64>(23, 5));
    QTest::mousePress(&bars, Qt::LeftButton, {}, QPoint(75, 50));
    QCOMPARE(bars.hourly(), QList<qint64>(23, 5));
}

// The columns are the scale asked for, the flights in an hour of the real day, the scale kept
// after holding it between 0.25 and 5, and the hour that results.
void TestScheduleEditor::applyScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<qint64>("real");
    QTest::addColumn<double>("kept");
    QTest::addColumn<qint64>("hour");
    // 60 * 2 is 120, above the baseline's maximum of 90.
    QTest::newRow("60 at 2 held at 90") << 2.0 << qint64(60) << 2.0 << qint64(90);
    // 2 * 0.25 is exactly a half and rounds up; 1 * 0.25 is below a half and gives 0.
    QTest::newRow("2 at 0.25 rounds up") << 0.25 << qint64(2) << 0.25 << qint64(1);
    QTest::newRow("1 at 0.25 rounds down") << 0.25 << qint64(1) << 0.25 << qint64(0);
    QTest::newRow("below the range") << 0.1 << qint64(8) << 0.25 << qint64(2);
    // 9 is held at 5 first, and then 10 * 5 gives 50.
    QTest::newRow("above the range") << 9.0 << qint64(10) << 5.0 << qint64(50);
    // NaN falls to the bottom of the range, so 8 * 0.25 gives 2.
    QTest::newRow("not a number") << std::nan("") << qint64(8) << 0.25 << qint64(2);
}

void TestScheduleEditor::applyScale()
{
    QFETCH(double, scale);
    QFETCH(qint64, real);
    QFETCH(double, kept);
    QFETCH(qint64, hour);
    // The last argument marks a new schedule, whose hours are taken from the real day when it
    // arrives.
    ScheduleDraft draft(fresh(), offered, true);
    // With no departures the hour's total equals the row's number.
    ScheduleBaseline b = baseline(QStringLiteral("KBUR"), real, 0, 40, 90);
    QVERIFY(draft.applyBaseline(QStringLiteral("KBUR"), b));
    draft.applyScale(scale);
    QCOMPARE(draft.schedule().scale, kept);
    QCOMPARE(draft.schedule().hourly, QList<qint64>(24, hour));

    // Without a real day only the scale moves.
    ScheduleDraft bare(fresh(), offered, true);
    QList<qint64> shaped(24, 7);
    bare.schedule().hourly = shaped;
    bare.applyScale(scale);
    QCOMPARE(bare.schedule().scale, kept);
    QCOMPARE(bare.schedule().hourly, shaped);
}

void TestScheduleEditor::scaleControls()
{
    ScheduleDraft draft(fresh(), offered, false);
    // Writes the scale straight into the draft, past the limits and the rebuilding of
    // applyScale(), so the label alone is tested.
    const auto label = [&](double s) {
        draft.schedule().scale = s;
        return draft.scaleLabel();
    };
    QCOMPARE(label(1.0), QStringLiteral("As real"));
    QCOMPARE(label(2.0), QStringLiteral("2× the real day"));
    QCOMPARE(label(1.25), QStringLiteral("1.25× the real day"));
    QCOMPARE(label(0.5), QStringLiteral("0.5× the real day"));
    QCOMPARE(label(1.3), QStringLiteral("1.3× the real day"));
    // The slider moves in quarters: 1.37 lands on 1.25, a saved 1.3 stands at 1.25.
    QCOMPARE(ScheduleDraft::scaleFromSlider(ScheduleDraft::sliderForScale(1.37)), 1.25);
    // A step is a quarter: 1.3 * 4 = 5.2 gives step 5, and so does 1.37 * 4 = 5.48, which reads
    // back as 5 / 4 = 1.25.
    QCOMPARE(ScheduleDraft::sliderForScale(1.3), 5);
    QCOMPARE(ScheduleDraft::sliderForScale(0.125), 1); // 0.5 quarter rounds away from zero, held at 1
    // A preset is lit within 0.01 of its scale.
    draft.schedule().scale = 1.005;
    QVERIFY(draft.presetSelected(1.0));
    // 1.25 is a step of the slider but no preset, so no chip may be lit.
    draft.schedule().scale = 1.25;
    for (const ScheduleDraft::Preset &p : ScheduleDraft::presets())
        QVERIFY2(!draft.presetSelected(p.scale), qPrintable(p.name));
}

void TestScheduleEditor::shareAndFooter()
{
    ScheduleDraft draft(fresh(), offered, true);
    // The slider runs against the share, in twentieths: 1 - 18 / 20 is 0.1, 1 - 2 / 20 is 0.9, and
    // a share of 0.35 stands at 13.
    draft.setShareFromSlider(18); // right end: more departures
    QCOMPARE(draft.schedule().arrivalShare, 0.1);
    QCOMPARE(draft.shareText(), QStringLiteral("10% arrive · 90% depart"));
    draft.setShareFromSlider(2);
    QCOMPARE(draft.schedule().arrivalShare, 0.9);
    QCOMPARE(draft.shareText(), QStringLiteral("90% arrive · 10% depart"));
    draft.schedule().arrivalShare = 0.35;
    QCOMPARE(draft.shareText(), QStringLiteral("35% arrive · 65% depart"));
    QCOMPARE(ScheduleDraft::sliderForShare(0.35), 13);

    // 22 hours of 10 and two of 38 make 220 + 76 = 296.
    QList<qint64> hours(24, 10);
    hours[7] = 38;
    hours[17] = 38;
    draft.schedule().hourly = hours;
    QCOMPARE(draft.summaryText(), QStringLiteral("296 flights · busiest 38 an hour at 07:00")); // the earlier of a tie
    QCOMPARE(draft.capacityText(), QStringLiteral("Every hour fits the runways.")); // 40 without a real day
    hours[3] = 40; // at capacity: fits
    // One flight more than capacity is enough to count. The text is singular for one hour and
    // plural for two.
    hours[4] = 41;
    draft.schedule().hourly = hours;
    QCOMPARE(draft.capacityText(), QStringLiteral("1 hour over runway capacity: expect holding, delays and a busy frequency."));
    hours[5] = 99;
    draft.schedule().hourly = hours;
    QCOMPARE(draft.capacityText(), QStringLiteral("2 hours over runway capacity: expect holding, delays and a busy frequency."));
    QCOMPARE(scheduleRowSummary(QList<qint64>(24, 0)), QStringLiteral("0 flights a day · busiest 0 an hour at 00:00"));
    // An empty list reads like a day of zeros; the search for its busiest hour has no element to
    // start from.
    QCOMPARE(scheduleRowSummary({}), QStringLiteral("0 flights a day · busiest 0 an hour at 00:00"));

    // Names: spaces and tabs trimmed, line breaks kept; only blanks can't be saved.
    QCOMPARE(ScheduleDraft::trimmedName(QStringLiteral(" \tBusy\n ")), QStringLiteral("Busy\n"));
    // The real day is given first, so that the name is what blocks saving in the check below.
    draft.applyBaseline(QStringLiteral("KBUR"), baseline(QStringLiteral("KBUR"), 1, 1));
    draft.schedule().name = QStringLiteral(" \t ");
    QVERIFY(!draft.canSave());
    draft.schedule().name = QStringLiteral(" x ");
    QVERIFY(draft.canSave());
}

void TestScheduleEditor::airportChangeAndStaleAnswer()
{
    ScheduleDraft draft(fresh(), offered, false);
    // applyBaseline() returns whether it took the answer. The airport passed along with it tells a
    // late answer from a current one.
    QVERIFY(draft.applyBaseline(QStringLiteral("KBUR"), baseline(QStringLiteral("KBUR"), 4, 4)));
    QCOMPARE(draft.airportLine(), QStringLiteral("KBUR · Burbank · Class C"));
    // The automatic name follows the airport and the real day is gone until the new one comes.
    QVERIFY(draft.selectAirport(QStringLiteral("KLAX")));
    // Burbank custom was the automatic name for KBUR, so it counts as untouched and is replaced.
    QCOMPARE(draft.schedule().name, QStringLiteral("Los Angeles custom"));
    QVERIFY(!draft.baseline());
    // Choosing the airport already chosen reports no change.
    QVERIFY(!draft.selectAirport(QStringLiteral("KLAX")));
    // A slow answer for the airport left behind is dropped; the current one is taken.
    QList<qint64> shaped(24, 3);
    // Hours shaped while the new day is awaited: neither the late answer nor the right one may
    // overwrite them.
    draft.schedule().hourly = shaped;
    QVERIFY(!draft.applyBaseline(QStringLiteral("KBUR"), baseline(QStringLiteral("KBUR"), 20, 20)));
    QVERIFY(!draft.baseline());
    QVERIFY(draft.applyBaseline(QStringLiteral("KLAX"), baseline(QStringLiteral("KLAX"), 20, 20)));
    QCOMPARE(draft.schedule().hourly, shaped); // an existing schedule keeps its hours
    // A typed name stays; an empty one is filled; an airport not offered leaves it.
    draft.schedule().name = QStringLiteral("Mine");
    draft.selectAirport(QStringLiteral("KXYZ"));
    QCOMPARE(draft.schedule().name, QStringLiteral("Mine"));
    QCOMPARE(draft.airportLine(), QStringLiteral("KXYZ · Nowhere · No tower"));
    draft.schedule().name.clear();
    draft.selectAirport(QStringLiteral("KVNY"));
    QCOMPARE(draft.schedule().name, QStringLiteral("Van Nuys custom"));
    // KGONE is missing from the offered list, so there is no city to build a name or a header line
    // from.
    draft.selectAirport(QStringLiteral("KGONE"));
    QCOMPARE(draft.schedule().name, QStringLiteral("Van Nuys custom"));
    QCOMPARE(draft.airportLine(), QString());
}

// Follows one new schedule from opening the sheet to storing it. After a change of airport,
// settle() lets the core's answer arrive before the checks.
void TestScheduleEditor::newScheduleFlow()
{
    Editing e;
    ScheduleBuilder sheet(*e.session, offered, true, fresh());
    // Saving waits for the real day.
    QVERIFY(!sheet.saveButton()->isEnabled());
    QVERIFY(!sheet.saveAndUseButton()->isEnabled());
    QVERIFY(sheet.saveAndUseButton()->isDefault());
    settle();
    QVERIFY(sheet.draft().baseline());
    // 10 arrivals and 30 departures make 40 an hour, and 10 / 40 gives the arrival share of 0.25.
    QCOMPARE(sheet.draft().schedule().hourly, QList<qint64>(24, 40));
    QCOMPARE(sheet.draft().schedule().arrivalShare, 0.25);
    QVERIFY(sheet.saveAndUseButton()->isEnabled());
    // Kinds without real traffic are off but still show their weight.
    QButtonGroup *ga = sheet.mixPicker(QStringLiteral("ga"));
    QVERIFY(!ga->button(2)->isEnabled());
    QVERIFY(ga->button(2)->isChecked()); // "Real" with nothing stored
    QCOMPARE(sheet.findChild<QLabel *>("count-ga")->text(), QStringLiteral("None here in the real day"));
    QCOMPARE(sheet.findChild<QLabel *>("count-airline")->text(), QStringLiteral("214 in the real day"));
    sheet.mixPicker(QStringLiteral("airline"))->button(4)->click();
    QCOMPARE(sheet.draft().schedule().mix.value(QStringLiteral("airline")), 4.0);

    // A preset rebuilds the hours and lights its chip; the slider follows quietly.
    sheet.presetChips().at(3)->click(); // Rush hour
    QCOMPARE(sheet.draft().schedule().scale, 2.0);
    // At scale 2 the hours go from 40 to 40 * 2 = 80, and the slider below stands at 2 * 4 = 8
    // quarters.
    QCOMPARE(sheet.draft().schedule().hourly, QList<qint64>(24, 80));
    QVERIFY(sheet.presetChips().at(3)->isChecked());
    QVERIFY(!sheet.presetChips().at(1)->isChecked());
    QCOMPARE(sheet.scaleSlider()->value(), 8);
    // 80 flights against a capacity of 40 puts all 24 hours over.
    QCOMPARE(sheet.findChild<QLabel *>("capacityText")->text(),
             QStringLiteral("24 hours over runway capacity: expect holding, delays and a busy frequency."));

    // A real day that doesn't decode leaves the sheet usable but unsaveable.
    sheet.selectAirport(QStringLiteral("KVNY"));
    settle();
    QVERIFY(!sheet.draft().baseline());
    QVERIFY(!sheet.saveAndUseButton()->isEnabled());
    // Going back to KBUR loads its day anew, which saving needs.
    sheet.selectAirport(QStringLiteral("KBUR"));
    settle();

    // "Save and use": stored, in use, and the engine told with the schedule's own text.
    sheet.show();
    // Return clicks a dialog's default button if that button is visible, so the sheet has to be
    // shown before the key press.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    sheet.nameField()->setText(QStringLiteral("  Burbank goes crazy  "));
    // setText() doesn't emit textEdited(), which QLineEdit keeps for typing, so the test emits it.
    emit sheet.nameField()->textEdited(sheet.nameField()->text());
    QTest::keyClick(&sheet, Qt::Key_Return);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(e.library.schedules().size(), 1);
    const CustomSchedule saved = e.library.schedules().first();
    QCOMPARE(saved.name, QStringLiteral("Burbank goes crazy"));
    QCOMPARE(e.library.activeId(), std::optional<QString>(saved.id));
    QCOMPARE(e.sentSchedules().last(), saved.json());
}

// Opening a saved schedule, getting its real day and leaving with Escape may not change the stored
// one, even after the slider has moved.
void TestScheduleEditor::existingScheduleKeepsItsDay()
{
    Editing e;
    CustomSchedule mine = fresh();
    mine.scale = 1.3;
    mine.hourly = QList<qint64>(24, 7);
    mine.arrivalShare = 0.6;
    // Stored but not put in use, which is why the checks further down expect nothing sent to the
    // core.
    e.library.save(mine);
    {
        ScheduleBuilder sheet(*e.session, offered, false, mine);
        settle();
        QVERIFY(sheet.draft().baseline());
        QCOMPARE(sheet.draft().schedule(), mine); // hours, share and scale as saved
        QCOMPARE(sheet.findChild<QLabel *>("scaleLabel")->text(), QStringLiteral("1.3× the real day"));
        // 1.3 has no step of its own, so the slider stands at 5, for 1.25. Placing it there must
        // not write 1.25 back into the draft, which the comparison above would catch.
        QCOMPARE(sheet.scaleSlider()->value(), 5);
        QCOMPARE(sheet.airportPicker()->currentText(), QStringLiteral("KBUR  Burbank"));
        // Moving the slider rebuilds from the real day.
        sheet.scaleSlider()->setValue(6);
        // Step 6 is 6 / 4 = 1.5, and the hours become 40 * 1.5 = 60; the saved 7s are gone from
        // the draft.
        QCOMPARE(sheet.draft().schedule().scale, 1.5);
        QCOMPARE(sheet.draft().schedule().hourly, QList<qint64>(24, 60));
        // Escape drops the draft.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }
    // The draft had moved to 60 an hour, while the library still holds the 7s.
    QCOMPARE(e.library.schedules(), QList<CustomSchedule>{mine});
    QVERIFY(e.sentSchedules().isEmpty());

    // An airport of another class isn't offered: no selection, the header still names it.
    CustomSchedule odd = fresh(QStringLiteral("KODD"), QStringLiteral("Odd day"));
    // A different id, so the library can hold both schedules.
    odd.id = QStringLiteral("6F1C2A4E-0000-4000-8000-000000000002");
    ScheduleBuilder sheet(*e.session, offered, false, odd);
    QCOMPARE(sheet.airportPicker()->currentIndex(), -1);
    QCOMPARE(sheet.findChild<QLabel *>("airportLine")->text(), QStringLiteral("KODD · Odd · Class E"));
    QStringList entries;
    // The class headings are entries of the picker too, so an entry's index is not its index in
    // offered.
    for (int i = 0; i < sheet.airportPicker()->count(); ++i)
        entries.append(sheet.airportPicker()->itemText(i));
    QCOMPARE(entries, (QStringList{"Class B", "KLAX  Los Angeles", "Class C", "KBUR  Burbank", "Class D", "KVNY  Van Nuys",
                                   "No tower", "KXYZ  Nowhere"}));
    // "Save" of a schedule not in use stores it silently, also online.
    e.session->setEndpoint(EngineEndpoint::online);
    settle();
    QVERIFY2(sheet.draft().canSave(), qPrintable(sheet.draft().schedule().airport));
    // The argument says whether to put the schedule in use as well. With false the library grows
    // to two and the core hears nothing.
    sheet.save(false);
    QCOMPARE(e.library.schedules().size(), 2);
    QVERIFY(e.sentSchedules().isEmpty());
}

// Returns false if either picture could not be saved.
bool TestScheduleEditor::savePictures(const QString &dir)
{
    Editing e;
    CustomSchedule busy = fresh();
    // The hours lie below, at and above the capacity of 40, so both bar colours show.
    busy.hourly = {4, 3, 2, 2, 3, 8, 22, 38, 46, 44, 36, 30, 28, 30, 34, 40, 48, 52, 44, 32, 22, 14, 9, 6};
    busy.scale = 1.5;
    ScheduleBuilder with(*e.session, offered, false, busy);
    with.show();
    settle();
    bool saved = Pictures::save(with, dir, QStringLiteral("schedule-editor.png"));
    // KVNY's answer doesn't decode, which gives the sheet without a real day.
    ScheduleBuilder without(*e.session, offered, false, fresh(QStringLiteral("KVNY"), QStringLiteral("Van Nuys custom")));
    without.show();
    settle();
    // &= doesn't short-circuit, so the second picture is tried even if the first one failed.
    saved &= Pictures::save(without, dir, QStringLiteral("schedule-editor-no-real-day.png"));
    return saved;
}

QF_TEST_MAIN_WITH_PICTURES(TestScheduleEditor)
#include "tst_scheduleeditor.moc"
