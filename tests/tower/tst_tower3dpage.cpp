/*
 * Runs the built page in a web engine behind Tower3DController and checks both directions of the
 * bridge: pushed traffic, selection, hour and camera must show up in the page's own state, and
 * clicks or camera changes made in the page must reach the app. It is one long test whose steps
 * build on each other, since the controller, the page and the list of picks carry over from step
 * to step. What the page holds is read by evaluating scripts, and changes that cross
 * asynchronously are polled for.
 */
#include "engine/SettingsStore.h"
#include "common/TestPaths.h"
#include "tower/Tower3D.h"
#include "tower/Tower3DController.h"

#include "WebPageTestMain.h"

#include <QTemporaryDir>

#include <cmath>

#ifdef QF_WITH_WEBENGINE
#include <QWebEnginePage>

namespace tst_tower3dpage {
#endif

// The page built from tower3d/, offscreen, through its bridge.
class TestTower3DPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followsTheAppAndAnswers();
};

namespace {

#ifdef QF_WITH_WEBENGINE
// Turns the event loop until the script's result has come back, for at most 10 seconds. Scripts
// run for their effect end in 0, so that the result is a plain number.
QVariant eval(QWebEnginePage *page, const QString &js)
{
    QVariant result;
    bool answered = false;
    page->runJavaScript(js, [&](const QVariant &v) {
        result = v;
        answered = true;
    });
    // No answer leaves the result invalid, which the caller's comparison shows.
    (void)QTest::qWaitFor([&] { return answered; }, 10000);
    return result;
}
#endif

} // namespace

void TestTower3DPage::initTestCase()
{
#ifndef QF_WITH_WEBENGINE
    // A skip in initTestCase leaves out the tests of the whole class, so the other one does not
    // pass with its body compiled away.
    QSKIP("built without QtWebEngine");
#endif
    qputenv("QF_RESOURCES_DIR", qfBinDir().toLocal8Bit());
    if (!Tower3D::pageFolder())
        QSKIP("the 3D page was not built (node missing)");
}

