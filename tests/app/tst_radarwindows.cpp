// The extra radar windows and the state they share with the scope: change-only notification,
// on-screen flags, the ground window's fit, zoom, pan and tap selection, its title, the strips
// window's collapse and the final-approach window's summary line.
#include "engine/SeatFixture.h"
#include "common/TestPaths.h"
#include "engine/SessionRoadKit.h"

#include "app/FinalRadarWindow.h"
#include "app/GroundRadarWindow.h"
#include "app/QuillfieldApp.h"
#include "theme/ScopeTheme.h"
#include "app/StripsWindow.h"
#include "tower/TowerInsetPanel.h"
#include "theme/Theme.h"
#include "protocol/ClientMessage.h"
#include "protocol/MapGeometry.h"
#include "radar/SurfaceFrame.h"
#include "radar/SurfacePalette.h"
#include "radar/ScopeShared.h"
#include "radar/ScrollWheelZoom.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

namespace {

// A session holding the ground seat of KSAN (or `mine`), with the map and a fake core that
// lays out KSAN and KLAX.
struct Ground
{
    // The member order matters: session is built from env, so env must come first. Members are
    // destroyed in reverse, so the session goes before the environment it was made from.
    SessionEnv env;
    std::unique_ptr<EngineSession> session = env.makeSession();
    ScopeShared shared;

    // Takes the seat and gives the session an empty map, but loads no layout. A test picks the
    // moment for that with loadLayout(), which lets it open a window before or after the layout
    // exists.
    explicit Ground(const QString &mine = QStringLiteral("GND"))
    {
        seat::take(*session, mine);
        session->setMap(std::make_shared<const MapGeometry>());
        // The answer depends on the airfield asked for, so a seat moved from KSAN to KLAX gets a
        // layout with another centre. Any other ICAO gets no answer.
        env.core.answer(CoreCall::surfaceMap, [](const CoreArgs &args) -> CoreAnswer {
            const QString icao = FakeCoreRuntime::text(args, 0);
            if (icao == "KSAN")
                return seat::surfaceLayoutJson(icao, 32.73, -117.19);
            if (icao == "KLAX")
                return seat::surfaceLayoutJson(icao, 33.94, -118.41);
            return std::nullopt;
        });
    }
    void loadLayout()
    {
        // The refresh asks the core for the layout, and settle() lets the answer come in. Tests
        // read surface() straight after this, so both steps belong together.
        session->refreshSurface();
        settle();
    }
    void moveSeatTo(const QString &icao)
    {
        // Works on a fresh copy of the fixture catalog and replaces the fields of the GND sector,
        // then sets it whole. The reload must follow, since it is what brings in the layout of the
        // new field.
        Catalog c = seat::catalog();
        c.sectors[QStringLiteral("GND")].fields = {icao};
        session->setCatalog(c);
        loadLayout();
    }
    // The fit the window should make of the loaded layout at `size`: the bounds inside the
    // window less the room the runway designators take around them.
    std::pair<double, QPointF> expectedFit(QSizeF size) const
    {
        // Needs a loaded layout: surface() is dereferenced without a check, so call loadLayout()
        // first.
        const QRectF b = session->surface()->bounds;
        const double reach = SurfaceFrame::designatorReach(*session->surface());
        const double w = size.width() - 2 * reach, h = size.height() - 2 * reach;
        // The tighter of the two directions sets the scale, and 5% is left free. With a reach of
        // 20, a 600 by 400 window leaves 560 by 360; bounds of 2 by 1 give min(280, 360) = 280, so
        // the scale is 266.
        return {0.95 * std::min(w / b.width(), h / b.height()), b.center()};
    }
};

// Compares the window's camera with the fit worked out separately in expectedFit(). A failed
// QVERIFY returns only from this helper: the test is marked as failed, but its remaining lines
// still run.
void compareFit(const GroundRadarWindow &w, const Ground &g, QSizeF size)
{
    const auto [scale, center] = g.expectedFit(size);
    QVERIFY2(std::abs(w.camera().scale - scale) < 1e-9, qPrintable(QString::number(w.camera().scale)));
    QVERIFY(std::abs(w.camera().center.x() - center.x()) < 1e-9);
    QVERIFY(std::abs(w.camera().center.y() - center.y()) < 1e-9);
    // A fit also raises the zoom cap from the 80 of a new window. Checking it here shows that the
    // camera was really fitted and did not just happen to have the right scale.
    QCOMPARE(w.camera().maxScale, GroundRadarWindow::fittedMaxScale);
}

// Draws the window's frame into an image and hands back its hits.
QImage frameOf(GroundRadarWindow &w, QSize size = {600, 400})
{
    // Paints straight into an image of the given size, so the window need not be shown and the
    // result doesn't depend on the screen's pixel ratio.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Red shows through wherever the frame paints nothing, so a test that checks for a background
    // colour also proves that the pixel was painted.
    image.fill(Qt::red);
    QPainter p(&image);
    // Drawing also refreshes hits(), which the tests read afterwards. A test that looks at the
    // hits without a frame drawn first would see old ones or none.
    w.drawFrame(p, size, w.session().wallNow());
    return image;
}

} // namespace

