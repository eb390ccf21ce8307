/*
 * Tests the controller between the app and the 3D tower page. The parts that need no page
 * (starting camera, hour of day, traffic items, range, odd message bodies) are called directly.
 * The others load a small page that posts "ready" and records each message it receives; they wait
 * for ready, clear the record, act, wait until nothing is in flight, and compare the record as
 * JSON lines. initTestCase writes that page and points QF_RESOURCES_DIR at it, so it must run
 * before any controller is made. Without QF_WITH_WEBENGINE the page tests are skipped.
 */
#include "tower/Tower3DController.h"

#include "engine/SettingsStore.h"
#include "tower/Tower3D.h"

#include "WebPageTestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <csignal>
#include <cmath>

#ifdef QF_WITH_WEBENGINE
#include <QWebEnginePage>
#endif

class TestTower3DController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startingCamera_data();
    void startingCamera();
    void hourOfDay_data();
    void hourOfDay();
    void trafficItemKeys();
    void rangeIsFourteenMiles();
    void ignoresBodiesWithoutType_data();
    void ignoresBodiesWithoutType();
    void pageLogIsNeverAFormat();
    void readyThenPushSendsInOrder();
    void hourStepsOfAMinute();
    void selectionFromThePageIsNotSentBack();
    void cameraBothWays();
    void staysOnItsOwnScheme();
    void rendererDeathStopsUntilReopened();

private:
    // Holds the test page for the whole run; the folder is deleted with the test object, after the
    // controllers, which are locals of the tests.
    QTemporaryDir m_dir;
};

namespace {

// A page that keeps what it was sent and says "ready" at once.
const char *const kTestPage = R"HTML(<!doctype html><html><body><script>
window.got = [];
window.quillfield3D = { receive(m) { window.got.push(m); } };
window.webkit.messageHandlers.quillfield3d.postMessage({ type: 'ready' });
</script></body></html>)HTML";

// The radius that turns miles into radians here, 3440.065. The row at 14 - 1e-9 miles leaves
// almost no room for distanceNm to use another one.
constexpr double kEarthNm = 6880.13 / 2;

struct Env
{
    // Declared before the store because the store's path is built from it; on the way out the
    // store goes first, then its folder.
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("settings.json"))};
};

// Only the latitude moves, so the distance is simply the arc along the meridian: 14 miles are 14 /
// 3440.065 radians, about 0.2332 degrees. Stand and runway stay unset, which trafficItemKeys
// relies on.
AircraftState aircraftNorthOf(const QString &callsign, double nm)
{
    const Tower3D::Field f = *Tower3D::fieldPosition(QStringLiteral("KSAN"));
    AircraftState a;
    a.id = callsign.toLower();
    a.callsign = callsign;
    a.type = QStringLiteral("B738");
    a.lat = f.lat + nm / kEarthNm * 180.0 / M_PI;
    a.lon = f.lon;
    a.altFt = 1200;
    a.hdgDeg = 270;
    a.iasKts = 140;
    a.phase = QStringLiteral("approach");
    return a;
}

#ifdef QF_WITH_WEBENGINE
// Runs a script and turns the event loop until the answer arrives, for ten seconds at most. A
// timeout gives an invalid QVariant, which got() turns into an empty list.
QVariant eval(QWebEnginePage *page, const QString &js)
{
    QVariant result;
    bool answered = false;
    page->runJavaScript(js, [&](const QVariant &v) {
        result = v;
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, 10000))
        return {};
    return result;
}

// What the page was sent, as compact JSON lines.
QStringList got(Tower3DController &c)
{
    const QString json = eval(c.page(), QStringLiteral("JSON.stringify(window.got || [])")).toString();
    QStringList lines;
    // QJsonObject keeps its keys sorted, so the lines have them in alphabetical order whatever
    // order they were sent in; the expected strings must be written that way, "mode" before
    // "type".
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        lines << QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return lines;
}

void clearGot(Tower3DController &c)
{
    // The closing 0 gives the script a plain number as its result instead of the new array.
    eval(c.page(), QStringLiteral("window.got = []; 0"));
}

bool waitReady(Tower3DController &c)
{
    return QTest::qWaitFor([&] { return c.ready(); }, 30000);
}
#endif

} // namespace