void TestTower3DPage::followsTheAppAndAnswers()
{
#ifdef QF_WITH_WEBENGINE
    QTemporaryDir dir;
    // A settings file in a fresh folder, so that no camera stored by an earlier run decides the
    // first view.
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    Tower3DController c(QStringLiteral("KSAN"), store);
    QStringList logs;
    connect(&c, &Tower3DController::pageLogged, this, [&](const QString &line) { logs << line; });
    QList<std::optional<QString>> picks;
    c.onSelect = [&](const std::optional<QString> &cs) { picks << cs; };
    QTRY_VERIFY_WITH_TIMEOUT(c.ready(), 30000);
    QTRY_VERIFY(!logs.isEmpty());
    qInfo() << "page says:" << logs.first(); // whether this machine gives the page WebGL 2
    for (const QString &line : logs)
        QVERIFY2(!line.startsWith(u"error") && !line.startsWith(u"rejection"), qPrintable(line));
    // Opaque through and through: a see-through page is composed over the scope's toolbar,
    // panels and command line instead of under them.
    QCOMPARE(c.page()->backgroundColor().alpha(), 255);
    QCOMPARE(eval(c.page(), QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
             QStringLiteral("rgb(5, 8, 13)"));

    const Tower3D::Field f = *Tower3D::fieldPosition(QStringLiteral("KSAN"));
    AircraftState a;
    a.id = QStringLiteral("a1");
    a.callsign = QStringLiteral("SWA1");
    a.lat = f.lat + 0.01;
    a.lon = f.lon + 0.01;
    a.altFt = 800;
    a.hdgDeg = 270;
    AircraftState far = a;
    far.id = QStringLiteral("a2");
    far.callsign = QStringLiteral("FAR9");
    // One degree of latitude is 60 nautical miles, against 0.6 for SWA1. FAR9 must therefore be
    // missing from the page's traffic although it is pushed.
    far.lat = f.lat + 1;
    c.setView(Tower3D::View::orbit);
    c.push({a, far}, QStringLiteral("SWA1"), 20.5);
    // The page's state is compared only once the push is no longer in flight; earlier it could
    // still be the old one.
    QTRY_VERIFY(!c.inFlight());
    QCOMPARE(eval(c.page(), QStringLiteral("quillfield3D.state.traffic.map(t => t.callsign).join()")).toString(),
             QStringLiteral("SWA1"));
    QCOMPARE(eval(c.page(), QStringLiteral("quillfield3D.state.selected")).toString(), QStringLiteral("SWA1"));
    QCOMPARE(eval(c.page(), QStringLiteral("quillfield3D.state.hour")).toDouble(), 20.5);
    QCOMPARE(eval(c.page(), QStringLiteral("quillfield3D.state.mode")).toString(), QStringLiteral("orbit"));

    // A click on the aircraft, found by the page's own ray, comes back as "selected".
    eval(c.page(), QStringLiteral("quillfield3D.receive({ type: 'select', callsign: null }); 0"));
    const QVariantMap at = eval(c.page(), QStringLiteral("quillfield3D.screenPointOf('SWA1')")).toMap();
    QVERIFY(at.contains(QStringLiteral("x")));
    eval(c.page(), QStringLiteral("document.getElementById('stage').dispatchEvent(new MouseEvent('click', "
                                  "{ clientX: %1, clientY: %2, bubbles: true })); 0")
                       .arg(at.value(QStringLiteral("x")).toDouble())
                       .arg(at.value(QStringLiteral("y")).toDouble()));
    QTRY_COMPARE(picks, QList<std::optional<QString>>{QStringLiteral("SWA1")});

    // A picture of the view for looking at.
    QWidget *view = c.webView();
    view->resize(640, 400);
    view->show();
    // Time for the page to draw at its new size before the grab. Only the saving is checked, not
    // what the picture shows.
    QTest::qWait(1500);
    QVERIFY(view->grab().save((qfBinDir() + QStringLiteral("/tower-3d-page.png"))));
    view->hide();

    // A camera chosen in the page reaches the app.
    eval(c.page(), QStringLiteral("quillfield3D.setMode('ramp'); 0"));
    QTRY_COMPARE(c.view(), Tower3D::View::ramp);
    QCOMPARE(store.stringValue(Tower3DController::kViewKey), QStringLiteral("ramp"));

    // Loaded again, it says "ready" again and is told the camera.
    QSignalSpy loaded(c.page(), &QWebEnginePage::loadFinished);
    c.page()->triggerAction(QWebEnginePage::Reload);
    QVERIFY(loaded.wait(20000));
    QTRY_COMPARE(eval(c.page(), QStringLiteral("quillfield3D.state.mode")).toString(), QStringLiteral("ramp"));
    // This push leaves FAR9 out, and the later steps rely on SWA1 being the page's only traffic.
    c.push({a}, std::nullopt, 20.5);
    QTRY_VERIFY(!c.inFlight());
    QCOMPARE(eval(c.page(), QStringLiteral("quillfield3D.state.traffic.length")).toInt(), 1);

    // The cab, as its tooltip says: a drag looks around, the wheel zooms like binoculars.
    c.setView(Tower3D::View::tower);
    QTRY_COMPARE(eval(c.page(), QStringLiteral("quillfield3D.state.mode")).toString(), QStringLiteral("tower"));
    const auto camera = [&] { return eval(c.page(), QStringLiteral("quillfield3D.camera()")).toMap(); };
    const QVariantMap before = camera();
    const double fov = before.value(QStringLiteral("fovDeg")).toDouble();
    const double h = eval(c.page(), QStringLiteral("window.innerHeight")).toDouble();
    // Drops the earlier SWA1, so that the later check for no picks covers the drag alone.
    picks.clear();
    // Ten moves of 10 pixels to the right at a constant height, followed by the click a browser
    // sends after a release. That click must not select anything.
    eval(c.page(), QStringLiteral(R"JS(
        (function () {
          const stage = document.getElementById('stage');
          const at = (type, x, y) => stage.dispatchEvent(new PointerEvent(type,
              { pointerId: 7, clientX: x, clientY: y, bubbles: true, isPrimary: true }));
          at('pointerdown', 200, 150);
          for (let x = 210; x <= 300; x += 10) at('pointermove', x, 150);
          at('pointerup', 300, 150);
          stage.dispatchEvent(new MouseEvent('click', { clientX: 300, clientY: 150, bubbles: true }));
        })(); 0)JS"));
    const QVariantMap dragged = camera();
    QCOMPARE(dragged.value(QStringLiteral("position")), before.value(QStringLiteral("position")));
    const double turned = dragged.value(QStringLiteral("headingDeg")).toDouble() - before.value(QStringLiteral("headingDeg")).toDouble();
    // The view turns against the drag, by the degrees one pixel covers, fov / h, times 100 pixels.
    // With fov 60 and h 400, for example, turned is -15.
    QVERIFY2(qAbs(turned + 100 * fov / h) < 1e-6, qPrintable(QString::number(turned)));
    const auto wheel = [&](int deltaY, int times) {
        eval(c.page(), QStringLiteral("for (let i = 0; i < %1; i++) document.getElementById('stage').dispatchEvent("
                                      "new WheelEvent('wheel', { deltaY: %2, clientX: 200, clientY: 150, bubbles: true, "
                                      "cancelable: true })); 0")
                           .arg(times)
                           .arg(deltaY));
        return camera().value(QStringLiteral("fovDeg")).toDouble();
    };
    const double narrower = wheel(-120, 1);
    QVERIFY2(narrower < fov, qPrintable(QString::number(narrower)));
    // Far more steps than needed, to run into the limits: the field of view stops at 4 degrees
    // going in and at 60 going out.
    QCOMPARE(wheel(-600, 60), 4.0);
    QCOMPARE(wheel(600, 60), 60.0);
    QVERIFY2(picks.isEmpty(), "a drag is not a pick");

    // One message at a time, at every camera and selection: without WebGL 2 that it has none
    // (nothing drawn can be followed), else the follow camera's want alone.
    const bool webgl = eval(c.page(), QStringLiteral("quillfield3D.webgl")).toBool();
    // Texts of those of the two message elements that are not hidden. An empty list means no
    // message, and two entries mean both show at once.
    const auto shownMessages = [&] {
        return eval(c.page(), QStringLiteral("['note', 'hint'].map(id => document.getElementById(id))"
                                             ".filter(e => !e.hidden).map(e => e.textContent)"))
            .toStringList();
    };
    const QString noWebGL = QStringLiteral("3D needs WebGL 2, which this computer does not offer.");
    for (const Tower3D::View view : Tower3D::allViews()) {
        // These are JavaScript literals pasted into the script as they are, which is why the
        // callsigns carry their own quotes and null does not.
        for (const char *selected : {"null", "'SWA1'", "'FAR9'"}) {
            eval(c.page(), QStringLiteral("quillfield3D.receive({ type: 'select', callsign: %1 }); 0").arg(QLatin1String(selected)));
            c.setView(view);
            QTRY_COMPARE(eval(c.page(), QStringLiteral("quillfield3D.state.mode")).toString(), Tower3D::rawValue(view));
            // With WebGL 2 this stays empty for cameras other than follow, and for follow with
            // SWA1, which is in the page's traffic.
            QStringList want;
            if (!webgl)
                want = {noWebGL};
            else if (view == Tower3D::View::follow && QLatin1String(selected) == u"null")
                want = {QStringLiteral("Click an aircraft to follow it")};
            else if (view == Tower3D::View::follow && QLatin1String(selected) == u"'FAR9'")
                want = {QStringLiteral("FAR9 is too far out to follow yet")};
            QCOMPARE(shownMessages(), want);
        }
    }
    // The rest expects follow hints, which the loop above has just shown to be absent without
    // WebGL 2.
    if (!webgl)
        return;

    // The follow camera with nobody selected says what it needs.
    eval(c.page(), QStringLiteral("quillfield3D.receive({ type: 'select', callsign: null }); 0"));
    c.setView(Tower3D::View::follow);
    QTRY_COMPARE(eval(c.page(), QStringLiteral("document.getElementById('hint').hidden")).toBool(), false);
    QCOMPARE(eval(c.page(), QStringLiteral("document.getElementById('hint').textContent")).toString(),
             QStringLiteral("Click an aircraft to follow it"));
    // Selected on the scope but beyond the page's traffic: said so, not asked for again.
    eval(c.page(), QStringLiteral("quillfield3D.receive({ type: 'select', callsign: 'FAR9' }); 0"));
    QTRY_COMPARE(eval(c.page(), QStringLiteral("document.getElementById('hint').textContent")).toString(),
                 QStringLiteral("FAR9 is too far out to follow yet"));
    // The text of a hidden element can be read as well, so being shown is checked separately.
    QVERIFY(!eval(c.page(), QStringLiteral("document.getElementById('hint').hidden")).toBool());
    // FAR9 is still selected here, so it is the change of camera alone that hides the hint.
    c.setView(Tower3D::View::tower);
    QTRY_COMPARE(eval(c.page(), QStringLiteral("document.getElementById('hint').hidden")).toBool(), true);
#endif
}

} // namespace tst_tower3dpage

QF_WEB_PAGE_TEST_MAIN(tst_tower3dpage::TestTower3DPage)

#include "tst_tower3dpage.moc"
