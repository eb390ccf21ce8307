// The final-approach inset: where it looks, how zoom, anchors and drags move it, what it draws
// (rings, finals, tags and their colours) and what a click picks.

#include "tower/TowerInsetPanel.h"

#include "common/RecordingPaintDevice.h"
#include "engine/TowerModel.h"
#include "panels/PanelFixture.h"
#include "theme/Theme.h"

#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <limits>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace {

// The same point as the default airport in finalJson(). Inset::at() measures its miles from here,
// so moving one without the other shifts each aircraft off its expected place.
constexpr double kLat0 = 32.7336;
constexpr double kLon0 = -117.19;

double rad(double deg)
{
    return deg * std::numbers::pi / 180;
}

// The final-approach picture of KSAN with one runway of the given true heading and the traffic.
QString finalJson(const QString &traffic, double hdg = 250, const QString &airport = QStringLiteral("[32.7336,-117.19]"),
                  const QString &threshold = QStringLiteral("[32.73,-117.175]"))
{
    // The airport and threshold go in as raw JSON, which lets badPictures() pass arrays of the
    // wrong length. Empty traffic leaves a valid empty list. The runway's default heading is 250,
    // so its final lies on the opposite bearing, 070.
    return QStringLiteral(R"({"icao":"KSAN","airport":%1,"runways":[{"ident":"27","threshold":%2,"hdgTrue":%3,"lengthNm":1.5}],"traffic":[%4]})")
        .arg(airport, threshold)
        .arg(hdg)
        .arg(traffic);
}

QString traffic(const QString &cs, bool arrival, bool cleared = false, double nmOut = 3)
{
    // The flags are written as bare true and false; quotes would make them strings.
    return QStringLiteral(R"({"callsign":"%1","arrival":%2,"clearedToLand":%3,"nmOut":%4})")
        .arg(cs, arrival ? u"true" : u"false", cleared ? u"true" : u"false")
        .arg(nmOut);
}

// A session, a selection and a panel tied together as in use: the panel reads the selection
// through one callback and writes it through the other. Both lambdas hold `this`, so an Inset must
// stay where it was built and not be copied or moved. Members are built in the order declared,
// which is why the fixture comes before the panel that takes its session.
struct Inset
{
    PanelFixture f{QStringLiteral("TWR")};
    std::optional<QString> selected;
    TowerInsetPanel panel{*f.session, [this] { return selected; },
                          [this](const std::optional<QString> &id) { selected = id; }};
    qint64 sec = 0;

    // The core answers within the call, so picture() can look at the result straight after
    // update(), without an event loop.
    Inset() { f.env.core.synchronous = true; }

    void picture(const QString &json)
    {
        f.env.core.answer(CoreCall::towerFinal, json);
        f.session->tower().update(f.env.core, QStringLiteral("KSAN"), ++sec);
        // Malformed airports and thresholds must still decode here. They are turned down when
        // drawing, which is what badPictures() checks.
        QVERIFY(f.session->tower().final().has_value() || json.isEmpty());
    }
    TowerModel &tower() { return f.session->tower(); }

    // An aircraft at the plane point `nm` (miles east and north of the field).
    static AircraftState at(const QString &cs, QPointF nm, const QString &owner = QStringLiteral("NB"))
    {
        AircraftState a = PanelFixture::aircraft(cs, owner);
        // A minute of latitude is one nautical mile, hence the 60.
        a.lat = kLat0 + nm.y() / 60;
        // Meridians close up away from the equator, so a mile east takes more longitude than a
        // mile north takes latitude. At this field the cosine is about 0.841, and 1 nm east is
        // about 0.0198°.
        a.lon = kLon0 + nm.x() / (60 * std::cos(rad(kLat0)));
        // Chosen to need rounding in the tag: 1249 ft reads 012 and the 164.6 kt below reads
        // 165kt.
        a.altFt = 1249;
        a.iasKts = 164.6;
        a.hdgDeg = 70;
        return a;
    }
    // The plane point drawn at `screen` in an area of `size` at the model's zoom and pan.
    QPointF planeAt(QPointF screen, QSizeF size)
    {
        // Inverts the inset's projection, in which the shorter side spans 14.5 nm at zoom 1. For
        // 380 by 290 that is 290 / 14.5 = 20 points per mile. Tests use it to put an aircraft at a
        // chosen screen point.
        const double s = std::min(size.width(), size.height()) / 14.5 * tower().zoom();
        const QPointF c = panel.viewCenterNm(tower().zoom());
        // Screen y grows downwards and north is up, so y is subtracted. At zoom 1 in 380 by 290
        // the point (190, 45) lies 100 points above the middle, which is 5 nm north of the centre.
        return {c.x() + (screen.x() - size.width() / 2) / s, c.y() - (screen.y() - size.height() / 2) / s};
    }
    QList<PaintOp> draw(QSize size = {380, 290}, QList<TowerInsetPanel::Hit> *hits = nullptr)
    {
        RecordingPaintDevice device(size);
        {
            // The inner block ends the painter before the recorded operations are read.
            QPainter p(&device);
            const auto h = panel.drawInset(p, f.session->wallNow(), QSizeF(size));
            if (hits)
                *hits = h;
        }
        return device.ops();
    }
    static QStringList texts(const QList<PaintOp> &ops)
    {
        // Texts come out in drawing order, without position or colour.
        QStringList out;
        for (const PaintOp &op : ops)
            if (op.kind == PaintOp::Text)
                out.append(op.text);
        return out;
    }
    static std::optional<QColor> textColor(const QList<PaintOp> &ops, const QString &text)
    {
        // Takes the first text that matches exactly. The empty result for a missing text lets a
        // caller tell "not drawn" from "drawn in the wrong colour".
        for (const PaintOp &op : ops)
            if (op.kind == PaintOp::Text && op.text == text)
                return op.pen.color();
        return std::nullopt;
    }
};

bool near(QPointF a, QPointF b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps;
}

} // namespace