void TestTower3DController::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir().mkpath(m_dir.filePath(QStringLiteral("tower3d")));
    QFile page(m_dir.filePath(QStringLiteral("tower3d/tower3d.html")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(kTestPage);
    // Closed here so the whole page is on disk before anything loads it.
    page.close();
    qputenv("QF_RESOURCES_DIR", m_dir.path().toUtf8());
    QVERIFY(Tower3D::isAvailable(QStringLiteral("KSAN")));
    // The same page is in place for this field too, so availability depends on the field and not
    // only on the file.
    QVERIFY(!Tower3D::isAvailable(QStringLiteral("KLAS")));
}

void TestTower3DController::startingCamera_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Tower3D::View>("view");
    QTest::newRow("nothing stored") << QVariant() << Tower3D::View::tower;
    QTest::newRow("spotter") << QVariant(QStringLiteral("spotter")) << Tower3D::View::spotter;
    QTest::newRow("no such camera") << QVariant(QStringLiteral("cockpit")) << Tower3D::View::tower;
    QTest::newRow("not a string") << QVariant(3) << Tower3D::View::tower;
}

void TestTower3DController::startingCamera()
{
    QFETCH(QVariant, stored);
    QFETCH(Tower3D::View, view);
    Env env;
    // An invalid value means the key is never written, which is a different case from a stored
    // value of the wrong type.
    if (stored.isValid())
        env.store.setValue(Tower3DController::kViewKey, stored);
    // The camera is checked without a turn of the event loop, so it has to be settled by the
    // constructor.
    Tower3DController c(QStringLiteral("KSAN"), env.store);
    QCOMPARE(c.view(), view);
}

void TestTower3DController::hourOfDay_data()
{
    QTest::addColumn<double>("worldTimeSec");
    QTest::addColumn<qint64>("startMinute"); // -1: no hello
    QTest::addColumn<double>("hour");
    QTest::newRow("no hello") << 5000.0 << qint64(-1) << 12.0;
    QTest::newRow("start of the day") << 0.0 << qint64(13 * 60) << 13.0;
    QTest::newRow("an hour and a half later") << 5400.0 << qint64(13 * 60) << 14.5;
    // 23:30 plus an hour is 24.5, which wraps to 0.5. In the next row three whole days drop out
    // and 60 seconds are left, 1/60 of an hour.
    QTest::newRow("past midnight") << 3600.0 << qint64(23 * 60 + 30) << 0.5;
    QTest::newRow("days later") << 3 * 86400.0 + 60.0 << qint64(0) << 1.0 / 60.0;
    // Two hours before 01:00 is -1, which must wrap up to 23; a bare fmod would keep the minus
    // sign. Likewise -90 minutes is -1.5, giving 22.5.
    QTest::newRow("time before the start") << -7200.0 << qint64(60) << 23.0;
    QTest::newRow("negative start") << 0.0 << qint64(-90) << 22.5;
}

void TestTower3DController::hourOfDay()
{
    QFETCH(double, worldTimeSec);
    QFETCH(qint64, startMinute);
    QFETCH(double, hour);
    // As -1 becomes nullopt, it can't serve as a real start minute in a row; the negative start is
    // tried with -90.
    const double got = Tower3D::hourOfDay(worldTimeSec, startMinute == -1 ? std::nullopt : std::optional(startMinute));
    QVERIFY2(std::abs(got - hour) < 1e-9, qPrintable(QString::number(got)));
    QVERIFY(got >= 0 && got < 24);
}

void TestTower3DController::trafficItemKeys()
{
    AircraftState a = aircraftNorthOf(QStringLiteral("SWA1"), 2);
    QStringList keys = Tower3DController::trafficItem(a).keys();
    keys.sort();
    // Ten keys without stand and runway: an unset one is left out, not sent empty. Setting both
    // below makes twelve.
    QCOMPARE(keys, QStringList({"altFt", "callsign", "hdgDeg", "iasKts", "id", "lat", "lon", "phase", "type", "vsFpm"}));
    a.stand = QStringLiteral("A4");
    a.runway = QStringLiteral("27");
    const QJsonObject item = Tower3DController::trafficItem(a);
    QCOMPARE(item.size(), 12);
    QCOMPARE(item.value(QStringLiteral("stand")).toString(), QStringLiteral("A4"));
    QCOMPARE(item.value(QStringLiteral("runway")).toString(), QStringLiteral("27"));
    // Engine texts stay data, whatever they hold; a number that is none goes as null.
    a.callsign = QStringLiteral("A\"B\\C\nD\u2028E</script>");
    a.altFt = std::nan("");
    const QJsonObject odd = Tower3DController::trafficItem(a);
    // The callsign holds a quote, a backslash, a line feed, U+2028 and a closing script tag, which
    // could end a string or a script early if pasted in raw. The item must carry them unchanged.
    QCOMPARE(odd.value(QStringLiteral("callsign")).toString(), a.callsign);
    // JSON has no NaN. The key stays, holding null, so the item still has twelve.
    QVERIFY(odd.value(QStringLiteral("altFt")).isNull());
    QCOMPARE(odd.size(), 12);
}