// Tests make their own session, shared state and windows, so they don't depend on the order they
// run in. The exception is appOpensTheWindows, where the app works on the process-wide
// ScopeShared::shared(). A slot ending in _data supplies the rows for the slot of the same name,
// which runs once per row.
class TestRadarWindows : public QObject
{
    Q_OBJECT

private slots:
    void sharedNotifiesOnlyOnChange();
    void onScreenFlagsFollowTheWindows();
    void groundWindowWithoutLayoutSaysWhy();
    void groundWindowFitsWhenTheLayoutArrives();
    void groundFitShowsTheRunwayDesignators();
    void resizeNeverRefitsOnceFitted();
    void failedFitRetriesAtTheNextSize();
    void anotherAirfieldRefits();
    void zoomLimits_data();
    void zoomLimits();
    void zoomKeepsThePointUnderThePointer();
    void panMovesAgainstTheDrag();
    void tapSelection_data();
    void tapSelection();
    void tapSelectsWhatTheFrameDrew();
    void tapAndDragWithTheMouse();
    void scrollFactors_data();
    void scrollFactors();
    void timerRunsOnlyWhileShown();
    void groundTitle_data();
    void groundTitle();
    void stripsCollapseOrEscapeClosesTheWindow();
    void finalRadarSummaryLine();
    void appOpensTheWindows();
    void groundWindowOverTheStandInAtLax();
};

void TestRadarWindows::sharedNotifiesOnlyOnChange()
{
    ScopeShared shared;
    QSignalSpy selection(&shared, &ScopeShared::selectedIdChanged);
    // Nothing is selected at the start, so setting none again is no change and must stay silent.
    shared.setSelectedId(std::nullopt);
    QCOMPARE(selection.count(), 0);
    shared.setSelectedId(QStringLiteral("a1"));
    shared.setSelectedId(QStringLiteral("a1"));
    QCOMPARE(selection.count(), 1);
    shared.setSelectedId(QStringLiteral("b2"));
    shared.setSelectedId(QString()); // an empty id is a selection, not none
    shared.setSelectedId(std::nullopt);
    shared.setSelectedId(std::nullopt);
    // The four changes are none to a1, a1 to b2, b2 to the empty id, and the empty id to none. The
    // repeated a1 and the repeated none add nothing.
    QCOMPARE(selection.count(), 4);

    QSignalSpy strips(&shared, &ScopeShared::stripsChanged);
    QSignalSpy ground(&shared, &ScopeShared::groundRadarChanged);
    QSignalSpy final(&shared, &ScopeShared::finalRadarChanged);
    shared.setStrips(false);
    shared.setGroundRadar(true);
    shared.setGroundRadar(true);
    // The general setter reaches the same flag as the named one, so it fires the final radar's own
    // signal.
    shared.setOnScreen(ScopeShared::finalRadarId, true);
    // An id that belongs to none of the three windows is ignored: no signal fires, and onScreen()
    // goes on answering false for it.
    shared.setOnScreen(QStringLiteral("settings"), true);
    QCOMPARE(strips.count(), 0);
    QCOMPARE(ground.count(), 1);
    QCOMPARE(final.count(), 1);
    QVERIFY(shared.onScreen(ScopeShared::groundRadarId) && shared.finalRadar() && !shared.strips());
    QVERIFY(!shared.onScreen(QStringLiteral("settings")));
    // Repeated calls hand back the same object, which is what lets separate windows agree on one
    // selection.
    QCOMPARE(&ScopeShared::shared(), &ScopeShared::shared());
}

void TestRadarWindows::onScreenFlagsFollowTheWindows()
{
    Ground g;
    // The windows are on the heap so that one can be destroyed while still on screen, which is one
    // of the ways a flag has to be cleared.
    auto *strips = new StripsWindow(*g.session, g.shared);
    auto *ground = new GroundRadarWindow(*g.session, g.shared);
    auto *final = new FinalRadarWindow(*g.session, g.shared);
    // Building a window doesn't raise its flag; only showing it does.
    QVERIFY(!g.shared.strips() && !g.shared.groundRadar() && !g.shared.finalRadar());
    strips->show();
    ground->show();
    final->show();
    QVERIFY(g.shared.strips() && g.shared.groundRadar() && g.shared.finalRadar());
    ground->hide();
    QVERIFY(!g.shared.groundRadar());
    delete strips; // closed by destruction while on screen
    QVERIFY(!g.shared.strips());
    final->close();
    QVERIFY(!g.shared.finalRadar());
    // Both windows hold references to the session and the shared state in g, so they must go
    // before g does.
    delete ground;
    delete final;
}