// Tests place aircraft by screen point through planeAt(), paint into a recording device and judge
// the recorded texts and boxes, so no pixels are compared. The tests that send pinch, wheel or
// mouse events show the panel first and wait until its window is exposed.
class TestTowerInset : public QObject
{
    Q_OBJECT

private slots:
    void viewCentre_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("pan");
        QTest::addColumn<double>("bearing");
        QTest::addColumn<double>("distance");
        // The centre looks out along the final: 250 less 180 is bearing 070.
        QTest::newRow("250° runway: 3.5 nm out on 070") << finalJson({}) << 1.0 << QPointF() << 70.0 << 3.5;
        // The distance goes with one over the root of the zoom: 3.5 / sqrt(0.25) = 7. Zooming out
        // therefore moves the centre further out, and zooming in draws it towards the field.
        QTest::newRow("zoomed out to 0.25: 7 nm") << finalJson({}) << 0.25 << QPointF() << 70.0 << 7.0;
        QTest::newRow("zoomed in to 6") << finalJson({}) << 6.0 << QPointF() << 70.0 << 3.5 / std::sqrt(6.0);
        QTest::newRow("no runway: due east")
            << QStringLiteral(R"({"icao":"KSAN","airport":[32.7336,-117.19],"runways":[],"traffic":[]})") << 1.0 << QPointF() << 90.0 << 3.5;
        // The pan is a plain offset in miles on top of the bearing and distance, which stay at 70
        // and 3.5.
        QTest::newRow("the pan is added") << finalJson({}) << 1.0 << QPointF(-2, 1) << 70.0 << 3.5;
    }
    void viewCentre()
    {
        QFETCH(QString, json);
        QFETCH(double, zoom);
        QFETCH(QPointF, pan);
        QFETCH(double, bearing);
        QFETCH(double, distance);
        Inset t;
        t.picture(json);
        t.tower().setPanNm(pan);
        // A bearing runs clockwise from north, so the sine gives east and the cosine north. At 070
        // and 3.5 nm that is about 3.29 east and 1.20 north.
        const QPointF want = QPointF(std::sin(rad(bearing)) * distance, std::cos(rad(bearing)) * distance) + pan;
        QVERIFY2(near(t.panel.viewCenterNm(zoom), want, 1e-12), qPrintable(QStringLiteral("%1,%2").arg(t.panel.viewCenterNm(zoom).x()).arg(t.panel.viewCenterNm(zoom).y())));
    }

    // The buttons' steps stay within 0.25…6; a step that changes nothing moves nothing.
    void zoomSteps_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("to");
        QTest::newRow("5 in: 6, not 6.25") << 5.0 << 1.25 << 6.0;
        QTest::newRow("6 in: stays") << 6.0 << 1.25 << 6.0;
        // 0.3 * 0.8 is 0.24, just under the lower limit, so the zoom stops at 0.25.
        QTest::newRow("0.3 out: 0.25") << 0.3 << 0.8 << 0.25;
        QTest::newRow("0.25 out: stays") << 0.25 << 0.8 << 0.25;
        QTest::newRow("1 in") << 1.0 << 1.25 << 1.25;
    }
    void zoomSteps()
    {
        QFETCH(double, from);
        QFETCH(double, factor);
        QFETCH(double, to);
        Inset t;
        t.picture(finalJson({}));
        t.panel.canvas()->resize(380, 290);
        t.tower().setZoom(from);
        // A pan other than zero, so a zoom that reset or recomputed it at the limit would be
        // noticed.
        t.tower().setPanNm(QPointF(1, 1));
        // Connected after the pan is set, so the setup's own change isn't counted.
        QSignalSpy pan(&t.tower(), &TowerModel::panNmChanged);
        t.panel.zoom(factor);
        QCOMPARE(t.tower().zoom(), to);
        // At a limit the zoom stays, and the anchor correction must not run either, or repeated
        // presses would creep the picture sideways.
        if (from == to)
            QCOMPARE(pan.count(), 0);
    }

    // The plane point under the anchor (the area's centre without one) stays under it.
    void anchorsHoldStill_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<std::optional<QPointF>>("anchor");
        QTest::newRow("button in, centre") << 1.25 << std::optional<QPointF>();
        QTest::newRow("button out, centre") << 0.8 << std::optional<QPointF>();
        QTest::newRow("pinch at a corner") << 1.7 << std::optional<QPointF>(QPointF(40, 50));
        QTest::newRow("wheel out low right") << 0.6 << std::optional<QPointF>(QPointF(330, 260));
    }
    void anchorsHoldStill()
    {
        QFETCH(double, factor);
        QFETCH(std::optional<QPointF>, anchor);
        Inset t;
        t.picture(finalJson({}));
        t.panel.canvas()->resize(380, 290);
        const QSizeF size(380, 290);
        // Without an anchor the middle of the 380 by 290 canvas is expected to hold still.
        const QPointF a = anchor.value_or(QPointF(190, 145));
        const QPointF before = t.planeAt(a, size);
        t.panel.zoom(factor, anchor);
        // If the factor had no effect the point would hold still by itself and the next check
        // would prove nothing.
        QVERIFY(t.tower().zoom() != 1);
        // The view centre moves along the final as the zoom changes, so even a zoom about the
        // middle needs the pan adjusted to keep the point in place.
        QVERIFY(near(t.planeAt(a, size), before, 1e-9));
    }

    // The pinch and the wheel reach the zoom through real events, anchored where they happen;
    // a wheel without a vertical part does nothing.
    void gestures()
    {
        Inset t;
        t.picture(finalJson({}));
        t.panel.resize(400, TowerInsetPanel::kHeight);
        t.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.panel));
        QWidget *canvas = t.panel.canvas();
        const QSizeF size = t.panel.canvasSize();
        const QPointF at(60, 70);
        // Taken before the gesture starts. The same plane point must still be under the fingers
        // after both steps, so errors that add up from step to step would show.
        const QPointF before = t.planeAt(at, size);
        const auto pinch = [&](Qt::NativeGestureType type, double value) {
            QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, canvas->mapToGlobal(at), value, {});
            QCoreApplication::sendEvent(canvas, &e);
        };
        pinch(Qt::BeginNativeGesture, 0);
        pinch(Qt::ZoomNativeGesture, 0.2);
        pinch(Qt::ZoomNativeGesture, 0.25);
        pinch(Qt::EndNativeGesture, 0);
        // Each pinch value is an increment to a factor: 1.2 * 1.25 = 1.5. Adding them would give
        // 1.45.
        QVERIFY(std::abs(t.tower().zoom() - 1.5) < 1e-9);
        QVERIFY(near(t.planeAt(at, size), before, 1e-9));

        const QPointF w(300, 40);
        const QPointF underWheel = t.planeAt(w, size);
        // The 50 is the pixel delta; the angle delta is left at zero, as a trackpad may send it.
        QWheelEvent in(w, canvas->mapToGlobal(w), QPoint(0, 50), QPoint(0, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &in);
        // The factor is exponential, here e^0.3 or about 1.35, so the zoom goes from 1.5 to about
        // 2.02. Scrolling back by the same amount undoes it exactly, short of the limits.
        QVERIFY(std::abs(t.tower().zoom() - 1.5 * std::exp(50 * 0.006)) < 1e-9);
        QVERIFY(near(t.planeAt(w, size), underWheel, 1e-9));
        const double zoom = t.tower().zoom();
        // Its 40 is in x only. Taken as a zoom it would change the factor, while a vertical part
        // of 0 must leave the zoom alone.
        QWheelEvent sideways(w, canvas->mapToGlobal(w), QPoint(40, 0), QPoint(0, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &sideways);
        QCOMPARE(t.tower().zoom(), zoom);
    }

    void drag_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<QPointF>("pan");
        // At 20 points per mile 100 points are 5 nm. The picture follows the hand to the right, so
        // the view moves west and the pan is negative.
        QTest::newRow("100 right at zoom 1: −5 nm") << QSize(380, 290) << 1.0 << QPointF(100, 0) << QPointF(-5, 0);
        QTest::newRow("100 down: the picture follows, +5 nm north") << QSize(380, 290) << 1.0 << QPointF(0, 100) << QPointF(0, 5);
        // Zoom 2 gives 40 points per mile, so the same drag covers half the distance.
        QTest::newRow("zoom 2 halves it") << QSize(380, 290) << 2.0 << QPointF(100, 0) << QPointF(-2.5, 0);
        // The scale would be 0 points per mile, and dividing by it would put an infinite pan into
        // the shared model.
        QTest::newRow("an area with no size ignores it") << QSize(0, 0) << 1.0 << QPointF(100, 0) << QPointF();
        // The scale comes from the shorter side, so a zero height alone is enough to make it 0.
        QTest::newRow("no height either") << QSize(380, 0) << 1.0 << QPointF(100, 0) << QPointF();
    }
    void drag()
    {
        QFETCH(QSize, area);
        QFETCH(double, zoom);
        QFETCH(QPointF, by);
        QFETCH(QPointF, pan);
        Inset t;
        t.panel.canvas()->resize(area);
        t.tower().setZoom(zoom);
        t.panel.dragBy(by);
        QVERIFY2(near(t.tower().panNm(), pan, 1e-12),
                 qPrintable(QStringLiteral("%1,%2").arg(t.tower().panNm().x()).arg(t.tower().panNm().y())));
        QVERIFY(std::isfinite(t.tower().panNm().x()));
    }

    void backToFinal()
    {
        Inset t;
        // Zoom and pan both start away from their defaults, so resetting one and forgetting the
        // other fails.
        t.tower().setZoom(3);
        t.tower().setPanNm(QPointF(2, -1));
        t.panel.backToFinal();
        QCOMPARE(t.tower().zoom(), 1.0);
        QCOMPARE(t.tower().panNm(), QPointF());
    }

    void rings_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("rings");
        QTest::newRow("below 0.8") << 0.79 << true;
        // The limit itself is on the side without rings: they show strictly below 0.8.
        QTest::newRow("at 0.8") << 0.8 << false;
        QTest::newRow("at 1") << 1.0 << false;
    }
    void rings()
    {
        QFETCH(double, zoom);
        QFETCH(bool, rings);
        Inset t;
        t.picture(finalJson({}));
        t.tower().setZoom(zoom);
        // The labels stand for the rings here; the circles themselves aren't looked at.
        const QStringList texts = Inset::texts(t.draw());
        for (const QString &ring : QStringList{u"10"_s, u"20"_s, u"30"_s})
            QCOMPARE(texts.contains(ring), rings);
        // The final's 4 and 8 nm labels and the runway are there at any zoom.
        QVERIFY(texts.contains(u"4"_s) && texts.contains(u"8"_s) && texts.contains(u"27"_s));
    }

    void tags_data()
    {
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Altitude is in hundreds of feet padded to three digits: 1249 ft is 12.49, read as 012.
        QTest::newRow("departure") << traffic(u"SWA1"_s, false, false, 2.4) << u"SWA1 ↑"_s << u"012 · 165kt · 2.4nm"_s;
        QTest::newRow("arrival cleared to land") << traffic(u"SWA1"_s, true, true, 2.4) << u"SWA1 ✓"_s << u"012 · 165kt · 2.4nm"_s;
        QTest::newRow("arrival without the clearance") << traffic(u"SWA1"_s, true, false, 2.4) << u"SWA1"_s << u"012 · 165kt · 2.4nm"_s;
        // The two entries disagree on purpose. Taking the second would give "SWA1 ↑" and 1.0nm,
        // while the first gives the clearance mark and 6.04 rounded to 6.0nm.
        QTest::newRow("listed twice: the first entry wins")
            << traffic(u"SWA1"_s, true, true, 6.04) + u',' + traffic(u"SWA1"_s, false, false, 1) << u"SWA1 ✓"_s << u"012 · 165kt · 6.0nm"_s;
    }
    void tags()
    {
        QFETCH(QString, entries);
        QFETCH(QString, first);
        QFETCH(QString, second);
        Inset t;
        t.picture(finalJson(entries));
        // The centre depends on the picture's runway, so the picture has to be set first. In the
        // middle of the view the tag has room for both lines.
        t.f.session->setAircraft({Inset::at(u"SWA1"_s, t.panel.viewCenterNm(1))});
        const QStringList texts = Inset::texts(t.draw());
        QVERIFY2(texts.contains(first), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(second), qPrintable(texts.join(u'|')));
    }

    // A tag's numbers: rounded half away from zero; a value that is not a number or is past
    // anything real reads "—" instead of whatever rounding it would print.
    void tagDetail_data()
    {
        QTest::addColumn<double>("altFt");
        QTest::addColumn<double>("iasKts");
        QTest::addColumn<double>("nmOut");
        QTest::addColumn<QString>("detail");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // Altitude and speed sit on a half: 12.5 becomes 013 and 164.5 becomes 165. Rounding
        // halves to even would give 012 and 164.
        QTest::newRow("plain") << 1250.0 << 164.5 << 2.44 << u"013 · 165kt · 2.4nm"_s;
        QTest::newRow("on the ground") << 0.0 << 0.0 << 0.0 << u"000 · 0kt · 0.0nm"_s;
        QTest::newRow("altitude not a number") << nan << 140.0 << 3.0 << u"— · 140kt · 3.0nm"_s;
        QTest::newRow("altitude infinite") << -inf << 140.0 << 3.0 << u"— · 140kt · 3.0nm"_s;
        // A finite value can still be far beyond an integer's range, so checking for infinity
        // alone is not enough before converting.
        QTest::newRow("altitude absurd") << 1e300 << 140.0 << 3.0 << u"— · 140kt · 3.0nm"_s;
        QTest::newRow("speed not a number") << 1500.0 << nan << 3.0 << u"015 · — · 3.0nm"_s;
        // The size counts whatever the sign, so a huge negative speed reads "—" too. The other two
        // parts are still shown.
        QTest::newRow("speed absurd") << 1500.0 << -1e20 << 3.0 << u"015 · — · 3.0nm"_s;
        QTest::newRow("distance not a number") << 1500.0 << 140.0 << nan << u"015 · 140kt · —"_s;
        QTest::newRow("nothing usable") << inf << nan << -inf << u"— · — · —"_s;
    }
    void tagDetail()
    {
        QFETCH(double, altFt);
        QFETCH(double, iasKts);
        QFETCH(double, nmOut);
        QFETCH(QString, detail);
        // Only the altitude and speed are filled in, as the distance comes as an argument from the
        // traffic entry and not from the aircraft.
        AircraftState a;
        a.altFt = altFt;
        a.iasKts = iasKts;
        QCOMPARE(TowerInsetPanel::tagDetail(a, nmOut), detail);
    }

    // A tag stays whole inside the inset: right of its target, or left of it near the right edge,
    // even for a target drawn just outside.
    void tagsInside_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<bool>("leftOfTarget");
        QTest::newRow("mid-inset") << 190.0 << false;
        QTest::newRow("near the left edge") << 6.0 << false;
        QTest::newRow("near the right edge") << 370.0 << true;
        // 80 points remain to the right of the target, less than the detail line needs, so the tag
        // changes sides well before the target reaches the edge.
        QTest::newRow("a tag's width from the right edge") << 300.0 << true;
        // Targets drawn just past an edge: the tag moves inside rather than being cut.
        QTest::newRow("just past the right edge") << 392.0 << true;
        // Up to 20 points outside a target is still drawn, as outsideTheArea() shows, so a tag
        // placed beside it without correction would begin off the canvas.
        QTest::newRow("just past the left edge") << -14.0 << false;
    }
    void tagsInside()
    {
        QFETCH(double, x);
        QFETCH(bool, leftOfTarget);
        const QSize size(380, 290);
        Inset t;
        // Two digits before the point, and an altitude of 11900 ft further on, make the detail
        // "119 · 165kt · 12.4nm", a long line that needs more room than the callsign.
        t.picture(finalJson(traffic(u"SWA1"_s, false, false, 12.4)));
        AircraftState a = Inset::at(u"SWA1"_s, t.planeAt(QPointF(x, 145), size), u"TWR"_s);
        a.altFt = 11900;
        t.f.session->setAircraft({a});
        int tags = 0;
        for (const PaintOp &op : t.draw(size)) {
            if (op.kind != PaintOp::Text || !(op.text.startsWith(u"SWA1"_s) || op.text.contains(u"kt"_s)))
                continue;
            ++tags;
            // op.at.x() is the left end of the text, and the width is measured in the font it was
            // drawn with.
            const double right = op.at.x() + QFontMetricsF(op.font).horizontalAdvance(op.text);
            QVERIFY2(op.at.x() >= 0 && right <= size.width(), qPrintable(u"%1 at %2..%3"_s.arg(op.text).arg(op.at.x()).arg(right)));
            // The right end decides the side: it lies before the target's x only when the whole
            // line is left of it. Both lines are tested, so they can't end up on opposite sides.
            QCOMPARE(right < x, leftOfTarget);
        }
        // One callsign and one detail line. The count also makes sure the loop checked something.
        QCOMPARE(tags, 2);
    }

    // A cluster of the player's arrivals by an edge: every tag drawn lies whole inside the
    // inset, or shows its callsign alone, never cut at the edge.
    void crowdedTagsStayWhole_data()
    {
        QTest::addColumn<double>("x");
        QTest::newRow("by the right edge") << 362.0;
        QTest::newRow("by the left edge") << 14.0;
    }
    void crowdedTagsStayWhole()
    {
        QFETCH(double, x);
        const QSize size(380, 290);
        Inset t;
        QStringList json;
        QList<AircraftState> all;
        for (int i = 0; i < 6; ++i) {
            const QString cs = u"ASA%1"_s.arg(2170 + i);
            json << traffic(cs, true, false, 7.2 + i);
            // Six targets 9 points apart in height, alternately shifted by 6, are closer together
            // than their two-line tags are high. Some tags must therefore move or shrink to the
            // callsign.
            AircraftState a = Inset::at(cs, t.planeAt(QPointF(x + (i % 2) * 6, 120 + 9 * i), size), u"TWR"_s);
            all.append(a);
        }
        t.picture(finalJson(json.join(u',')));
        t.f.session->setAircraft(all);
        int drawn = 0;
        for (const PaintOp &op : t.draw(size)) {
            if (op.kind != PaintOp::Text || !(op.text.startsWith(u"ASA"_s) || op.text.contains(u"nm"_s)))
                continue;
            ++drawn;
            const double right = op.at.x() + QFontMetricsF(op.font).horizontalAdvance(op.text);
            QVERIFY2(op.at.x() >= 0 && right <= size.width(),
                     qPrintable(u"%1 at %2..%3"_s.arg(op.text).arg(op.at.x()).arg(right)));
        }
        // Six aircraft give six lines when each shows its callsign; details may be dropped. The
        // count also fails if tags vanish instead of being shortened.
        QVERIFY(drawn >= 6);
    }

    // At a field of four parallel runways, a departure lifting off by their names and an
    // arrival short final: no tag's text lies on a runway's name (ASH1442's altitude ran into
    // "06L" and read "06008"), and every tag is whole inside the inset.
    void tagsKeepOffRunwayNames_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("departure"); // miles east and north of the field
        QTest::newRow("at the field") << 1.0 << QPointF(-0.15, 0.05);
        QTest::newRow("at the field, zoomed out") << 0.5 << QPointF(-0.15, 0.05);
        QTest::newRow("just off the runway end") << 1.0 << QPointF(0.0, 0.2);
        QTest::newRow("zoomed in on the thresholds") << 2.0 << QPointF(-0.1, 0.1);
    }
    void tagsKeepOffRunwayNames()
    {
        QFETCH(double, zoom);
        QFETCH(QPointF, departure);
        const QSize size(336, 280);
        Inset t;
        // Thresholds of 06L/06R/07L/07R a few hundred feet apart west of the field point.
        const auto threshold = [](double east, double north) {
            // Turns miles from the field into the [lat,lon] text of the JSON, by the same
            // arithmetic as Inset::at(). Six decimals of a degree are finer than a thousandth of a
            // mile.
            return u"[%1,%2]"_s.arg(kLat0 + north / 60, 0, 'f', 6).arg(kLon0 + east / (60 * std::cos(rad(kLat0))), 0, 'f', 6);
        };
        QString runways;
        const QList<std::pair<QString, QPointF>> ends{{u"06L"_s, {-0.3, 0.12}}, {u"06R"_s, {-0.32, 0.05}},
                                                      {u"07L"_s, {-0.3, -0.2}}, {u"07R"_s, {-0.28, -0.27}}};
        for (const auto &[ident, at] : ends)
            runways += u"%1{\"ident\":\"%2\",\"threshold\":%3,\"hdgTrue\":69,\"lengthNm\":1.7}"_s.arg(
                runways.isEmpty() ? u""_s : u","_s, ident, threshold(at.x(), at.y()));
        const QString json = u"{\"icao\":\"KLAX\",\"airport\":[%1,%2],\"runways\":[%3],\"traffic\":[%4,%5]}"_s
                                 .arg(kLat0, 0, 'f', 6)
                                 .arg(kLon0, 0, 'f', 6)
                                 .arg(runways, traffic(u"ASH1442"_s, false, false, 0.0) + u","_s + traffic(u"JBU785"_s, false)
                                                   + u","_s + traffic(u"UAL1054"_s, false) + u","_s + traffic(u"NKS61"_s, false),
                                      traffic(u"SKW92"_s, true, true, 0.6));
        t.picture(json);
        t.tower().setZoom(zoom);
        AircraftState dep = Inset::at(u"ASH1442"_s, departure, u"TWR"_s);
        dep.altFt = 800;
        dep.iasKts = 185;
        AircraftState arr = Inset::at(u"SKW92"_s, {-0.8, -0.3}, u"TWR"_s);
        // Two lined up behind it and one across, whose tags take the places beside it.
        QList<AircraftState> all{dep, arr};
        // Offsets at zoom 1. They are divided by the zoom when used, so the crowd keeps its
        // spacing on screen: 0.5 nm is about 9.7 points at any zoom in this 336 by 280 area.
        const QList<std::pair<QString, QPointF>> others{{u"JBU785"_s, {0.5, 0.05}}, {u"UAL1054"_s, {0.3, -0.45}},
                                                        {u"NKS61"_s, {-0.2, 0.6}}};
        for (const auto &[cs, off] : others)
            all.append(Inset::at(cs, departure + off / zoom, u"TWR"_s));
        t.f.session->setAircraft(all);
        // The selected tag is placed first, so the departure gets first choice and the others have
        // to fit around it.
        t.selected = dep.id;
        const QList<PaintOp> ops = t.draw(size);
        const auto box = [](const PaintOp &op) {
            const QFontMetricsF m(op.font);
            // Text is recorded at its baseline, so the box reaches up by the ascent and down by
            // the descent.
            return QRectF(op.at.x(), op.at.y() - m.ascent(), m.horizontalAdvance(op.text), m.ascent() + m.descent());
        };
        QList<QRectF> names;
        for (const PaintOp &op : ops)
            if (op.kind == PaintOp::Text && std::any_of(ends.cbegin(), ends.cend(), [&](const auto &e) { return e.first == op.text; }))
                names.append(box(op).adjusted(1, 1, -1, -1));
        // Names that would collide with each other may be left out, so not all four are required.
        // With none drawn, though, the overlap check would have nothing to test.
        QVERIFY(!names.isEmpty());
        int tags = 0;
        for (const PaintOp &op : ops) {
            // Tag lines begin with a letter or contain "kt"; ring and distance labels are digits
            // alone and are skipped. front() needs a text that isn't empty.
            if (op.kind != PaintOp::Text || !(op.text.front().isLetter() || op.text.contains(u"kt"_s))
                || std::any_of(ends.cbegin(), ends.cend(), [&](const auto &e) { return e.first == op.text; }))
                continue;
            ++tags;
            const QRectF b = box(op);
            QVERIFY2(QRectF(0, 0, size.width(), size.height()).contains(b), qPrintable(op.text + u" cut at the edge"_s));
            for (const QRectF &n : names)
                QVERIFY2(!b.intersects(n), qPrintable(op.text + u" on a runway name"_s));
        }
        // The five callsigns alone would make five, so at least one detail line must have been
        // drawn and checked as well.
        QVERIFY(tags >= 6);
    }

    // The first colour that applies; the selected aircraft is white whatever else holds.
    void colourPrecedence_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("arrival");
        QTest::addColumn<QString>("alerts");
        QTest::addColumn<int>("overdue");
        QTest::addColumn<bool>("due");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("color");
        const QString none = QStringLiteral(R"({"conflicts":[],"msaw":[]})");
        // A conflict without inSec is happening now; the one below with inSec is still ahead. SWA1
        // is side a here and side b there, so both sides are looked up.
        const QString now = QStringLiteral(R"({"conflicts":[{"a":"SWA1","b":"UAL2"}],"msaw":[]})");
        const QString soon = QStringLiteral(R"({"conflicts":[{"a":"UAL2","b":"SWA1","inSec":40}],"msaw":[]})");
        QColor slate(154, 168, 187);
        slate.setAlphaF(0.55f);
        // Overdue, due and in conflict at once, all of which would give red or amber, so white can
        // only come from the selection being tested first.
        QTest::newRow("selected, though overdue and in conflict") << u"TWR"_s << true << now << 30 << true << true << QColor(Qt::white);
        QTest::newRow("conflict now") << u"TWR"_s << true << now << 0 << true << false << QColor(255, 77, 109);
        // Due is set as well and would give amber. Overdue has to be asked before due.
        QTest::newRow("overdue hand-off") << u"NB"_s << false << none << 12 << true << false << QColor(255, 77, 109);
        QTest::newRow("conflict soon") << u"TWR"_s << true << soon << 0 << false << false << QColor(255, 181, 71);
        QTest::newRow("hand-off due") << u"NB"_s << false << none << 0 << true << false << QColor(255, 181, 71);
        // The arrival flag splits gold from cyan only for the player's own aircraft; the last row
        // is an arrival too and stays slate.
        QTest::newRow("mine, arrival: gold") << u"TWR"_s << true << none << 0 << false << false << QColor(242, 193, 78);
        QTest::newRow("mine, departure: cyan") << u"TWR"_s << false << none << 0 << false << false << QColor(94, 230, 255);
        QTest::newRow("someone else's") << u"NB"_s << true << none << 0 << false << false << slate;
    }
    void colourPrecedence()
    {
        QFETCH(QString, owner);
        QFETCH(bool, arrival);
        QFETCH(QString, alerts);
        QFETCH(int, overdue);
        QFETCH(bool, due);
        QFETCH(bool, selected);
        QFETCH(QColor, color);
        Inset t;
        t.picture(finalJson(traffic(u"SWA1"_s, arrival, false, 2)));
        AircraftState a = Inset::at(u"SWA1"_s, t.panel.viewCenterNm(1), owner);
        a.overdueSec = overdue;
        a.handoffDue = due;
        t.f.session->setAircraft({a});
        t.f.alerts(alerts);
        if (selected)
            t.selected = a.id;
        const auto ops = t.draw();
        // A departure's tag has an arrow after the callsign, so the text to search for depends on
        // the row.
        const std::optional<QColor> got = Inset::textColor(ops, arrival ? u"SWA1"_s : u"SWA1 ↑"_s);
        QVERIFY(got);
        // Compared as 8-bit channels with alpha, so the slate's 0.55 is part of the check while a
        // difference in how QColor stores it is not.
        QCOMPARE(got->rgba(), color.rgba());
    }

    // Tags that would meet: the selected first, then the player's own, then the rest, each in
    // the first free place beside, above or below its target; no two lie on each other.
    void overlap_data()
    {
        QTest::addColumn<QString>("firstOwner");
        QTest::addColumn<QString>("secondOwner");
        QTest::addColumn<bool>("selectSecond");
        QTest::newRow("two of someone else's") << u"NB"_s << u"NB"_s << false;
        QTest::newRow("two of the player's own") << u"TWR"_s << u"TWR"_s << false;
        // The selected aircraft is the second in the list and belongs to someone else, so neither
        // list order nor ownership would put its tag first.
        QTest::newRow("the player's own under the selected") << u"TWR"_s << u"NB"_s << true;
        QTest::newRow("someone else's under the selected") << u"NB"_s << u"NB"_s << true;
    }
    void overlap()
    {
        QFETCH(QString, firstOwner);
        QFETCH(QString, secondOwner);
        QFETCH(bool, selectSecond);
        Inset t;
        t.picture(finalJson(traffic(u"AAA1"_s, true) + u',' + traffic(u"BBB2"_s, true)));
        const QPointF c = t.panel.viewCenterNm(1);
        // 0.1 nm east and 0.05 nm north are 2 points right and 1 up at this scale, so the targets
        // nearly coincide and both tags want the same place.
        t.f.session->setAircraft({Inset::at(u"AAA1"_s, c, firstOwner), Inset::at(u"BBB2"_s, c + QPointF(0.1, 0.05), secondOwner)});
        if (selectSecond)
            t.selected = u"BBB2"_s;
        QList<TowerInsetPanel::Hit> hits;
        const QList<PaintOp> ops = t.draw({380, 290}, &hits);
        // Both aircraft stay clickable however their tags were arranged.
        QCOMPARE(hits.size(), 2);
        // Each tag's box from its lines: the callsign's baseline, then the detail's.
        const QFontMetricsF name(Theme::mono(10.5, QFont::Medium));
        const QFontMetricsF detail(Theme::mono(9.5));
        QList<QRectF> boxes;
        for (qsizetype i = 0; i < ops.size(); ++i) {
            const PaintOp &op = ops[i];
            if (op.kind != PaintOp::Text || (op.text != u"AAA1"_s && op.text != u"BBB2"_s))
                continue;
            QRectF box(op.at.x(), op.at.y() - name.ascent(), name.horizontalAdvance(op.text), name.height());
            // The detail line is drawn straight after its callsign, so a text in the next
            // operation belongs to the same tag. Otherwise the box is the callsign's alone.
            if (i + 1 < ops.size() && ops[i + 1].kind == PaintOp::Text)
                box |= QRectF(ops[i + 1].at.x(), ops[i + 1].at.y() - detail.ascent(), detail.horizontalAdvance(ops[i + 1].text),
                              detail.height());
            boxes.append(box);
        }
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(!boxes[0].intersects(boxes[1]), "the two tags lie apart");
    }

    // Two targets a tag's height apart, one above the other: each tag is given the room its two
    // lines draw in, so the lower callsign and its plate don't lie on the upper tag's detail.
    void tagsApartByWhatTheyDraw_data()
    {
        QTest::addColumn<double>("dy");
        // Close to the height of a two-line tag. A placement that reserves a little less than the
        // lines really draw in would take these as clear and let them overlap.
        QTest::newRow("25.5 px apart") << 25.5;
        QTest::newRow("27 px apart") << 27.0;
        QTest::newRow("30 px apart") << 30.0;
    }
    void tagsApartByWhatTheyDraw()
    {
        QFETCH(double, dy);
        const QSize size(380, 290);
        Inset t;
        t.picture(finalJson(traffic(u"AAA1"_s, true, false, 4) + u',' + traffic(u"BBB2"_s, true, false, 5)));
        const QPointF upper(120, 60);
        t.f.session->setAircraft({Inset::at(u"AAA1"_s, t.planeAt(upper, size), u"TWR"_s),
                                  Inset::at(u"BBB2"_s, t.planeAt(upper + QPointF(0, dy), size), u"TWR"_s)});
        const QList<PaintOp> ops = t.draw(size);
        // Each tag: its callsign's line and the detail line after it.
        QHash<QString, QRectF> drawn;
        for (qsizetype i = 0; i + 1 < ops.size(); ++i) {
            const PaintOp &op = ops[i];
            if (op.kind != PaintOp::Text || (op.text != u"AAA1"_s && op.text != u"BBB2"_s))
                continue;
            // Stricter than overlap(): here there is room for both details, so dropping one to
            // avoid the clash counts as a failure.
            QVERIFY2(ops[i + 1].kind == PaintOp::Text, qPrintable(op.text + u" has no detail line"_s));
            const auto extent = [](const PaintOp &o) {
                const QFontMetricsF fm(o.font);
                return QRectF(o.at.x(), o.at.y() - fm.ascent(), fm.horizontalAdvance(o.text), fm.ascent() + fm.descent());
            };
            drawn.insert(op.text, extent(op) | extent(ops[i + 1]));
        }
        // Keyed by callsign, so two entries mean both tags were found. A missing one would give a
        // null box, which intersects nothing.
        QCOMPARE(drawn.size(), 2);
        const QRectF a = drawn.value(u"AAA1"_s);
        const QRectF b = drawn.value(u"BBB2"_s);
        QVERIFY2(!a.intersects(b), qPrintable(u"AAA1 %1..%2, BBB2 %3..%4"_s.arg(a.top()).arg(a.bottom()).arg(b.top()).arg(b.bottom())));
    }

    // A tag keeps off the other targets where it has room: an aircraft whose first place (right
    // of its target) holds another target's symbol takes the next place, left of it. Every tag
    // lies on a plate of the canvas colour, so lines under it don't cross its text.
    void tagKeepsOffOtherTargets()
    {
        const QSize size(380, 290);
        Inset t;
        t.picture(finalJson(traffic(u"AAA1"_s, true) + u',' + traffic(u"BBB2"_s, true)));
        // Clear of the runway name below-left, so the left place is free of marks.
        const QPointF mid(150, 135);
        // BBB2 sits 30 points to the right, inside the place AAA1's tag would take first. AAA1 is
        // the player's own, so its tag is placed before the other one.
        t.f.session->setAircraft({Inset::at(u"AAA1"_s, t.planeAt(mid, size), u"TWR"_s),
                                  Inset::at(u"BBB2"_s, t.planeAt(mid + QPointF(30, 0), size))});
        const QList<PaintOp> ops = t.draw(size);
        const QFontMetricsF name(Theme::mono(10.5, QFont::Medium));
        std::optional<QRectF> own;
        // Remembers where in the drawing order the callsign came, because the plate is looked for
        // right before it.
        qsizetype at = -1;
        for (qsizetype i = 0; i < ops.size(); ++i) {
            if (ops[i].kind == PaintOp::Text && ops[i].text == u"AAA1"_s) {
                own = QRectF(ops[i].at.x(), ops[i].at.y() - name.ascent(), name.horizontalAdvance(ops[i].text), name.height());
                at = i;
            }
        }
        QVERIFY(own);
        QVERIFY2(!own->contains(mid + QPointF(30, 0)), "the tag lies clear of the other target");
        // The whole callsign ends before its target, so the tag went to the left place and wasn't
        // just pushed further right.
        QVERIFY2(own->right() < mid.x(), "left of its own target, the next place");
        // Just before its text: its plate, covering the callsign.
        QVERIFY(at > 0);
        const PaintOp &plate = ops[at - 1];
        // The order matters: a plate drawn after the text would cover it, and one drawn earlier
        // could have lines painted over it.
        QCOMPARE(plate.kind, PaintOp::Rects);
        QVERIFY(plate.filled() && !plate.stroked());
        // The callsign's box is drawn in by a point on each side to allow for rounding in the font
        // metrics.
        QVERIFY(plate.rects.first().contains(own->adjusted(1, 1, -1, -1)));
    }

    // Near the left edge, with its first place taken by another target: the tag goes above,
    // inside the inset, not left of its target past the edge.
    void tagKeepsInsideBesideATarget()
    {
        const QSize size(380, 290);
        Inset t;
        t.picture(finalJson(traffic(u"AAA1"_s, false) + u',' + traffic(u"BBB2"_s, true)));
        // Only 20 points lie to the left, too few for the callsign, and BBB2 blocks the right.
        // That leaves the places above and below.
        const QPointF at(20, 145);
        t.f.session->setAircraft({Inset::at(u"AAA1"_s, t.planeAt(at, size), u"TWR"_s),
                                  Inset::at(u"BBB2"_s, t.planeAt(at + QPointF(30, 0), size))});
        const QList<PaintOp> ops = t.draw(size);
        bool seen = false;
        for (const PaintOp &op : ops) {
            if (op.kind != PaintOp::Text || !op.text.startsWith(u"AAA1"_s))
                continue;
            seen = true;
            QVERIFY2(op.at.x() >= 0, qPrintable(QString::number(op.at.x())));
            // The baseline is compared with the target's y. More than 13 points up rules out the
            // places beside the target, where the lines run at about its height.
            QVERIFY2(op.at.y() < at.y() - 13, "above its target");
        }
        // Without this a tag that was left out altogether would pass.
        QVERIFY(seen);
    }

    // Thresholds close together (a field seen from far out): a runway name that would lie on
    // one already drawn is left out; closer in, both show.
    void runwayNamesApart_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("both");
        // The thresholds are 0.004° of latitude apart, which is 0.24 nm. At zoom 0.25 there are 5
        // points per mile, so the names are about 1 point apart; at zoom 6, with 120 per mile,
        // about 29.
        QTest::newRow("far out") << 0.25 << false;
        QTest::newRow("close in") << 6.0 << true;
    }
    void runwayNamesApart()
    {
        QFETCH(double, zoom);
        QFETCH(bool, both);
        Inset t;
        t.picture(QStringLiteral(R"({"icao":"KSAN","airport":[32.7336,-117.19],"runways":[)"
                                 R"({"ident":"27L","threshold":[32.730,-117.175],"hdgTrue":250,"lengthNm":1.5},)"
                                 R"({"ident":"27R","threshold":[32.734,-117.175],"hdgTrue":250,"lengthNm":1.5}],"traffic":[]})"));
        t.tower().setZoom(zoom);
        const QStringList texts = Inset::texts(t.draw());
        // 27L comes first in the picture and so keeps its place; the later 27R is the one that
        // gives way.
        QVERIFY(texts.contains(u"27L"_s));
        QCOMPARE(texts.contains(u"27R"_s), both);
    }

    // Nothing is drawn and nothing can be hit without a good picture; a bad runway is left out.
    void badPictures_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<bool>("runway");
        const QString tr = traffic(u"SWA1"_s, true);
        // An airport needs exactly two numbers. A third is refused as well, not ignored, and
        // nothing is drawn since all positions are measured from the field.
        QTest::newRow("airport with three numbers") << finalJson(tr, 250, u"[32.7336,-117.19,0]"_s) << false << false;
        QTest::newRow("airport with one number") << finalJson(tr, 250, u"[32.7336]"_s) << false << false;
        // A bad threshold costs that runway alone: the aircraft is still drawn and can be hit.
        QTest::newRow("threshold of the wrong length") << finalJson(tr, 250, u"[32.7336,-117.19]"_s, u"[32.73]"_s) << true << false;
        QTest::newRow("good") << finalJson(tr) << true << true;
    }
    void badPictures()
    {
        QFETCH(QString, json);
        QFETCH(bool, drawn);
        QFETCH(bool, runway);
        Inset t;
        t.picture(json);
        t.f.session->setAircraft({Inset::at(u"SWA1"_s, t.panel.viewCenterNm(1))});
        QList<TowerInsetPanel::Hit> hits;
        const auto ops = t.draw({380, 290}, &hits);
        QCOMPARE(hits.isEmpty(), !drawn);
        // No operations at all, so not even rings or a background come out for a picture without a
        // usable airport.
        QCOMPARE(ops.isEmpty(), !drawn);
        QCOMPARE(Inset::texts(ops).contains(u"27"_s), runway);
    }

    // Drawn (and hittable) up to 20 points outside the area.
    void outsideTheArea_data()
    {
        QTest::addColumn<double>("outside");
        QTest::addColumn<bool>("shown");
        QTest::newRow("15 pt right") << 15.0 << true;
        QTest::newRow("25 pt right") << 25.0 << false;
        QTest::newRow("15 pt above") << -15.0 << true;
        QTest::newRow("25 pt above") << -25.0 << false;
    }
    void outsideTheArea()
    {
        QFETCH(double, outside);
        QFETCH(bool, shown);
        Inset t;
        t.picture(finalJson(traffic(u"SWA1"_s, true)));
        const QSizeF size(380, 290);
        // A positive number goes past the right edge and a negative one above the top, so the one
        // column tests two edges.
        const QPointF screen = outside > 0 ? QPointF(size.width() + outside, 145) : QPointF(190, outside);
        t.f.session->setAircraft({Inset::at(u"SWA1"_s, t.planeAt(screen, size))});
        QList<TowerInsetPanel::Hit> hits;
        t.draw({380, 290}, &hits);
        QCOMPARE(hits.size(), shown ? 1 : 0);
        // The hit is at the target's true point outside the area; it is not pulled back to the
        // edge.
        if (shown)
            QVERIFY(near(hits.first().at, screen, 1e-6));
    }

    // A click nearer than 26 points selects the aircraft (the first of its callsign); a miss
    // leaves the selection.
    void clicks_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<std::optional<QString>>("selected");
        QTest::newRow("on the dot") << 0 << std::optional<QString>(u"id-1"_s);
        QTest::newRow("25 pt away") << 25 << std::optional<QString>(u"id-1"_s);
        // The limit is exclusive: at 26 points the click already misses.
        QTest::newRow("26 pt away") << 26 << std::optional<QString>(u"before"_s);
    }
    void clicks()
    {
        QFETCH(int, dx);
        QFETCH(std::optional<QString>, selected);
        Inset t;
        t.picture(finalJson(traffic(u"SWA1"_s, true)));
        t.panel.resize(400, TowerInsetPanel::kHeight);
        t.panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.panel));
        const QSizeF size = t.panel.canvasSize();
        QVERIFY(size.width() > 100 && size.height() > 100);
        AircraftState a = Inset::at(u"SWA1"_s, t.planeAt(QPointF(size.width() / 2, size.height() / 2), size));
        a.id = u"id-1"_s;
        // Same callsign and same place under another id. Both are hit at the same distance, so the
        // order of the list has to decide, and id-1 is expected.
        AircraftState twin = a;
        twin.id = u"id-2"_s;
        t.f.session->setAircraft({a, twin});
        // Matches neither aircraft, so a miss that cleared the selection would show up as well as
        // a wrong pick.
        t.selected = u"before"_s;
        t.panel.canvas()->grab(); // one frame: the hits
        QCOMPARE(t.panel.hits().size(), 2);
        QTest::mouseClick(t.panel.canvas(), Qt::LeftButton, {}, QPoint(int(size.width() / 2) + dx, int(size.height() / 2)));
        QCOMPARE(t.selected, selected);
    }

    // The glide between snapshots redraws only an inset on screen: a hidden tower column
    // (another seat, the window closed) costs no timer.
    void glidesOnlyWhileShown()
    {
        Inset t;
        const auto ticking = [&t] {
            // Looks through the timers below the panel and asks only whether one is running, so it
            // doesn't depend on their names or intervals.
            for (const QTimer *timer : t.panel.findChildren<QTimer *>())
                if (timer->isActive())
                    return true;
            return false;
        };
        QVERIFY(!ticking());
        t.panel.show();
        QVERIFY(ticking());
        t.panel.hide();
        QVERIFY(!ticking());
        // Shown a second time, because stopping on hide is only right if the glide starts again
        // when the column comes back.
        t.panel.show();
        QVERIFY(ticking());
    }

    // Zoom and pan live in the model: a second inset (the window's) shows the same section.
    void sharedView()
    {
        Inset t;
        t.picture(finalJson({}));
        // A second panel on the same session, with empty selection callbacks, which zooming and
        // dragging don't need.
        TowerInsetPanel other(*t.f.session, {}, {});
        other.canvas()->resize(380, 290);
        other.zoom(1.25);
        other.dragBy(QPointF(40, 0));
        // t.panel was not touched, so its centre can agree only if both panels read the pan from
        // the model. The drag of 40 points at 25 points per mile moved it by 1.6 nm.
        QCOMPARE(t.panel.viewCenterNm(t.tower().zoom()), other.viewCenterNm(t.tower().zoom()));
        QCOMPARE(t.tower().zoom(), 1.25);
    }

    void crowdedFinal()
    {
        Inset t;
        t.picture(finalJson(traffic(u"SWA1"_s, false, false, 2.4) + u',' + traffic(u"AAL7"_s, true, true, 3.6) + u',' +
                            traffic(u"UAL9"_s, true, false, 8.2) + u',' + traffic(u"JBU4"_s, true, false, 5.1)));
        const QPointF c = t.panel.viewCenterNm(1);
        const double r = rad(70);
        // A point the given miles out on bearing 070 from the field, plus a small shift. For 3.6
        // nm that is about 3.63 east and 0.83 north.
        const auto onFinal = [&](double nm) { return QPointF(std::sin(r) * nm, std::cos(r) * nm) + QPointF(0.25, -0.4); };
        AircraftState dep = Inset::at(u"SWA1"_s, c + QPointF(-2.6, -2.2), u"TWR"_s);
        dep.hdgDeg = 250;
        AircraftState cleared = Inset::at(u"AAL7"_s, onFinal(3.6), u"TWR"_s);
        cleared.hdgDeg = 250;
        cleared.altFt = 1100;
        AircraftState far = Inset::at(u"UAL9"_s, onFinal(8.2));
        far.hdgDeg = 250;
        far.altFt = 2600;
        far.handoffDue = true;
        // Set a little off the line between the other two arrivals, so its tag competes with
        // theirs for room.
        AircraftState other = Inset::at(u"JBU4"_s, onFinal(5.1) + QPointF(0.3, 0.5));
        other.hdgDeg = 240;
        t.f.session->setAircraft({dep, cleared, far, other});
        t.selected = u"AAL7"_s;
        t.panel.resize(380, TowerInsetPanel::kHeight);
        QVERIFY(grabTo(t.panel, u"tower-inset"_s, QSize(380, TowerInsetPanel::kHeight)));
        // Crowded on the final, every tag's first line is drawn whole inside the inset and none
        // lies on another.
        const QSize size(380, TowerInsetPanel::kHeight);
        const QList<PaintOp> ops = t.draw(size);
        QList<QRectF> boxes;
        for (const QString &tag : {u"SWA1 ↑"_s, u"AAL7 ✓"_s, u"UAL9"_s, u"JBU4"_s}) {
            // The marks are part of the match: the departure must carry its arrow and the cleared
            // arrival its tick for the tag to be found.
            const auto op = std::find_if(ops.cbegin(), ops.cend(), [&](const PaintOp &o) { return o.kind == PaintOp::Text && o.text == tag; });
            QVERIFY2(op != ops.cend(), qPrintable(tag + u" missing from "_s + Inset::texts(ops).join(u'|')));
            // boundingRect() is relative to the baseline, so it is moved to where the text was
            // drawn. The recorded transform then takes it to the inset's coordinates, in case the
            // painter was shifted at that moment.
            const QRectF box = op->transform.mapRect(QFontMetricsF(op->font).boundingRect(tag).translated(op->at));
            QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(box), qPrintable(tag + u" cut by the edge"_s));
            for (const QRectF &other : std::as_const(boxes))
                QVERIFY2(!other.intersects(box), qPrintable(tag + u" lies on another tag"_s));
            boxes.append(box);
        }
    }
};

// Supplies main() with an application object, which the widgets, fonts and shown windows in these
// tests need.
QTEST_MAIN(TestTowerInset)
#include "tst_towerinset.moc"