void TestTower3DController::rangeIsFourteenMiles()
{
    const Tower3D::Field f = *Tower3D::fieldPosition(QStringLiteral("KSAN"));
    // The near row sits a hair under 14 so that rounding on the way through degrees and back can't
    // push it over the limit.
    for (const auto &[nm, in] : {std::pair{14.0 - 1e-9, true}, std::pair{14.01, false}, std::pair{0.0, true}}) {
        const AircraftState a = aircraftNorthOf(QStringLiteral("X"), nm);
        const double d = Tower3DController::distanceNm(f.lat, f.lon, a.lat, a.lon);
        QCOMPARE(d <= Tower3DController::kRangeNm, in);
    }
}

void TestTower3DController::ignoresBodiesWithoutType_data()
{
    QTest::addColumn<QJsonValue>("body");
    QTest::newRow("not an object") << QJsonValue(QStringLiteral("ready"));
    QTest::newRow("no type") << QJsonValue(QJsonObject{{"callsign", "SWA1"}});
    QTest::newRow("type not a string") << QJsonValue(QJsonObject{{"type", 1}});
    QTest::newRow("array") << QJsonValue(QJsonArray{"ready"});
    QTest::newRow("unknown type") << QJsonValue(QJsonObject{{"type", "explode"}});
    // The last two rows have a known type but no usable camera, so they get past the type check
    // and must be turned down by the camera's own.
    QTest::newRow("unknown camera") << QJsonValue(QJsonObject{{"type", "view"}, {"mode", "cockpit"}});
    QTest::newRow("camera not a string") << QJsonValue(QJsonObject{{"type", "view"}, {"mode", 2}});
}

void TestTower3DController::ignoresBodiesWithoutType()
{
    QFETCH(QJsonValue, body);
    Env env;
    Tower3DController c(QStringLiteral("KSAN"), env.store);
    int picks = 0;
    c.onSelect = [&](const std::optional<QString> &) { ++picks; };
    QSignalSpy views(&c, &Tower3DController::viewChanged);
    // Handed over directly, with no turn of the event loop before the checks, so the loaded page's
    // own "ready" can't arrive and blur the result.
    c.receive(body);
    QVERIFY(!c.ready());
    QCOMPARE(picks, 0);
    QCOMPARE(views.count(), 0);
    QVERIFY(!env.store.contains(Tower3DController::kViewKey));
}

void TestTower3DController::pageLogIsNeverAFormat()
{
    Env env;
    Tower3DController c(QStringLiteral("KSAN"), env.store);
    QSignalSpy logged(&c, &Tower3DController::pageLogged);
    const QString text = QStringLiteral("%s%n%d %1 {}");
    // The text is full of printf and QString::arg placeholders and must come out letter for
    // letter. QtTest fails the test if this message never appears.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[tower3d\\] %s%n%d %1 \\{\\}$")));
    c.receive(QJsonObject{{"type", "log"}, {"text", text}});
    // A text that isn't a string is still logged, as an empty one.
    c.receive(QJsonObject{{"type", "log"}, {"text", 12}});
    QCOMPARE(logged.count(), 2);
    QCOMPARE(logged.at(0).first().toString(), text);
    QCOMPARE(logged.at(1).first().toString(), QString());
}