void TestRadarWindows::groundWindowWithoutLayoutSaysWhy()
{
    Ground g;
    GroundRadarWindow w(*g.session, g.shared);
    w.resize(600, 400);
    w.show();
    // An empty framedFor() means that no fit has been made yet. The camera below is the starting
    // one: centre at the origin, scale 4, zoom cap 80.
    QCOMPARE(w.framedFor(), QString());
    QCOMPARE(w.camera(), (ScopeCamera{{0, 0}, 4, 80}));
    const QImage image = frameOf(w);
    QCOMPARE(image.pixelColor(0, 0), ScopeTheme::background);
    QCOMPARE(image.pixelColor(599, 399), ScopeTheme::background);
    // Not a bare dark box: a line in the middle says what the window is waiting for.
    int written = 0;
    // Counts the pixels that differ from the background in the middle 100 rows. A blank window
    // gives 0, while a line of text gives well over the 200 asked for.
    for (int y = 150; y < 250; ++y)
        for (int x = 0; x < 600; ++x)
            written += image.pixelColor(x, y) != ScopeTheme::background;
    QVERIFY2(written > 200, qPrintable(QString::number(written)));
    QVERIFY(w.hits().hits.isEmpty());
}

void TestRadarWindows::groundWindowFitsWhenTheLayoutArrives()
{
    Ground g;
    GroundRadarWindow w(*g.session, g.shared);
    w.resize(600, 400);
    w.show();
    // The window is already on screen at its final size, so no resize or show event follows. The
    // arrival of the layout alone has to set off the fit.
    g.loadLayout();
    QCOMPARE(w.framedFor(), QStringLiteral("KSAN"));
    compareFit(w, g, w.size());
    // The ground picture now: its background, not the window's ink.
    QCOMPARE(frameOf(w).pixelColor(2, 2), QColor(10, 16, 21));

    // A window opened once the layout is there fits on appearing.
    GroundRadarWindow later(*g.session, g.shared);
    // Another size than the first window's, so the expected scale is worked out afresh for this
    // one.
    later.resize(900, 500);
    later.show();
    QCOMPARE(later.framedFor(), QStringLiteral("KSAN"));
    compareFit(later, g, later.size());
}

