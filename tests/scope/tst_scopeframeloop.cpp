// The scope's frame loop paints only what changed: a tick with nothing new paints nothing, a
// target gliding less than a device pixel paints nothing, a target moving in the open part of
// the radar paints the radar alone, not the panels over it, and one moving under a panel
// repaints that panel every few ticks, never losing its last move.

#include "scope/ScopeFixture.h"

#include "panels/TrafficPanel.h"
#include "scope/ScopeCanvas.h"

#include <QApplication>
#include <QtTest>

namespace {

// Paint events a widget received.
struct PaintCount : QObject
{
    int count = 0;
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// One tick of the loop, and the paint it asked for (if any) done now.
// One aircraft of the player's in two snapshots 5 s apart: it glides 0.6 NM north, 6 points at scale 10.
// Returns it as last sent.
AircraftState glidingNorth(ScopeFixture &f)
{
    AircraftState a = ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"));
    a.lat = 33.9425;
    a.lon = -118.4081;
    f.work({});
    f.env.clock.seconds = 100;
    f.session->applySnapshotMotion({a}, {}, 100);
    a.lat += 0.01;
    f.env.clock.seconds = 105;
    f.session->applySnapshotMotion({a}, {}, 105);
    return a;
}

void tickAndPaint(ScopeScreen &s)
{
    s.frameTick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Ticks until a tick paints nothing: a camera just moved settles within a few frames. The
// ticks it took.
int settle(ScopeScreen &s)
{
    for (int i = 1; i <= 8; ++i) {
        const qint64 frames = s.framesDrawn();
        tickAndPaint(s);
        if (s.framesDrawn() == frames)
            return i;
    }
    return -1;
}

// The aircraft's place on the canvas in device pixels at the session's clock.
QPointF devicePoint(const ScopeScreen &s, const AircraftState &a)
{
    const LatLon at = s.session().glidePosition(a, s.session().wallNow());
    const QPointF nm = s.session().map()->projection.point(at.lat, at.lon);
    return s.camera().toView(nm, s.canvasSize()) * s.canvas()->devicePixelRatioF();
}

// Points the 1400x900 scope's camera so the fixture's aircraft at the origin lies under the middle
// of the traffic list, and lets the first frames pass; the list, or null when it never drew.
QWidget *cameraUnderTheTrafficList(ScopeScreen &s)
{
    QWidget *traffic = s.findChild<TrafficPanel *>();
    if (!traffic)
        return nullptr;
    const QPointF under = traffic->geometry().center();
    s.setCamera({{-(under.x() - 700) / 10.0, (under.y() - 450) / 10.0}, 10, 80});
    if (!QTest::qWaitFor([&] { return s.framesDrawn() > 0; }) || settle(s) < 0)
        return nullptr;
    return traffic;
}

} // namespace

class TestScopeFrameLoop : public QObject
{
    Q_OBJECT
private slots:
    void paintsOnlyWhatChanged();
    void changeUnderAPanelPaintsIt();
    void moveUnderAPanelPaintsOnlyIt();
    void zoomSettlesByItself();
};

void TestScopeFrameLoop::paintsOnlyWhatChanged()
{
    ScopeFixture f;
    AircraftState a = glidingNorth(f);

    ScopeScreen &s = f.make({1400, 900});
    // The aircraft in the open middle of the radar, half a pixel from a pixel's edge.
    s.setCamera({{0, 0.05}, 10, 80});
    QVERIFY(s.trafficOpen());
    QWidget *traffic = s.findChild<TrafficPanel *>();
    QVERIFY(traffic);
    PaintCount toolbar(s.toolbar()), tools(s.radarTools()), list(traffic);
    QTRY_VERIFY(s.framesDrawn() > 0);
    QVERIFY(settle(s) > 0);

    // Nothing changed: nothing painted, tick after tick.
    qint64 frames = s.framesDrawn();
    const int panelPaints = toolbar.count + tools.count + list.count;
    for (int i = 0; i < 5; ++i)
        tickAndPaint(s);
    QCOMPARE(s.framesDrawn(), frames);

    // Glided by a small fraction of a pixel: still nothing.
    const QPointF before = devicePoint(s, a);
    f.env.clock.seconds += 0.002;
    const QPointF slightly = devicePoint(s, a);
    QVERIFY(slightly != before);
    QCOMPARE(std::floor(slightly.y()), std::floor(before.y()));
    tickAndPaint(s);
    QCOMPARE(s.framesDrawn(), frames);

    // Glided by pixels: the radar is painted, the panels over it are not.
    f.env.clock.seconds += 3;
    QVERIFY(before.y() - devicePoint(s, a).y() >= 2);
    tickAndPaint(s);
    QCOMPARE(s.framesDrawn(), frames + 1);
    QCOMPARE(toolbar.count + tools.count + list.count, panelPaints);

    // And settled again.
    frames = s.framesDrawn();
    tickAndPaint(s);
    QCOMPARE(s.framesDrawn(), frames);
}

// A turn of the wheel zooms the radar at once; the frames after it come by themselves, with
// nothing else changing, until the map is painted for the new scale and the tags are laid out
// for it, and then the loop is quiet.
void TestScopeFrameLoop::zoomSettlesByItself()
{
    ScopeFixture f;
    glidingNorth(f);
    ScopeScreen &s = f.make({1400, 900});
    s.setCamera({{0, 0.05}, 10, 80});
    QTRY_VERIFY(s.framesDrawn() > 0);
    QVERIFY(settle(s) > 0);

    const qint64 frames = s.framesDrawn();
    s.scrollZoom(1.1, QPointF(700, 450), s.canvasSize());
    const int ticks = settle(s);
    QVERIFY(ticks >= 3);
    QCOMPARE(s.framesDrawn(), frames + ticks - 1);
    for (int i = 0; i < 5; ++i)
        tickAndPaint(s);
    QCOMPARE(s.framesDrawn(), frames + ticks - 1);
}

// A target under a panel shows through it: when it moves, the panel is painted over it again
// within a few ticks, and then the loop settles.
void TestScopeFrameLoop::changeUnderAPanelPaintsIt()
{
    ScopeFixture f;
    AircraftState a = ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"));
    a.lat = 33.9425;
    a.lon = -118.4081;
    f.work({a});
    ScopeScreen &s = f.make({1400, 900});
    QWidget *traffic = cameraUnderTheTrafficList(s);
    QVERIFY(traffic);

    PaintCount list(traffic);
    a.lat += 0.01;
    f.session->setAircraft({a});
    for (int i = 0; i < 10 && list.count == 0; ++i)
        tickAndPaint(s);
    QCOMPARE(list.count, 1);
    const qint64 frames = s.framesDrawn();
    for (int i = 0; i < 10; ++i)
        tickAndPaint(s);
    QCOMPARE(s.framesDrawn(), frames);
    QCOMPARE(list.count, 1);
}

// A target moving under one panel on every tick: the panel follows it, though not on every tick
// (painting a panel paints all its controls), the panels far from it are left alone, and where it
// stops on a tick that waited, that last move is still painted.
void TestScopeFrameLoop::moveUnderAPanelPaintsOnlyIt()
{
    ScopeFixture f;
    AircraftState a = ownedBy(QStringLiteral("AAL1"), QStringLiteral("SCT1"));
    a.lat = 33.9425;
    a.lon = -118.4081;
    f.work({a});
    ScopeScreen &s = f.make({1400, 900});
    QWidget *traffic = cameraUnderTheTrafficList(s);
    QVERIFY(traffic);

    PaintCount list(traffic), tools(s.radarTools());
    // 0.003 degrees north is 1.8 points at scale 10: a device pixel further on every tick.
    const auto step = [&] {
        a.lat += 0.003;
        f.session->setAircraft({a});
        tickAndPaint(s);
    };
    const int ticks = 24;
    for (int i = 0; i < ticks; ++i)
        step();
    QVERIFY(traffic->geometry().contains(devicePoint(s, a).toPoint()));
    QVERIFY(list.count >= 3);
    QVERIFY(list.count <= ticks / 2);
    QCOMPARE(tools.count, 0);

    // On to the tick after a paint, whose move waits; then it stops.
    const int painted = list.count;
    for (int i = 0; i < 10 && list.count == painted; ++i)
        step();
    QCOMPARE(list.count, painted + 1);
    step();
    QCOMPARE(list.count, painted + 1);
    const qint64 frames = s.framesDrawn();
    for (int i = 0; i < 10; ++i)
        tickAndPaint(s);
    QCOMPARE(list.count, painted + 2);
    QCOMPARE(s.framesDrawn(), frames + 1);
}

QTEST_MAIN(TestScopeFrameLoop)
#include "tst_scopeframeloop.moc"