void TestTower3DController::readyThenPushSendsInOrder()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#else
    Env env;
    Tower3DController c(QStringLiteral("KSAN"), env.store);
    // Before "ready" nothing goes out.
    c.push({aircraftNorthOf(QStringLiteral("SWA1"), 3)}, std::nullopt, 13);
    // The early push is dropped rather than queued: once the page is ready, its record holds the
    // camera and no traffic.
    QVERIFY(!c.inFlight());
    QVERIFY(waitReady(c));
    QTRY_COMPARE(got(c), QStringList{R"({"mode":"tower","type":"view"})"});
    clearGot(c);

    const QList<AircraftState> traffic{aircraftNorthOf(QStringLiteral("SWA1"), 14 - 1e-9),
                                       aircraftNorthOf(QStringLiteral("SWA2"), 14.01)};
    c.push(traffic, std::nullopt, 13);
    // Set before push returns and cleared only after the page has answered, which makes it the
    // signal to wait for before reading the record.
    QVERIFY(c.inFlight());
    c.push(traffic, QStringLiteral("SWA1"), 15); // still evaluating the traffic: nothing at all
    QTRY_VERIFY(!c.inFlight());
    const QStringList lines = got(c);
    // Three lines from two pushes. Had the second one gone out, now or later, SWA1 would be
    // selected or the hour would be 15.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("{\"items\":[{")));
    QVERIFY(lines[0].contains(QStringLiteral("\"callsign\":\"SWA1\"")));
    QVERIFY(!lines[0].contains(QStringLiteral("SWA2")));
    // The first push sends the selection even when there is none, as a null callsign.
    QCOMPARE(lines[1], QStringLiteral(R"({"callsign":null,"type":"select"})"));
    QCOMPARE(lines[2], QStringLiteral(R"({"hour":13,"type":"hour"})"));

    // Nobody near: an empty list; the same selection and hour are not sent again.
    clearGot(c);
    // At 40 miles the aircraft is filtered out, but the empty list still goes, so that aircraft
    // shown earlier can disappear.
    c.push({aircraftNorthOf(QStringLiteral("SWA3"), 40)}, std::nullopt, 13);
    QTRY_VERIFY(!c.inFlight());
    QCOMPARE(got(c), QStringList{R"({"items":[],"type":"traffic"})"});
#endif
}

void TestTower3DController::hourStepsOfAMinute()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#else
    Env env;
    Tower3DController c(QStringLiteral("KSAN"), env.store);
    QVERIFY(waitReady(c));
    QStringList hours;
    // A minute is about 0.0167 hours. 13.016 falls short of that after 13, 13.02 gets past it, and
    // 13.03 is only 0.01 beyond the hour last sent. Measured from the previous push instead, 13.02
    // would be a step of 0.004 and never go out.
    for (double hour : {13.0, 13.016, 13.02, 13.03}) {
        clearGot(c);
        c.push({}, std::nullopt, hour);
        QTRY_VERIFY(!c.inFlight());
        // Each push also sends traffic, and the first one a selection, so the hour lines are
        // picked out.
        for (const QString &line : got(c)) {
            if (line.contains(QStringLiteral("\"type\":\"hour\"")))
                hours << line;
        }
    }
    QCOMPARE(hours, QStringList({R"({"hour":13,"type":"hour"})", R"({"hour":13.02,"type":"hour"})"}));
#endif
}

void TestTower3DController::selectionFromThePageIsNotSentBack()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#else
    Env env;
    Tower3DController c(QStringLiteral("KSAN"), env.store);
    QList<std::optional<QString>> picks;
    c.onSelect = [&](const std::optional<QString> &cs) { picks << cs; };
    QVERIFY(waitReady(c));
    // Gets the first selection and hour out of the way, so that any select line recorded later
    // would be an echo.
    c.push({}, std::nullopt, 12);
    QTRY_VERIFY(!c.inFlight());
    eval(c.page(), QStringLiteral("window.webkit.messageHandlers.quillfield3d.postMessage({ type: 'selected', callsign: 'SWA1' }); 0"));
    QTRY_COMPARE(picks, QList<std::optional<QString>>{QStringLiteral("SWA1")});
    clearGot(c);
    c.push({}, QStringLiteral("SWA1"), 12);
    QTRY_VERIFY(!c.inFlight());
    // The app now reports the page's own pick back as its selection; the controller already counts
    // it as known and sends the traffic alone.
    QCOMPARE(got(c), QStringList{R"({"items":[],"type":"traffic"})"});
    // A pick of nothing clears, and is not echoed either.
    eval(c.page(), QStringLiteral("window.webkit.messageHandlers.quillfield3d.postMessage({ type: 'selected', callsign: 7 }); 0"));
    // A callsign that isn't a string counts as picking nothing, so onSelect is called with
    // nullopt.
    QTRY_COMPARE(picks.size(), 2);
    QCOMPARE(picks.last(), std::nullopt);