void TestRadarWindows::groundFitShowsTheRunwayDesignators()
{
    // A runway from corner to corner of the layout: its designators are drawn beyond its ends,
    // and the fit leaves them whole inside the window.
    Ground g;
    // Replaces the answer that Ground installed, and gives this layout whatever airfield is asked
    // for.
    g.env.core.answer(CoreCall::surfaceMap, [](const CoreArgs &) -> CoreAnswer {
        return QStringLiteral(
            R"({"icao":"KSAN","center":[32.73,-117.19],"aprons":[],"hangars":[],"terminals":[],)"
            R"("taxiways":[[32.73,-117.19,32.75,-117.16]],"taxilanes":[],"standLines":[],)"
            R"("runways":[{"ref":"06R/24L","ends":["06R","24L"],"a":[32.73,-117.19],"b":[32.75,-117.16],"widthFt":150}],)"
            R"("holdBars":[],"spots":[],"stands":[],"labels":[]})");
    });
    GroundRadarWindow w(*g.session, g.shared);
    w.resize(900, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    g.loadLayout();
    compareFit(w, g, w.size());
    // The label centres below lie 16 pt beyond the runway ends, and half the text comes on top of
    // that. A reach of 16 or less would cut the designators off.
    QVERIFY(SurfaceFrame::designatorReach(*g.session->surface()) > 16);

    const ScopeCamera &c = w.camera();
    // Turns a plane point into window coordinates. The plane's y grows upwards and the window's
    // downwards, hence the minus. In a 900 by 600 window at scale 100, a point one unit above the
    // centre lands at (450, 200).
    const auto view = [&](QPointF p) {
        return QPointF(w.width() / 2.0 + (p.x() - c.center.x()) * c.scale, w.height() / 2.0 - (p.y() - c.center.y()) * c.scale);
    };
    const QFontMetricsF m(Theme::mono(12, QFont::DemiBold));
    for (const SurfaceGeometry::Runway &r : g.session->surface()->runways) {
        const QPointF a = view(r.a), b = view(r.b);
        // The unit vector along the runway on screen, from a to b. It needs two distinct ends, or
        // the length would be zero.
        const QPointF u = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
        // The first designator sits before a and the second beyond b, in line with the runway. For
        // a level runway from x = 100 to x = 800 the centres are at 84 and 816.
        const std::pair<QString, QPointF> labels[] = {{r.ends.at(0), a - 16 * u}, {r.ends.at(1), b + 16 * u}};
        for (const auto &[text, centre] : labels) {
            const QSizeF size(m.horizontalAdvance(text), m.ascent() + m.descent());
            const QRectF box(centre - QPointF(size.width() / 2, size.height() / 2), size);
            // The whole text box has to fit, not just its centre; the failure message names the
            // designator that sticks out.
            QVERIFY2(QRectF(w.rect()).contains(box), qPrintable(text));
        }
    }
    QVERIFY(w.grab().save((qfBinDir() + QStringLiteral("/app-ground-radar-fit.png"))));
}

void TestRadarWindows::resizeNeverRefitsOnceFitted()
{
    Ground g;
    g.loadLayout();
    GroundRadarWindow w(*g.session, g.shared);
    w.resize(600, 400);
    w.show();
    compareFit(w, g, QSizeF(600, 400));
    // A copy of the camera, taken before the resize, so that later changes in the window can't
    // alter what it is compared with.
    const ScopeCamera fitted = w.camera();
    w.resize(1200, 900);
    QCOMPARE(w.camera(), fitted);
    // A layout frame for the same field (the same ICAO) leaves the camera alone too.
    g.session->setWorldTimeSec(5);
    g.loadLayout();
    QCOMPARE(w.camera(), fitted);
}

void TestRadarWindows::failedFitRetriesAtTheNextSize()
{
    Ground g;
    g.loadLayout();
    GroundRadarWindow w(*g.session, g.shared);
    // A width of zero leaves no room for a fit. The window must then stay unfitted, with no
    // airfield recorded and the cap still 80, or the next size would not try again.
    w.frameSurface(QSizeF(0, 300));
    QCOMPARE(w.framedFor(), QString());
    QCOMPARE(w.camera().maxScale, 80.0);
    // The event is sent by hand to a window that isn't shown, and sending it doesn't change the
    // widget's own size. The fit expected at 700 by 500 therefore has to come from the size in the
    // event.
    QResizeEvent resized(QSize(700, 500), QSize(0, 300));
    QApplication::sendEvent(&w, &resized);
    QCOMPARE(w.framedFor(), QStringLiteral("KSAN"));
    compareFit(w, g, QSizeF(700, 500));
}

void TestRadarWindows::anotherAirfieldRefits()
{
    Ground g;
    g.loadLayout();
    GroundRadarWindow w(*g.session, g.shared);
    w.resize(600, 400);
    w.show();
    // Moves the camera off its fit first. A new airfield must throw away the player's zoom along
    // with the old fit.
    w.zoom(3, QPointF(100, 100), w.size());
    g.moveSeatTo(QStringLiteral("KLAX"));
    QCOMPARE(g.session->surface()->icao, QStringLiteral("KLAX"));
    QCOMPARE(w.framedFor(), QStringLiteral("KLAX"));
    compareFit(w, g, w.size());
}

void TestRadarWindows::zoomLimits_data()
{
    // Unfitted rows start from scale 4: a factor of 1000 would give 4000 and stops at 80, 0.001
    // would give 0.004 and stops at 0.6, and 2 gives a plain 8. The fitted rows use factors so
    // large or small that they overshoot the limits from the fitted scale.
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("scale");
    QTest::newRow("in, before a fit: 80") << false << 1000.0 << 80.0;
    QTest::newRow("out, before a fit: 0.6") << false << 0.001 << 0.6;
    QTest::newRow("within") << false << 2.0 << 8.0;
    QTest::newRow("in, after a fit: 9000") << true << 1e9 << 9000.0;
    QTest::newRow("out, after a fit: 0.6") << true << 1e-9 << 0.6;
}

void TestRadarWindows::zoomLimits()
{
    QFETCH(bool, fitted);
    QFETCH(double, factor);
    QFETCH(double, scale);
    Ground g;
    GroundRadarWindow w(*g.session, g.shared);
    if (fitted) {
        g.loadLayout();
        // Fits by a direct call, so the window needs no showing and the size is exactly the one
        // passed to zoom().
        w.frameSurface(QSizeF(600, 400));
    }
    w.zoom(factor, QPointF(300, 200), QSizeF(600, 400));
    QCOMPARE(w.camera().scale, scale);
}

void TestRadarWindows::zoomKeepsThePointUnderThePointer()
{
    Ground g;
    GroundRadarWindow w(*g.session, g.shared);
    const QSizeF size(600, 400);
    const QPointF pointer(120, 330);
    const QPointF before = w.camera().toPlane(pointer, size);
    // Three wheel notches, a factor of about 1.27, with the pointer well away from the middle.
    // Zooming about the window's centre would move the plane point under it.
    w.zoom(std::exp(0.08 * 3), pointer, size);
    const QPointF after = w.camera().toPlane(pointer, size);
    QVERIFY(std::abs(before.x() - after.x()) < 1e-12 && std::abs(before.y() - after.y()) < 1e-12);
    // Without this the test would also pass if zoom() did nothing, since an unmoved camera keeps
    // every point in place.
    QVERIFY(w.camera().scale > 4);
}

void TestRadarWindows::panMovesAgainstTheDrag()
{
    Ground g;
    GroundRadarWindow w(*g.session, g.shared);
    // Scale 4: 8 pt right and 4 pt down, then 4 pt more to the right.
    w.pan(QPointF(8, 4));
    // Dragging right moves the centre left by 8 / 4 = 2. Dragging down moves it up by 4 / 4 = 1,
    // because the plane's y grows upwards.
    QCOMPARE(w.camera().center, QPointF(-2, 1));
    // pan() takes the whole offset since the drag began, not the last step. It subtracts
    // dragLast(), so (12, 4) after (8, 4) is a step of (4, 0) and moves the centre by one more
    // unit.
    w.pan(QPointF(12, 4));
    QCOMPARE(w.camera().center, QPointF(-3, 1));
    QCOMPARE(w.dragLast(), QPointF(12, 4));
    // Ending the drag clears the remembered offset. If it stayed at (12, 4), the next pan of (4,
    // 0) would count as a step of (-8, -4) and take the centre to (-1, 0) instead of (-4, 1).
    w.endDrag();
    QCOMPARE(w.dragLast(), QPointF());
    w.pan(QPointF(4, 0));
    QCOMPARE(w.camera().center, QPointF(-4, 1));
}

void TestRadarWindows::tapSelection_data()
{
    // The hits of a frame: "A" at (100, 100), "B" at (130, 100), "C" at (100, 100).
    QTest::addColumn<QPointF>("tap");
    QTest::addColumn<QString>("selected"); // empty: none
    QTest::newRow("21.9 pt away") << QPointF(100, 121.9) << "A";
    // The distance must be below the radius, not equal to it: 21.9 selects and 22 doesn't.
    QTest::newRow("22 pt away: nothing") << QPointF(100, 122) << "";
    // This tap is 20 from A and 10 from B, both within reach, so distance decides and not drawing
    // order.
    QTest::newRow("the nearer one") << QPointF(120, 100) << "B";
    // At 15 from both A and B the earlier hit wins. A later hit must be strictly nearer to replace
    // it.
    QTest::newRow("equal distance: drawn first") << QPointF(115, 100) << "A";
    QTest::newRow("same point as a later hit: drawn first") << QPointF(100, 100) << "A";
    QTest::newRow("empty ground") << QPointF(400, 300) << "";
}

void TestRadarWindows::tapSelection()
{
    QFETCH(QPointF, tap);
    QFETCH(QString, selected);
    HitBox box;
    box.hits = {{"A", {100, 100}}, {"B", {130, 100}}, {"C", {100, 100}}};
    QCOMPARE(box.hitTest(tap, GroundRadarWindow::tapRadius),
             selected.isEmpty() ? std::nullopt : std::optional<QString>(selected));
}

void TestRadarWindows::tapSelectsWhatTheFrameDrew()
{
    Ground g;
    g.loadLayout();
    GroundRadarWindow w(*g.session, g.shared);
    w.resize(600, 400);
    w.show();
    const QSizeF size(600, 400);
    // Aircraft placed on screen by their own positions.
    const auto place = [&](const QString &id, QPointF view) {
        AircraftState a = aircraftNamed(id);
        // Goes from a window point back to the plane with the current camera. The layout must
        // therefore be loaded and the window fitted before aircraft are placed, or a later fit
        // would move them elsewhere on screen.
        const QPointF nm = w.camera().toPlane(view, size);
        const NMProjection proj = g.session->map()->projection;
        // Turns nautical miles from the map's origin into degrees. One degree of latitude is 60
        // nm, so 30 nm north adds 0.5; a degree of longitude is shorter by the cosine of the
        // latitude.
        a.lat = proj.lat0 + nm.y() / 60.0;
        a.lon = proj.lon0 + nm.x() / (60.0 * proj.cosLat0);
        return a;
    };
    g.session->setAircraft({place("A", {100, 100}), place("B", {300, 100}), place("NOFRAME", {200, 200})});
    // The frame names only A and B. NOFRAME is known to the session but has no entry here, so it
    // must yield no hit.
    g.env.core.answer(CoreCall::surfaceFrame, QString::fromUtf8(
        R"({"runways":{},"summary":"","traffic":[)"
        R"({"callsign":"A","lines":[],"arrival":false,"readyPush":false,"parked":false,"onSurface":true},)"
        R"({"callsign":"B","lines":[],"arrival":false,"readyPush":false,"parked":false,"onSurface":true}],"selectedPath":[]})"));
    g.session->setWorldTimeSec(3);
    g.loadLayout();
    // select() searches the hits of the last drawn frame, so a frame has to be drawn after the
    // aircraft and their entries are in place.
    frameOf(w, size.toSize());
    QCOMPARE(w.hits().hits.size(), 2);
    QVERIFY(std::abs(w.hits().hits[1].at.x() - 300) < 1e-6);

    QSignalSpy changed(&g.shared, &ScopeShared::selectedIdChanged);
    // About 11 pt from B at (300, 100), so within the tap radius, and far from A.
    w.select(QPointF(295, 110));
    QCOMPARE(g.shared.selectedId(), std::optional<QString>("B"));
    w.select(QPointF(301, 99));
    QCOMPARE(changed.count(), 1); // the same aircraft again notifies nobody
    // An aircraft without a ground-frame entry is not drawn, so a tap there clears.
    w.select(QPointF(200, 200));
    QCOMPARE(g.shared.selectedId(), std::nullopt);
}

void TestRadarWindows::tapAndDragWithTheMouse()
{
    Ground g;
    GroundRadarWindow w(*g.session, g.shared);
    w.resize(600, 400);
    w.show();
    g.shared.setSelectedId(QStringLiteral("X"));
    // A click on empty ground clears the selection.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(300, 200));
    QCOMPARE(g.shared.selectedId(), std::nullopt);

    // A drag of 5 pt is still a tap; past 6 pt it pans and selects nothing.
    g.shared.setSelectedId(QStringLiteral("X"));
    const QPointF start = w.camera().center;
    // The pointer travels 40 pt, well past the 6 pt that separate a tap from a drag. At scale 4
    // the centre moves 10 units to the left and the selection stays.
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(300, 200));
    QTest::mouseMove(&w, QPoint(340, 200));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(340, 200));
    QCOMPARE(g.shared.selectedId(), std::optional<QString>("X"));
    QCOMPARE(w.camera().center, start - QPointF(40 / 4.0, 0));
    // Releasing the button ends the drag, so the next one starts from a zero offset.
    QCOMPARE(w.dragLast(), QPointF());
}

void TestRadarWindows::scrollFactors_data()
{
    QTest::addColumn<QPoint>("pixels");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<double>("factor");
    // A wheel notch is an angle of 120 and adds 0.08 to the exponent. Equal turns in and out
    // therefore cancel exactly.
    QTest::newRow("one notch in") << QPoint() << QPoint(0, 120) << std::exp(0.08);
    QTest::newRow("one notch out") << QPoint() << QPoint(0, -120) << std::exp(-0.08);
    QTest::newRow("three notches") << QPoint() << QPoint(0, 360) << std::exp(0.24);
    // When a pixel distance is given it wins over the angle: 10 pt at 0.006 each make 0.06, where
    // the angle of 120 alone would have made 0.08.
    QTest::newRow("trackpad 10 pt") << QPoint(0, 10) << QPoint(0, 120) << std::exp(0.06);
    QTest::newRow("trackpad -10 pt") << QPoint(0, -10) << QPoint(0, -120) << std::exp(-0.06);
    // Only vertical movement zooms, so a sideways scroll gives a factor of 1 and leaves the scale
    // as it was.
    QTest::newRow("sideways only") << QPoint() << QPoint(120, 0) << 1.0;
}

void TestRadarWindows::scrollFactors()
{
    QFETCH(QPoint, pixels);
    QFETCH(QPoint, angle);
    QFETCH(double, factor);
    QCOMPARE(ScrollWheelZoom::factor(pixels, angle), factor);

    Ground g;
    GroundRadarWindow w(*g.session, g.shared);
    w.resize(600, 400);
    QWheelEvent wheel(QPointF(300, 200), QPointF(300, 200), pixels, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &wheel);
    // The window accepts the event even when the factor is 1, so a sideways scroll is not passed
    // on to a parent widget.
    QVERIFY(wheel.isAccepted());
    // A new window starts at scale 4. The largest row gives 4 * exp(0.24), about 5.08, so neither
    // zoom limit interferes.
    QVERIFY(std::abs(w.camera().scale - 4 * factor) < 1e-12);
}