#endif
}

void TestTower3DController::cameraBothWays()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#else
    Env env;
    Tower3DController c(QStringLiteral("KSAN"), env.store);
    QSignalSpy views(&c, &Tower3DController::viewChanged);
    c.setView(Tower3D::View::ramp); // before "ready": stored only
    QCOMPARE(env.store.stringValue(Tower3DController::kViewKey), QStringLiteral("ramp"));
    QVERIFY(waitReady(c));
    // One camera message, with the latest choice: the page isn't told "tower" first and "ramp"
    // after.
    QTRY_COMPARE(got(c), QStringList{R"({"mode":"ramp","type":"view"})"});
    clearGot(c);
    c.setView(Tower3D::View::follow);
    QTRY_COMPARE(got(c), QStringList{R"({"mode":"follow","type":"view"})"});
    // One signal for each setView; announcing the camera to the page on "ready" adds none.
    QCOMPARE(views.count(), 2);

    clearGot(c);
    eval(c.page(), QStringLiteral("window.webkit.messageHandlers.quillfield3d.postMessage({ type: 'view', mode: 'orbit' }); 0"));
    QTRY_COMPARE(c.view(), Tower3D::View::orbit);
    QCOMPARE(env.store.stringValue(Tower3DController::kViewKey), QStringLiteral("orbit"));
    // A fixed wait, because the point is that nothing arrives: QTRY_COMPARE would be satisfied by
    // the empty record at once.
    QTest::qWait(200);
    QCOMPARE(got(c), QStringList()); // nothing goes back to the page
#endif
}

void TestTower3DController::staysOnItsOwnScheme()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#else
    Env env;
    Tower3DController c(QStringLiteral("KSAN"), env.store);
    QVERIFY(waitReady(c));
    eval(c.page(), QStringLiteral("location.href = 'http://127.0.0.1:9/elsewhere'; 0"));
    // Time for the navigation to take hold if it were let through; the page must still be at its
    // own scheme afterwards.
    QTest::qWait(500);
    QCOMPARE(c.page()->url().scheme(), QStringLiteral("qf3d"));
#endif
}

void TestTower3DController::rendererDeathStopsUntilReopened()
{
#ifndef QF_WITH_WEBENGINE
    QSKIP("built without QtWebEngine");
#else
    Env env;
    Tower3DController c(QStringLiteral("KSAN"), env.store);
    QVERIFY(waitReady(c));
    // The pid is 0 until a renderer is running, and kill with pid 0 signals the whole process
    // group, this test included.
    QTRY_VERIFY(c.page()->renderProcessPid() > 0);
    QWebEnginePage *first = c.page();
    QSignalSpy stopped(&c, &Tower3DController::stoppedChanged);
    ::kill(pid_t(first->renderProcessPid()), SIGKILL);
    // Not loaded again by itself: a renderer that cannot start would fail over and over.
    QTRY_VERIFY_WITH_TIMEOUT(c.stopped(), 20000);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!c.page());
    c.push({}, std::nullopt, 12);
    // With no page there is nothing to evaluate, so the push must not mark itself in flight; no
    // answer would ever clear it.
    QVERIFY(!c.inFlight());
    c.setView(Tower3D::View::orbit); // stored, sent nowhere
    QCOMPARE(env.store.stringValue(Tower3DController::kViewKey), QStringLiteral("orbit"));

    // Opened again: a fresh page says "ready", is told the camera, and pushes flow once more.
    c.reopen();
    QVERIFY(!c.stopped());
    // stoppedChanged fires on the way back too: once for the death, once for the reopening.
    QCOMPARE(stopped.count(), 2);
    QVERIFY(c.page() && c.page() != first);
    // The fresh page gets the camera chosen while there was none, and nothing of the push made in
    // that time.
    QTRY_COMPARE_WITH_TIMEOUT(got(c), QStringList{R"({"mode":"orbit","type":"view"})"}, 20000);
    c.push({}, std::nullopt, 12);
    QTRY_VERIFY(!c.inFlight());
    c.reopen(); // while running: nothing
    QCOMPARE(stopped.count(), 2);
#endif
}

// QTEST_MAIN won't do here: it would create the application object without registering the page's
// scheme first, which Qt WebEngine requires.
QF_WEB_PAGE_TEST_MAIN(TestTower3DController)

#include "tst_tower3dcontroller.moc"