void TestRadarWindows::timerRunsOnlyWhileShown()
{
    Ground g;
    GroundRadarWindow w(*g.session, g.shared);
    // Building the window must not start its timer; it follows showing and hiding, and a second
    // show starts it again.
    QVERIFY(!w.ticking());
    w.show();
    QVERIFY(w.ticking());
    w.hide();
    QVERIFY(!w.ticking());
    w.show();
    QVERIFY(w.ticking());
}

void TestRadarWindows::groundTitle_data()
{
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("title");
    // No layout is loaded in this test, so the airfield in the title comes from the seat held.
    // Only the ground and tower seats add one.
    QTest::newRow("no position") << "" << "Ground Radar";
    QTest::newRow("approach") << "ME" << "Ground Radar";
    QTest::newRow("ground") << "GND" << "Ground Radar · KSAN";
    QTest::newRow("tower") << "TWR" << "Ground Radar · KSAN";
}

void TestRadarWindows::groundTitle()
{
    QFETCH(QString, mine);
    QFETCH(QString, title);
    Ground g(mine);
    GroundRadarWindow w(*g.session, g.shared);
    w.show();
    QCOMPARE(w.windowTitle(), title);
    // Giving the seat back shows the plain title again.
    g.session->setMySectorIds({});
    QCOMPARE(w.windowTitle(), QStringLiteral("Ground Radar"));
}

void TestRadarWindows::stripsCollapseOrEscapeClosesTheWindow()
{
    Ground g;
    auto *w = new StripsWindow(*g.session, g.shared);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The window deletes itself on closing, and the guarded pointer then turns null. A plain
    // pointer would dangle and could not be tested.
    QPointer<StripsWindow> alive(w);
    w->show();
    QVERIFY(g.shared.strips());
    QVERIFY(w->findChild<QLabel *>(QStringLiteral("emptyText")));

    // The ground's board in the window, the selection shared with the scope.
    AircraftState taxi = aircraftNamed(QStringLiteral("SWA1422"));
    taxi.ownerSectorId = QStringLiteral("GND");
    taxi.type = QStringLiteral("B737");
    taxi.phase = QStringLiteral("taxi");
    taxi.phaseLabel = QStringLiteral("taxi to 27 via B");
    taxi.runway = QStringLiteral("27");
    AircraftState push = aircraftNamed(QStringLiteral("ASA331"));
    push.ownerSectorId = QStringLiteral("GND");
    push.type = QStringLiteral("B739");
    push.phase = QStringLiteral("parked");
    push.stopReason = QStringLiteral("ready to push");
    g.session->setAircraft({taxi, push});
    g.shared.setSelectedId(QStringLiteral("SWA1422"));
    w->resize(380, 520);
    // Lets the window handle the new aircraft, selection and size before its contents are checked
    // and its picture saved.
    QCoreApplication::processEvents();
    // The empty text stays among the children and is only hidden once there are strips, so looking
    // it up again still finds it.
    QVERIFY(!w->findChild<QLabel *>(QStringLiteral("emptyText"))->isVisible());
    QVERIFY(w->grab().save((qfBinDir() + QStringLiteral("/flight-strips-window.png"))));

    auto *collapse = w->findChild<QToolButton *>(QStringLiteral("collapse"));
    QVERIFY(collapse);
    collapse->click();
    // The flag drops at once, during the click. The object itself goes a little later through the
    // event loop, which is why the next check keeps trying.
    QVERIFY(!g.shared.strips());
    QTRY_VERIFY(!alive);

    // Escape closes it too.
    auto *again = new StripsWindow(*g.session, g.shared);
    again->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<StripsWindow> open(again);
    again->show();
    again->activateWindow();
    // The window must be active before the key is sent, since Qt matches window shortcuts only in
    // the active window.
    QVERIFY(QTest::qWaitForWindowActive(again));
    QTest::keyClick(again, Qt::Key_Escape);
    QVERIFY(!g.shared.strips());
    QTRY_VERIFY(!open);
}

void TestRadarWindows::finalRadarSummaryLine()
{
    Ground g;
    g.env.core.answer(CoreCall::surfaceFrame, QStringLiteral(R"({"runways":{},"summary":"<b>2</b> on final","traffic":[],"selectedPath":[]})"));
    FinalRadarWindow w(*g.session, g.shared);
    auto *line = w.findChild<QLabel *>(QStringLiteral("summary"));
    QVERIFY(line);
    // Until a frame has supplied a summary the line shows this fixed text.
    QCOMPARE(line->text(), QStringLiteral("12 nm final"));
    g.loadLayout();
    g.session->setWorldTimeSec(2);
    g.loadLayout();
    QCOMPARE(line->text(), QStringLiteral("<b>2</b> on final"));
    // Plain text keeps the label from reading the core's words as markup, so the tags in the
    // answer appear as they were written.
    QCOMPARE(line->textFormat(), Qt::PlainText);
}

void TestRadarWindows::appOpensTheWindows()
{
    SessionEnv env;
    QuillfieldApp::Setup setup;
    setup.makeHost = [](QString &) { return std::unique_ptr<CoreRuntime>(new FakeCoreRuntime); };
    // The lambda keeps a reference to env, so env is declared before the app and outlives it. The
    // session is given the parent passed in, which then owns it.
    setup.makeSession = [&env](CoreRuntime &core, QObject *parent) {
        auto *s = new EngineSession(core, env.parts(), parent);
        seat::take(*s, QStringLiteral("GND"));
        return s;
    };
    setup.registerFonts = false;
    QuillfieldApp app(setup);
    app.startTask();
    QWidget *ground = app.openWindow(ScopeShared::groundRadarId);
    QVERIFY(ground);
    // openWindow() returns an outer window with the radar as a child inside it. The title must be
    // carried outwards, so it is checked on the outer one.
    QVERIFY(ground->findChild<GroundRadarWindow *>());
    QCOMPARE(ground->windowTitle(), QStringLiteral("Ground Radar · KSAN"));
    // The app's windows report to the process-wide shared state, not to one made by the test.
    QVERIFY(ScopeShared::shared().groundRadar());
    QWidget *strips = app.openWindow(ScopeShared::stripsId);
    QVERIFY(strips->findChild<StripsWindow *>());
    QCOMPARE(strips->windowTitle(), QStringLiteral("Flight Strips"));
    strips->findChild<QToolButton *>(QStringLiteral("collapse"))->click();
    // The click on the inner window has to close the outer one as well, after which the app no
    // longer knows a window under that id.
    QTRY_VERIFY(!app.window(ScopeShared::stripsId));
    QVERIFY(!ScopeShared::shared().strips());
    QWidget *final = app.openWindow(ScopeShared::finalRadarId);
    QVERIFY(final->findChild<FinalRadarWindow *>());
    QCOMPARE(final->windowTitle(), QStringLiteral("Final Approach Radar"));
    // Taller than the inset's height in the side column: the inset takes the whole window and
    // the window's background the margin round it; no part is left unpainted.
    final->resize(520, 900);
    QVERIFY(QTest::qWaitForWindowExposed(final));
    auto *view = final->findChild<FinalRadarWindow *>();
    auto *inset = final->findChild<TowerInsetPanel *>();
    QVERIFY(view && inset);
    QTRY_COMPARE(view->geometry(), final->rect());
    // QRect::bottom() is the last row inside, one less than top plus height. A 10 pt margin in a
    // view 900 high therefore gives 889, which is 900 - 11.
    QTRY_VERIFY2(inset->geometry().bottom() >= view->height() - 11, qPrintable(QString::number(inset->geometry().bottom())));
    const QImage shot = final->grab().toImage();
    // The three rows cross the middle, the lower end of the inset and the margin below it.
    for (int y : {shot.height() / 2, shot.height() - 12, shot.height() - 2})
        for (int x = 2; x < shot.width(); x += 16)
            QVERIFY2(shot.pixelColor(x, y) != QColor(Qt::black), qPrintable(QStringLiteral("black at %1,%2").arg(x).arg(y)));
    app.closeWindow(ScopeShared::groundRadarId);
    QTRY_VERIFY(!app.window(ScopeShared::groundRadarId));
    QVERIFY(!ScopeShared::shared().groundRadar());
}

// The window as the player sees it: the stand-in simulating in-process, the LAX ground seat
// taken, its surface traffic drawn at the window's own fit, and a click on an aircraft
// selecting it everywhere. The picture is saved beside the binaries.
void TestRadarWindows::groundWindowOverTheStandInAtLax()
{
    if (!QFileInfo::exists(coreScript))
        QSKIP("the stand-in core is not built (target qf_sim_runtime)");
    Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
    Road road;
    QVERIFY2(road.core->problem().isEmpty(), qPrintable(road.core->problem()));
    EngineSession &session = *road.session;
    bool loaded = false;
    // The map is asked for inside the catalog's callback, so it is loaded only once the catalog is
    // there. Both callbacks run while the wait below turns the event loop.
    session.loadCatalog([&session, &loaded] { session.loadMap([&loaded] { loaded = true; }); });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, 20000));
    QVERIFY(session.catalog() && session.map());
    session.startOnDevice(30);
    QVERIFY(road.live(90000));

    std::optional<OpenPosition> ground;
    // The loop doesn't stop at a match, so if several ground positions cover KLAX the last one is
    // taken.
    for (const OpenPosition &p : session.positions())
        if (session.catalog()->seatKind(p) == SeatKind::ground && session.catalog()->fields(p).contains("KLAX"))
            ground = p;
    QVERIFY(ground);
    QVERIFY(road.claim(*ground));

    ScopeShared shared;
    GroundRadarWindow window(session, shared);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("Ground Radar · KLAX"));
    // Hits appear only after a frame with traffic has been painted, so this waits for the layout,
    // the aircraft and their ground frame together. The click further down needs a first hit to
    // aim at.
    QVERIFY(QTest::qWaitFor([&] { return !window.hits().hits.isEmpty(); }, 30000));
    QCOMPARE(window.framedFor(), QStringLiteral("KLAX"));

    const QImage shot = window.grab().toImage();
    QVERIFY(shot.save((qfBinDir() + QStringLiteral("/app-ground-radar-lax.png"))));
    // The ground background fills the corners; the layout and traffic draw in other colours.
    QCOMPARE(shot.pixelColor(2, 2).rgb(), SurfacePalette::groundBackground.rgb());
    // Samples every seventh pixel both ways and counts the distinct colours. A window showing only
    // its background would give one.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    QVERIFY(colours.size() > 20);

    // Aircraft move between frames: whichever lies under the click is selected, not none.
    QTest::mouseClick(&window, Qt::LeftButton, {}, window.hits().hits.constFirst().at.toPoint());
    QVERIFY(shared.selectedId());
    // The selected id must belong to an aircraft the session knows, which ties the click on the
    // picture back to the traffic.
    QVERIFY(std::any_of(session.aircraft().cbegin(), session.aircraft().cend(),
                        [&](const AircraftState &a) { return a.id == *shared.selectedId(); }));
}

// These tests show widgets, so they need the full application object that this macro creates, not
// the one without a GUI.
QTEST_MAIN(TestRadarWindows)
#include "tst_radarwindows.moc"
