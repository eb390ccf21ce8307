// The ground radar picture: what each zoom shows, minimum sizes, the label de-overlap, the taxi
// route, the aircraft (culling, colours, tags, order) and a picture of LAX with the stand-in
// core's own surface traffic.
#include "common/CoreAsk.h"
#include "common/TestPaths.h"
#include "common/RecordingPaintDevice.h"
#include "common/SteadyDay.h"
#include "radar/CameraPath.h"

#include "theme/Theme.h"
#include "engine/JSCoreHost.h"
#include "protocol/Catalog.h"
#include "protocol/MapData.h"
#include "protocol/MapGeometry.h"
#include "protocol/ServerMessage.h"
#include "radar/SurfaceFrame.h"
#include "radar/SurfacePalette.h"
#include "radar/TagLayout.h"
#include "protocol/SurfaceMapData.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace tst_groundradar {

using namespace SurfacePalette;

namespace {

// lat/lon in degrees map to the plane as (lon × 60, lat × 60): whole numbers stay exact.
constexpr NMProjection kFlat{0, 0, 1};

// A plane point as (lat, lon) under kFlat.
LatLon at(double x, double y)
{
    // The y part becomes the latitude and the x part the longitude, each divided by 60, which
    // undoes the factor of 60 in kFlat. So at(1, 0) gives lat 0 and lon 1/60, which projects back
    // to (1, 0).
    return {y / 60.0, x / 60.0};
}

// The id serves as the callsign too, so a test can select by id and match traffic by callsign with
// the same string. The position is given in NM on the plane and goes through at(), the form in
// which the frame takes it.
AircraftState plane(const QString &id, QPointF nm, double hdg = 0)
{
    AircraftState a;
    a.id = id;
    a.callsign = id;
    const LatLon p = at(nm.x(), nm.y());
    a.lat = p.lat;
    a.lon = p.lon;
    a.hdgDeg = hdg;
    return a;
}

// Builds the entry that pairs with a plane() of the same callsign. Flags not set here keep the
// struct's defaults; tests that need parked, readyPush or arrival set them on the returned value.
SurfaceFrameInfo::Traffic traffic(const QString &callsign, QStringList lines = {QStringLiteral("L1")}, bool onSurface = true)
{
    SurfaceFrameInfo::Traffic t;
    t.callsign = callsign;
    t.lines = lines;
    t.onSurface = onSurface;
    return t;
}

// A small field around the origin: one taxiway, taxilane and stand line, a runway 150 ft wide,
// a hold bar, a spot, a stand and two labels far apart.
std::shared_ptr<SurfaceGeometry> layout()
{
    // Each call builds a new geometry, so a test may change the one it gets, such as clearing the
    // runway ends, without touching the layout of another frame.
    auto g = std::make_shared<SurfaceGeometry>();
    g->icao = QStringLiteral("KTST");
    g->taxiways.moveTo(-0.5, 0.2);
    g->taxiways.lineTo(0.5, 0.2);
    g->taxilanes.moveTo(-0.5, -0.2);
    g->taxilanes.lineTo(0.5, -0.2);
    g->standLines.moveTo(0, -0.2);
    g->standLines.lineTo(0, -0.3);
    // The width is held in NM: 150 ft over 6076 ft per NM. At a scale of 6076 points per NM one
    // foot is one point, so this runway is 150 points wide there.
    g->runways.append({QStringLiteral("09/27"), {QStringLiteral("09"), QStringLiteral("27")}, {-0.5, 0}, {0.5, 0}, 150 / 6076.0});
    g->holdBars.append({{0, 0.1}, {0, 0}});
    g->spots.append({QStringLiteral("S1"), {0.3, -0.1}});
    g->stands.append({QStringLiteral("101"), {-0.3, -0.3}});
    // The fields are the text, whether it is a spine label, its point, and whether it is primary.
    // This one is both spine and primary, the next is neither, so the zoom test can tell the two
    // kinds apart by their text.
    g->labels.append({QStringLiteral("A"), true, {-0.4, 0.25}, true});
    g->labels.append({QStringLiteral("M2"), false, {0.4, 0.25}, false});
    g->bounds = QRectF(-0.5, -0.3, 1, 0.6);
    return g;
}

// The camera looks at the plane's origin, which therefore falls in the middle of the canvas, and
// scale is in points per NM. Passing nullptr for the surface leaves only the background, the route
// and the aircraft, so a test can count strokes and texts without the field adding its own.
SurfaceFrame frameAt(double scale, std::shared_ptr<const SurfaceGeometry> surface = layout())
{
    SurfaceFrame f;
    f.surface = std::move(surface);
    f.projection = kFlat;
    f.camera = ScopeCamera{{0, 0}, scale, 9000};
    return f;
}

// Draws the frame on a device that keeps a list of paint operations instead of pixels. The hits
// from draw() replace the contents of the caller's list when one is given, so a list reused for a
// second call holds nothing from the first.
QList<PaintOp> record(const SurfaceFrame &f, QSize size = {800, 600}, QList<HitBox::Hit> *hits = nullptr)
{
    RecordingPaintDevice device(size);
    {
        // The painter lives in its own scope so that it has ended before the operations are read
        // from the device.
        QPainter p(&device);
        const auto h = f.draw(p, size);
        if (hits)
            *hits = h;
    }
    return device.ops();
}

// Keeps the order in which the texts were painted; tests that compare whole lists rely on it.
QStringList texts(const QList<PaintOp> &ops)
{
    QStringList out;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Text)
            out << op.text;
    return out;
}

// The strokes drawn with this pen colour.
QList<PaintOp> strokes(const QList<PaintOp> &ops, const QColor &color)
{
    // Colours are compared as rgba, so one that differs only in its alpha does not match. Texts
    // are left out because they carry a pen colour as well and would be counted as strokes.
    QList<PaintOp> out;
    for (const PaintOp &op : ops)
        if (op.kind != PaintOp::Text && op.stroked() && op.pen.color().rgba() == color.rgba())
            out << op;
    return out;
}

// The counterpart of strokes() for brushes. Line operations are skipped besides texts, since a
// line has no inside to fill even when a brush happens to be set on the painter.
QList<PaintOp> fills(const QList<PaintOp> &ops, const QColor &color)
{
    QList<PaintOp> out;
    for (const PaintOp &op : ops)
        if (op.kind != PaintOp::Text && op.kind != PaintOp::Lines && op.filled() && op.brush.color().rgba() == color.rgba())
            out << op;
    return out;
}

} // namespace

// Qt Test finds the private slots through the meta object. A slot named like a test with _data
// added runs before it and supplies its rows; the test then runs once for each row and reads the
// columns with QFETCH by name. The pairs must therefore keep matching names, and the column names
// and types must match what QFETCH asks for.
class TestGroundRadar : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The fonts have to be there first because tag boxes and text
    // positions are worked out from font metrics.
    void initTestCase() { Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts"))); }

    // Tests that need the built core script load it from the binaries' folder; the others work on
    // hand-made geometry and need only the fonts.
    void zoomThresholds_data();
    void zoomThresholds();
    void minimumSizes_data();
    void minimumSizes();
    void runwayStatesAndDesignators();
    void labelPriority_data();
    void labelPriority();
    void labelsOffCanvasStillBlock();
    void route_data();
    void route();
    void routeDrawnDashedWithEndDot();
    void aircraftCulling_data();
    void aircraftCulling();
    void aircraftNeedTrafficEntries();
    void symbolColours_data();
    void symbolColours();
    void tags();
    void tagsKeepToTheOpenRadar();
    void selectedDrawnLast();
    void emptyLayoutDrawsBackgroundAndAircraft();
    void laxWithTheStandInTraffic();
    void gateRowTagsFindAPlace_data();
    void gateRowTagsFindAPlace();
    void crowdedFieldTagsNeverMeet_data();
    void crowdedFieldTagsNeverMeet();
    void crossingTagsHoldStill_data();
    void crossingTagsHoldStill();
    void tagsStandByTheirOwn_data();
    void tagsStandByTheirOwn();
    void movingCameraKeepsTheLayoutPicture_data();
    void movingCameraKeepsTheLayoutPicture();
};

// The rows sit in pairs close to each threshold. The first two thresholds agree with the width of
// a 75 ft taxiway: 75 / 6076 × 324 is 3.9993 points and × 324.1 is 4.0006; × 486 is 5.999 and ×
// 486.2 is 6.0015. Spots appear at 900 itself, while stand names need more than 2500, so the two
// limits differ in whether the limit value counts.
void TestGroundRadar::zoomThresholds_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("centreLines");
    QTest::addColumn<bool>("minorLabels");
    QTest::addColumn<bool>("spots");
    QTest::addColumn<bool>("standNames");
    QTest::newRow("low") << 100.0 << false << false << false << false;
    QTest::newRow("minor labels just off") << 324.0 << false << false << false << false;
    QTest::newRow("minor labels just on") << 324.1 << false << true << false << false;
    QTest::newRow("centre lines just off") << 486.0 << false << true << false << false;
    QTest::newRow("centre lines just on") << 486.2 << true << true << false << false;
    QTest::newRow("spots just off") << 899.9 << true << true << false << false;
    QTest::newRow("spots at 900") << 900.0 << true << true << true << false;
    QTest::newRow("stand names not at 2500") << 2500.0 << true << true << true << false;
    QTest::newRow("stand names above 2500") << 2500.1 << true << true << true << true;
}

void TestGroundRadar::zoomThresholds()
{
    // At the last row's scale the label M2, 0.4 NM from the centre, lies 1000 points to the right.
    // That is outside an 800 point canvas, whose half is 400, but inside the 4000 point one used
    // here.
    QFETCH(double, scale);
    QFETCH(bool, centreLines);
    QFETCH(bool, minorLabels);
    QFETCH(bool, spots);
    QFETCH(bool, standNames);
    // Zoomed so far in that the layout's points sit in view: keep the picture around them.
    const auto ops = record(frameAt(scale), {4000, 3000});
    const QStringList drawn = texts(ops);
    QVERIFY2(drawn.contains("A"), "spine labels show at every zoom");
    QCOMPARE(drawn.contains("M2"), minorLabels);
    QCOMPARE(drawn.contains("S1"), spots);
    // Spots are checked twice, by name and by their filled mark, so one cannot appear without the
    // other.
    QCOMPARE(fills(ops, spotColor).isEmpty(), !spots);
    QCOMPARE(drawn.contains("101"), standNames);
    const auto centre = strokes(ops, centreLineColor);
    // The layout has one taxiway path and one taxilane path, and two centre line strokes are
    // expected from it. The loop below then has nothing to check in rows without centre lines.
    QCOMPARE(centre.size(), centreLines ? 2 : 0);
    for (const PaintOp &op : centre) {
        QCOMPARE(op.opacity, centreLineOpacity);
        QCOMPARE(op.pen.widthF(), 1.0);
    }
}

void TestGroundRadar::minimumSizes_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("width");
    QTest::newRow("taxiway at its minimum") << 162.0 << taxiwayColor << 2.0;
    QTest::newRow("taxiway 75 ft") << 486.08 << taxiwayColor << 6.0;
    QTest::newRow("taxilane at its minimum") << 151.0 << taxilaneColor << 1.5;
    QTest::newRow("taxilane 60 ft") << 607.6 << taxilaneColor << 6.0;
    QTest::newRow("stand line at its minimum") << 700.0 << standLineColor << 0.7;
    QTest::newRow("stand line 6 ft") << 6076.0 << standLineColor << 6.0;
    QTest::newRow("runway 150 ft at 1 pt per ft") << 6076.0 << runwayColor << 150.0;
    QTest::newRow("runway at its minimum") << 100.0 << runwayColor << 3.0;
}

// Finds the stroke by its colour alone, which works because the small layout gives one stroke in
// each of the colours tested.
void TestGroundRadar::minimumSizes()
{
    QFETCH(double, scale);
    QFETCH(QColor, color);
    QFETCH(double, width);
    const auto drawn = strokes(record(frameAt(scale)), color);
    QCOMPARE(drawn.size(), 1);
    // The width comes from a division by 6076, so it is compared within a thousandth of a point
    // rather than exactly.
    QVERIFY2(std::abs(drawn.first().pen.widthF() - width) < 1e-3, qPrintable(QString::number(drawn.first().pen.widthF())));
    QVERIFY2(drawn.first().pen.isCosmetic(), "widths are in points whatever the zoom");
}

// Works through three things in turn: the centre dashes, the coloured wash for each runway state,
// and the names at the runway ends. The state is looked up by the full runway name, 09/27, while
// the names drawn come from the ends list.
void TestGroundRadar::runwayStatesAndDesignators()
{
    // Centre dashes only on a runway wider than 5 pt.
    QCOMPARE(strokes(record(frameAt(100)), runwayMarkColor).size(), 0);
    // At 6076 points per NM the runway is 150 points wide and gets its dashes; at 100 it is at its
    // 3 point minimum, below the 5 point limit, and gets none.
    const auto wide = strokes(record(frameAt(6076)), runwayMarkColor);
    QCOMPARE(wide.size(), 1);
    // Qt counts a dash pattern in pen widths, not in points.
    QCOMPARE(wide.first().pen.dashPattern(), (QList<qreal>{8, 8}));

    // An invalid colour in the pair stands for a state that has no wash. The states are plain
    // strings in the frame info, so the test spells them out.
    for (const auto &[state, wash] : {std::pair{"occupied", runwayOccupied}, std::pair{"arrival", runwayArrival},
                                      std::pair{"departure", runwayDeparture}, std::pair{"closed", QColor()}}) {
        SurfaceFrame f = frameAt(100);
        f.info.runways.insert(QStringLiteral("09/27"), QString::fromLatin1(state));
        const auto ops = record(f);
        // A closed runway is compared by the number of operations with the same frame without any
        // state: equal counts show that nothing was added for it.
        if (!wash.isValid()) {
            QCOMPARE(ops.size(), record(frameAt(100)).size());
            continue;
        }
        const auto drawn = strokes(ops, wash);
        QCOMPARE(drawn.size(), 1);
        // The runway is 3 points wide at this scale, and the wash is 8 wider, so 4 points show on
        // each side of it.
        QCOMPARE(drawn.first().pen.widthF(), 3.0 + 8);
        // A flat cap ends the stroke at the runway's end points; a square or round one would carry
        // this 11 point wide wash more than 5 points past them.
        QCOMPARE(drawn.first().pen.capStyle(), Qt::FlatCap);
    }

    // Designators 16 pt beyond each end; none past the second, none without ends.
    const auto ops = record(frameAt(100));
    // The end names are picked out by their pen colour, which keeps the layout's label A, drawn at
    // every zoom, out of the list.
    QStringList designators;
    for (const PaintOp &op : ops)
        if (op.kind == PaintOp::Text && op.pen.color() == runwayMarkColor)
            designators << op.text;
    QCOMPARE(designators, (QStringList{"09", "27"}));
    auto oneEnd = layout();
    // Changing the geometry before it goes into a frame is possible because layout() returns a
    // fresh, non-const object. Each later call to record() here builds its own frame around it.
    oneEnd->runways[0].ends = {QStringLiteral("09")};
    QVERIFY(texts(record(frameAt(100, oneEnd))).contains("09"));
    QVERIFY(!texts(record(frameAt(100, oneEnd))).contains("27"));
    auto noEnds = layout();
    noEnds->runways[0].ends.clear();
    QVERIFY(!texts(record(frameAt(100, noEnds))).contains("09"));
}

// The rows spell out the order of precedence: a spine label beats a minor one whether or not
// either is primary, then a primary label beats one that is not, and between equals the one
// earlier in the list stays. In the first row the minor label is both earlier and primary and
// still loses.
void TestGroundRadar::labelPriority_data()
{
    // Two labels at the same spot (their plates meet): which one is drawn.
    QTest::addColumn<bool>("firstSpine");
    QTest::addColumn<bool>("firstPrimary");
    QTest::addColumn<bool>("secondSpine");
    QTest::addColumn<bool>("secondPrimary");
    QTest::addColumn<QString>("shown");
    QTest::newRow("spine wins over an earlier minor") << false << true << true << false << "second";
    QTest::newRow("spine wins over a later minor") << true << false << false << true << "first";
    QTest::newRow("primary minor wins over an earlier one") << false << false << false << true << "second";
    QTest::newRow("primary spine wins") << true << false << true << true << "second";
    QTest::newRow("equal: the earlier") << false << true << false << true << "first";
    QTest::newRow("equal spines: the earlier") << true << false << true << false << "first";
}

// At 400 points per NM the first two labels are 0.4 points apart, so their plates overlap, while
// the third is 200 points away. Two texts are therefore expected: the winner and the distant one.
void TestGroundRadar::labelPriority()
{
    QFETCH(bool, firstSpine);
    QFETCH(bool, firstPrimary);
    QFETCH(bool, secondSpine);
    QFETCH(bool, secondPrimary);
    QFETCH(QString, shown);
    // The geometry holds labels only, so the texts recorded are labels and nothing else.
    auto g = std::make_shared<SurfaceGeometry>();
    g->labels.append({QStringLiteral("first"), firstSpine, {0, 0}, firstPrimary});
    g->labels.append({QStringLiteral("second"), secondSpine, {0.001, 0}, secondPrimary});
    g->labels.append({QStringLiteral("far"), false, {0.5, 0}, false});
    const auto ops = record(frameAt(400, g));
    QStringList drawn = texts(ops);
    QCOMPARE(drawn.size(), 2);
    QVERIFY(drawn.contains(shown));
    QVERIFY2(drawn.contains("far"), "a label clear of the others is drawn");
    for (const PaintOp &op : ops) {
        if (op.text != shown)
            continue;
        // The winner's kind decides its look: a spine label has its own colour and 12 point type,
        // a minor label 10 point type. The flags are read from the row for whichever label was
        // expected to win.
        const bool spine = shown == "first" ? firstSpine : secondSpine;
        QCOMPARE(op.pen.color(), spine ? spineLabelColor : labelColor);
        QCOMPARE(op.font.pointSizeF(), Theme::mono(spine ? 12 : 10).pointSizeF());
    }
}

void TestGroundRadar::labelsOffCanvasStillBlock()
{
    // A spine label off the canvas still takes its place, so a minor one beside it stays out.
    auto g = std::make_shared<SurfaceGeometry>();
    // This label is earlier and primary, so it would be placed if the off-canvas spine label were
    // dropped before the overlap check instead of after it.
    g->labels.append({QStringLiteral("minor"), false, {-3.0, 0}, true});
    g->labels.append({QStringLiteral("SPINE"), true, {-3.0005, 0}, false});
    SurfaceFrame f = frameAt(400, g);
    // Calls the placement step directly, since a label this far out leaves nothing to see in a
    // recording. The centre of the spine label falls at 400 - 3.0005 × 400 = -800.2, and half its
    // width of 45.5 brings the right edge to about -777.
    const auto placed = f.placeLabels(f.camera.transform(QSizeF(800, 600)));
    QCOMPARE(placed.size(), 1);
    // The index is the label's position in the geometry's list, so 1 is the spine label, added
    // second.
    QCOMPARE(placed.first().index, 1);
    QVERIFY(placed.first().box.right() < 0);
    // 5 characters: 5 × 7.5 + 8 wide, 16 high, centred on the label's point.
    QCOMPARE(placed.first().box.width(), 45.5);
    QCOMPARE(placed.first().box.height(), 16.0);
}

// Both lists are flat runs of lat, lon pairs. The list named two holds lon 1/60 and 2/60 at lat 0,
// which are the plane points (1, 0) and (2, 0). A preview with at least two positions takes
// precedence over the selected path; the selected path is used only with a selected aircraft and
// also needs two positions.
void TestGroundRadar::route_data()
{
    QTest::addColumn<QList<double>>("preview");
    QTest::addColumn<QList<double>>("selectedPath");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("kind"); // 0 none, 1 preview, 2 selected path
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<int>("points");
    const QList<double> two{0, 1.0 / 60, 0, 2.0 / 60};
    // Three points are expected with and without a selection: the start plus one for each of the
    // two positions. With a selection the start is the aircraft at (0, -1); without one it is the
    // preview's own first position, (1, 0).
    QTest::newRow("preview from the selected aircraft") << two << two << true << 1 << QPointF(0, -1) << 3;
    QTest::newRow("one-position preview is no route") << QList<double>{0, 0.5} << two << true << 2 << QPointF(0, -1) << 3;
    QTest::newRow("preview without selection starts at its first") << two << QList<double>{} << false << 1 << QPointF(1, 0) << 3;
    QTest::newRow("odd trailing number ignored") << QList<double>{0, 1.0 / 60, 0, 2.0 / 60, 7} << QList<double>{} << false << 1 << QPointF(1, 0) << 3;
    QTest::newRow("selected path needs a selection") << QList<double>{} << two << false << 0 << QPointF() << 0;
    QTest::newRow("selected path of one position") << QList<double>{} << QList<double>{0, 0.5} << true << 0 << QPointF() << 0;
}

// Calls route() directly instead of drawing, so that the points can be compared one by one. The
// result is optional and empty when there is nothing to draw.
void TestGroundRadar::route()
{
    QFETCH(QList<double>, preview);
    QFETCH(QList<double>, selectedPath);
    QFETCH(bool, selected);
    QFETCH(int, kind);
    QFETCH(QPointF, start);
    QFETCH(int, points);
    SurfaceFrame f = frameAt(1, nullptr);
    f.camera.center = {0, 0};
    // The aircraft sits off the line of both paths, so a start at (0, -1) can only have come from
    // its position.
    f.aircraft = {plane("AAL1", {0, -1})};
    // Glided elsewhere: the route still starts at the snapshot position.
    f.shown = [](const AircraftState &) { return at(5, 5); };
    if (selected)
        f.selectedId = QStringLiteral("AAL1");
    f.preview = preview;
    f.info.selectedPath = selectedPath;
    // The identity transform leaves the points in NM, so they compare directly with the values in
    // the rows.
    const auto r = f.route(QTransform()); // the plane itself
    // The check for a value comes before the early return, so a row that expects a route fails
    // here rather than passing with nothing compared.
    QCOMPARE(r.has_value(), kind != 0);
    if (!r)
        return;
    QCOMPARE(r->isPreview, kind == 1);
    QCOMPARE(r->points.size(), points);
    QCOMPARE(r->points.first(), start);
}

// There is no aircraft and no selection, so the route starts at the preview's first position, the
// middle of the canvas, and runs 100 points to the right.
void TestGroundRadar::routeDrawnDashedWithEndDot()
{
    SurfaceFrame f = frameAt(100, nullptr);
    f.preview = {0, 0, 0, 1.0 / 60};
    const auto ops = record(f);
    const auto line = strokes(ops, previewColor);
    QCOMPARE(line.size(), 1);
    QCOMPARE(line.first().pen.widthF(), 2.5);
    // The pattern is in pen widths: 5 / 2.5 = 2 widths on and 3 / 2.5 = 1.2 widths off, which
    // gives dashes of 5 points and gaps of 3 at this pen width.
    QCOMPARE(line.first().pen.dashPattern(), (QList<qreal>{5 / 2.5, 3 / 2.5}));
    const auto dot = fills(ops, previewColor);
    QCOMPARE(dot.size(), 1);
    // On the last pair: 1 NM east of the centre at 100 pt per NM.
    QCOMPARE(dot.first().rects.first(), QRectF(400 + 100 - 4, 300 - 4, 8, 8));
}

// An aircraft is listed only when it is strictly less than 80 points outside the canvas. Upwards,
// the middle is at y = 250 and latitude 22 is 330 points above it, so y is exactly -80 and it is
// dropped; 329.9 / 15 degrees gives -79.9 and it stays. To the right, 220 + 300 = 520 is exactly
// the width 440 plus 80.
void TestGroundRadar::aircraftCulling_data()
{
    // A 440 × 500 view at 15 pt per degree under kFlat: -20° of longitude is x = -80 exactly.
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<bool>("listed");
    QTest::newRow("left edge -80 exactly") << 0.0 << -20.0 << false;
    QTest::newRow("left -79.9") << 0.0 << -299.9 / 15 << true;
    QTest::newRow("right edge W + 80 exactly") << 0.0 << 20.0 << false;
    QTest::newRow("right W + 79.9") << 0.0 << 299.9 / 15 << true;
    QTest::newRow("top edge -80 exactly") << 22.0 << 0.0 << false;
    QTest::newRow("top -79.9") << 329.9 / 15 << 0.0 << true;
    QTest::newRow("bottom edge H + 80 exactly") << -22.0 << 0.0 << false;
    QTest::newRow("bottom H + 79.9") << -329.9 / 15 << 0.0 << true;
}

// The scale of 0.25 points per NM times 60 NM per degree gives the 15 points per degree that the
// rows are built on.
void TestGroundRadar::aircraftCulling()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(bool, listed);
    SurfaceFrame f = frameAt(0.25, nullptr);
    AircraftState a = plane("UAL9", {0, 0});
    a.lat = lat;
    a.lon = lon;
    f.aircraft = {a};
    f.info.traffic = {traffic("UAL9")};
    QList<HitBox::Hit> hits;
    const auto ops = record(f, {440, 500}, &hits);
    // Both results of a draw are checked: the hit returned for the mouse and the tag text. An
    // aircraft that is culled must be missing from both, so that nothing invisible can be clicked
    // and nothing unlisted is drawn.
    QCOMPARE(hits.size(), listed ? 1 : 0);
    QCOMPARE(texts(ops).contains("L1"), listed);
}

// The aircraft list decides what may be drawn and in which order; the traffic list supplies the
// tags and is matched by callsign. An aircraft without an entry is neither drawn as a hit nor
// tagged.
void TestGroundRadar::aircraftNeedTrafficEntries()
{
    SurfaceFrame f = frameAt(100, nullptr);
    f.aircraft = {plane("AAL1", {0, 0}), plane("NOTAG", {0.5, 0}), plane("DAL3", {-0.5, 0})};
    // The first of two entries for one callsign counts; an entry without aircraft draws nothing.
    f.info.traffic = {traffic("DAL3", {"first"}), traffic("GHOST", {"ghost"}), traffic("AAL1", {"AAL1"}),
                      traffic("DAL3", {"second"})};
    QList<HitBox::Hit> hits;
    const QStringList drawn = texts(record(f, {800, 600}, &hits));
    QCOMPARE(hits.size(), 2);
    // The hits follow the order of the aircraft, AAL1 before DAL3, although DAL3 comes first in
    // the traffic list.
    QCOMPARE(hits.at(0).id, "AAL1");
    QCOMPARE(hits.at(1).id, "DAL3");
    // The hit's point is the symbol's place on the canvas: -0.5 NM at 100 points per NM is 50
    // points left of the middle at 400.
    QCOMPARE(hits.at(1).at, QPointF(350, 300));
    QCOMPARE(drawn, (QStringList{"AAL1", "first"}));

    // With no traffic entries at all the aircraft stay in the frame but give no hits.
    f.info.traffic.clear();
    record(f, {800, 600}, &hits);
    QVERIFY(hits.isEmpty());
}

// The rows run from the strongest rule down. Selection turns the symbol white even for an arrival;
// worked aircraft take the colour of their direction; one ready to push takes the departure colour
// though nobody here works it. Otherwise the arrival flag has no effect and both symbol and tag
// are dimmed.
void TestGroundRadar::symbolColours_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("working");
    QTest::addColumn<bool>("readyPush");
    QTest::addColumn<bool>("arrival");
    QTest::addColumn<QColor>("symbol");
    QTest::addColumn<QColor>("otherLines");
    QTest::newRow("selected") << true << false << false << true << QColor(Qt::white) << tagTextColor;
    QTest::newRow("worked departure") << false << true << false << false << departureColor << tagTextColor;
    QTest::newRow("worked arrival") << false << true << false << true << arrivalColor << tagTextColor;
    QTest::newRow("ready to push") << false << false << true << false << departureColor << tagTextColor;
    QTest::newRow("someone else's") << false << false << false << true << idleColor << tagDimColor;
}

// The first tag line takes the symbol's colour and the later lines a text colour of their own, so
// the entry carries two lines to tell them apart.
void TestGroundRadar::symbolColours()
{
    QFETCH(bool, selected);
    QFETCH(bool, working);
    QFETCH(bool, readyPush);
    QFETCH(bool, arrival);
    QFETCH(QColor, symbol);
    QFETCH(QColor, otherLines);
    SurfaceFrame f = frameAt(100, nullptr);
    f.aircraft = {plane("SWA1", {0, 0}, 90)};
    auto t = traffic("SWA1", {"SWA1", "B737"});
    t.readyPush = readyPush;
    t.arrival = arrival;
    f.info.traffic = {t};
    if (selected)
        f.selectedId = QStringLiteral("SWA1");
    // The frame asks this callback whether the player works an aircraft. The row's value is
    // captured by copy, so the callback does not depend on the local variable.
    f.works = [working](const AircraftState &) { return working; };
    const auto ops = record(f);
    const auto body = fills(ops, symbol);
    QCOMPARE(body.size(), 1);
    // The fill is found by colour first and then checked to be the symbol's outline, whose first
    // point is the nose; that point shows both the heading and the size.
    QCOMPARE(body.first().kind, PaintOp::Polygon);
    // Heading 90: the nose (0, -1) turns to the right, r = 4.5 pt at this zoom.
    QCOMPARE(body.first().polygon.first(), QPointF(400 + 4.5, 300));
    QCOMPARE(body.first().polygon.size(), 16);
    for (const PaintOp &op : ops) {
        if (op.text == "SWA1")
            QCOMPARE(op.pen.color(), symbol);
        if (op.text == "B737")
            QCOMPARE(op.pen.color(), otherLines);
    }
    // Any one of the three flags makes the aircraft active. The dim leader colour is then absent,
    // and an inactive aircraft has exactly one leader in it.
    const bool active = selected || working || readyPush;
    QCOMPARE(strokes(ops, leaderDimColor).size(), active ? 0 : 1);
    // The ring: 12 pt at this zoom, white, 1.5 wide.
    QList<PaintOp> ring;
    // Only ellipses count as the ring, so another stroke in the same white, such as a leader, is
    // not mistaken for it.
    for (const PaintOp &op : strokes(ops, Qt::white))
        if (op.kind == PaintOp::Ellipse)
            ring << op;
    QCOMPARE(ring.size(), selected ? 1 : 0);
    if (selected) {
        QCOMPARE(ring.first().rects.first(), QRectF(400 - 12, 300 - 12, 24, 24));
        QCOMPARE(ring.first().pen.widthF(), 1.5);
    }
}

// The first part settles when a parked aircraft has a tag: from scale 2500 on, or at any scale
// when it is ready to push or selected. An aircraft that is not parked has one even at 100. The
// second part checks where the lines of a tag stand inside its box.
void TestGroundRadar::tags()
{
    // Records one aircraft in the middle of the canvas with the given flags. The default is two
    // lines; passing an empty list gives an aircraft without anything to write.
    const auto tagged = [](double scale, bool parked, bool readyPush, bool selected, QStringList lines = {"N1", "C172"}) {
        SurfaceFrame f = frameAt(scale, nullptr);
        f.aircraft = {plane("N1", {0, 0})};
        auto t = traffic("N1", lines);
        t.parked = parked;
        t.readyPush = readyPush;
        f.info.traffic = {t};
        if (selected)
            f.selectedId = QStringLiteral("N1");
        return record(f);
    };
    QVERIFY2(texts(tagged(2499, true, false, false)).isEmpty(), "a parked aircraft keeps quiet below 2500");
    QCOMPARE(texts(tagged(2500, true, false, false)), (QStringList{"N1", "C172"}));
    QCOMPARE(texts(tagged(100, true, true, false)).size(), 2);
    QCOMPARE(texts(tagged(100, true, false, true)).size(), 2);
    QCOMPARE(texts(tagged(100, false, false, false)).size(), 2);

    // A lone tag takes the first slot, up and right of its symbol, its lines one under the
    // other, joined to the symbol by a leader.
    const auto ops = tagged(100, false, false, false);
    // The first line is set in a larger and heavier font than the others, so the widths have to be
    // measured with both fonts before taking the wider one.
    const QFontMetricsF first(Theme::mono(13, QFont::DemiBold)), other(Theme::mono(12));
    const double width = std::max(first.horizontalAdvance(QStringLiteral("N1")), other.horizontalAdvance(QStringLiteral("C172")));
    // The box is the widest line plus 4 points, and 14 points for each line plus 2, so two lines
    // make it 30 high. The same size must go into slotRect() as the frame uses, or the expected
    // text positions shift.
    const QRectF box = TagLayout::slotRect(0, QPointF(400, 300), QSizeF(width + 4, 2 * 14 + 2));
    for (const PaintOp &op : ops) {
        // Text is placed by its baseline: 2 points in from the left, 1 down from the top, then the
        // font's ascent. The second line starts 14 lower and uses its own font's ascent.
        if (op.text == "N1")
            QCOMPARE(op.at, QPointF(box.left() + 2, box.top() + 1 + first.ascent()));
        if (op.text == "C172")
            QCOMPARE(op.at, QPointF(box.left() + 2, box.top() + 1 + 14 + other.ascent()));
    }
    QCOMPARE(strokes(ops, leaderDimColor).size(), 1);
    // No lines: no tag and no leader to it.
    const auto bare = tagged(100, false, false, false, {});
    QVERIFY(texts(bare).isEmpty());
    QVERIFY(strokes(bare, leaderDimColor).isEmpty());
}

// The canvas runs under the side column: a tag by the open radar's right edge goes left of its
// aircraft, inside what the player sees, where on the whole canvas it would go up and right.
void TestGroundRadar::tagsKeepToTheOpenRadar()
{
    SurfaceFrame f = frameAt(100, nullptr);
    f.aircraft = {plane("N1", {0, 0})}; // at (400, 300) on the 800 x 600 canvas
    f.info.traffic = {traffic("N1", {"N1", "C172"})};
    // The transform is made for the full canvas and used in both calls, so the aircraft stays at
    // the same point and only the allowed area changes.
    const QTransform t = f.camera.transform(QSizeF(800, 600));
    const QList<SurfaceFrame::PlacedTag> whole = f.placeTags(t, QSizeF(800, 600));
    QCOMPARE(whole.size(), 1);
    QVERIFY(whole[0].box.left() > 400);
    // The area ends 20 points to the right of the aircraft. With tagArea left unset, as in the
    // call before, the whole canvas is open to tags.
    f.tagArea = QRectF(0, 0, 420, 600);
    const QList<SurfaceFrame::PlacedTag> open = f.placeTags(t, QSizeF(800, 600));
    QCOMPARE(open.size(), 1);
    // The whole box must lie in the area, not just its corner nearest the aircraft.
    QVERIFY2(f.tagArea.contains(open[0].box), qPrintable(QStringLiteral("%1..%2").arg(open[0].box.left()).arg(open[0].box.right())));
}

// The order of the hits is the order of drawing. The selected aircraft moves to the end, so it is
// painted over its neighbours, and the others keep their order: A, B, C with B selected becomes A,
// C, B.
void TestGroundRadar::selectedDrawnLast()
{
    SurfaceFrame f = frameAt(100, nullptr);
    f.aircraft = {plane("A", {-1, 0}), plane("B", {0, 0}), plane("C", {1, 0})};
    f.info.traffic = {traffic("A"), traffic("B"), traffic("C")};
    f.selectedId = QStringLiteral("B");
    QList<HitBox::Hit> hits;
    record(f, {800, 600}, &hits);
    QStringList order;
    for (const auto &h : hits)
        order << h.id;
    QCOMPARE(order, (QStringList{"A", "C", "B"}));

    // A selection that matches nothing: no ring, no white symbol.
    f.selectedId = QStringLiteral("Z");
    const auto ops = record(f);
    QVERIFY(strokes(ops, Qt::white).isEmpty());
    QVERIFY(fills(ops, Qt::white).isEmpty());
}

// Checks real pixels instead of recorded operations, since what matters is that the background
// covers the canvas even without a surface.
void TestGroundRadar::emptyLayoutDrawsBackgroundAndAircraft()
{
    SurfaceFrame f = frameAt(100, nullptr);
    f.aircraft = {plane("A", {0, 0})};
    // The empty line list means there is no tag text that could cover the pixels read below, and
    // false marks the aircraft as not on the surface.
    f.info.traffic = {traffic("A", {}, false)};
    // An odd size puts the symbol on a pixel centre.
    QImage image(201, 201, QImage::Format_ARGB32_Premultiplied);
    // The red start makes the background check meaningful: the pixel near the corner can only have
    // the ground colour if draw() painted it.
    image.fill(Qt::red);
    QList<HitBox::Hit> hits;
    {
        QPainter p(&image);
        hits = f.draw(p, image.size());
    }
    QCOMPARE(hits.size(), 1);
    // The corner pixel is far from the symbol at (100.5, 100.5), so it shows the background alone.
    QCOMPARE(image.pixelColor(5, 5), groundBackground);
    // Airborne: a 6 pt square in the symbol colour, heading line up.
    QCOMPARE(image.pixelColor(100, 100), idleColor);
    // This pixel is 10 above the middle, outside the square's half size of 3, so its colour comes
    // from the heading line of heading 0.
    QCOMPARE(image.pixelColor(100, 90), idleColor);
}

// Runs the whole path once: the core script gives the sectors, a world snapshot, the map, the
// surface and the surface frame, and SurfaceFrame draws them. The steps depend on each other. The
// seat is claimed after the local session has started and said hello, and the frame is asked for
// only once a snapshot has arrived. The two pictures are kept beside the binaries to look at.
void TestGroundRadar::laxWithTheStandInTraffic()
{
    const QString script = (qfBinDir() + QStringLiteral("/atc-core.js"));
    QVERIFY2(QFileInfo::exists(script), "atc-core.js is built beside the binaries");
    JSCoreHost core(script);
    QVERIFY2(core.problem().isEmpty(), qPrintable(core.problem()));
    QStringList posts;
    // The core delivers its messages through this callback as JSON text; they collect in posts
    // until the wait below decodes them.
    core.onServerJSON = [&posts](const QString &json) { posts << json; };
    const auto ask = [&core](const QString &method, const CoreArgs &args = {}) { return askCore(core, method, args); };

    // A ground seat at LAX, with half an hour of traffic warmed up.
    const auto catalog = Catalog::decode(ask(QStringLiteral("catalog")).value_or(QString()).toUtf8());
    QVERIFY(catalog);
    // Looks for a ground sector whose fields include KLAX. If several match, the last in the map's
    // key order is used, which is enough for the test.
    QString groundSector;
    for (auto it = catalog->sectors.cbegin(); it != catalog->sectors.cend(); ++it)
        if (it->cat == QLatin1String("ground") && it->fields.contains(QStringLiteral("KLAX")))
            groundSector = it.key();
    QVERIFY(!groundSector.isEmpty());
    ask(QStringLiteral("startLocal"), {qint64(30), QStringLiteral("real"), steadyDay().json()});
    const CoreAnswer hello = ask(QStringLiteral("hello"), {QStringLiteral("Mac"), QString()});
    QVERIFY(hello);
    ask(QStringLiteral("sendLocal"), {*hello});
    ask(QStringLiteral("sendLocal"), {QStringLiteral(R"({"claim":{"sectorId":"%1"}})").arg(groundSector)});
    std::optional<WorldSnapshot> snapshot;
    // The wait keeps the event loop running, which lets the core go on sending. Each round decodes
    // what has arrived, keeps the latest snapshot and clears the list, so no message is decoded
    // twice. It ends once a snapshot holds more than 20 aircraft, or fails after 30 seconds.
    QVERIFY(QTest::qWaitFor([&] {
        for (const QString &post : std::as_const(posts))
            if (const auto msg = ServerMessage::decode(post.toUtf8()); msg && msg->snapshot)
                snapshot = msg->snapshot;
        posts.clear();
        return snapshot && snapshot->aircraft.size() > 20;
    }, 30000));

    const auto map = MapData::fromJson(ask(QStringLiteral("mapData")).value_or(QString()).toUtf8());
    QVERIFY(map);
    const MapGeometry geometry(*map);
    const auto data = SurfaceMapData::fromJson(ask(QStringLiteral("surfaceMap"), {QStringLiteral("KLAX")}).value_or(QString()).toUtf8());
    QVERIFY(data);
    // The surface is laid out with the same projection that the frame later uses for the aircraft;
    // with two different ones the aircraft would not stand on the taxiways.
    auto surface = std::make_shared<const SurfaceGeometry>(*data, geometry.projection);

    SurfaceFrame f;
    f.surface = surface;
    f.projection = geometry.projection;
    f.aircraft = snapshot->aircraft;
    // Asks the core for the tags, runway states and paths at LAX with the given callsign selected,
    // or none when it is empty.
    const auto frameFor = [&](const QString &selected) {
        return SurfaceFrameInfo::fromJson(
            ask(QStringLiteral("surfaceFrame"), {QStringLiteral("KLAX"), qint64(0), selected}).value_or(QString()).toUtf8());
    };
    // The first frame is needed to choose an aircraft; the second, asked for with that aircraft
    // selected, is the one that is drawn.
    auto info = frameFor(QString());
    QVERIFY2(info, qPrintable(info ? QString() : info.error()));
    QVERIFY2(!info->traffic.isEmpty(), "the stand-in has surface traffic at LAX");
    // Select an aircraft on the move on the surface, so its route shows.
    for (const SurfaceFrameInfo::Traffic &t : std::as_const(info->traffic)) {
        // Traffic entries know only the callsign, so the aircraft is found by it and may be
        // missing from the snapshot.
        const auto a = std::find_if(f.aircraft.cbegin(), f.aircraft.cend(), [&t](const AircraftState &a) { return a.callsign == t.callsign; });
        // A taxiing aircraft replaces any earlier choice, so the last one taxiing ends up
        // selected. Without one, the first aircraft on the surface that is not parked is kept,
        // because later ones no longer find the selection empty.
        if (a != f.aircraft.cend() && t.onSurface && !t.parked && (a->phase == QLatin1String("taxi") || !f.selectedId))
            f.selectedId = a->id;
    }
    QVERIFY(f.selectedAircraft());
    // The core is asked by callsign, while the frame's own selection is the aircraft's id.
    info = frameFor(f.selectedAircraft()->callsign);
    QVERIFY(info);
    f.info = *info;
    f.works = [&groundSector](const AircraftState &a) { return a.ownerSectorId == groundSector; };
    // The local session is stopped only after the last question about its traffic; from here on
    // the test works on the copies in the frame.
    ask(QStringLiteral("stopLocal"));

    const QSize size(1600, 1000);
    const QRectF b = surface->bounds;
    // The smaller of the two ratios makes both the width and the height of the field fit, and 0.95
    // leaves a margin around it.
    f.camera = ScopeCamera{b.center(), 0.95 * std::min(size.width() / b.width(), size.height() / b.height()), 9000};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QList<HitBox::Hit> hits;
    {
        QPainter p(&image);
        hits = f.draw(p, size);
    }
    QVERIFY(!hits.isEmpty());
    const QString out = QDir(qfBinDir()).filePath(QStringLiteral("ground-radar-lax.png"));
    QVERIFY(image.save(out));
    qInfo("LAX ground: %lld aircraft drawn of %lld surface entries, picture %s", qlonglong(hits.size()),
          qlonglong(f.info.traffic.size()), qPrintable(out));

    // Zoomed onto the selected aircraft: tags, labels, spots and stand names.
    if (const AircraftState *sel = f.selectedAircraft()) {
        // A scale of 2600 is above the 2500 limit, so the stand names and the tags of parked
        // aircraft show as well.
        f.camera = ScopeCamera{f.projection.point(sel->lat, sel->lon), 2600, 9000};
        QImage close(QSize(1200, 800), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&close);
            f.draw(p, close.size());
        }
        QVERIFY(close.save(QDir(qfBinDir()).filePath(QStringLiteral("ground-radar-lax-close.png"))));
    }
}

// Aircraft nose to nose at a pier, closer than a tag is tall: every one gets its tag, whole
// where any place within reach is free, else its callsign; none meets another, none leaves the
// open radar, and a tag moved out along its leader covers no other aircraft.
void TestGroundRadar::gateRowTagsFindAPlace_data()
{
    // At 100 points per NM a spacing of 0.09 NM puts the aircraft 9 points apart, while a
    // three-line tag is 3 × 14 + 2 = 44 high. Few tags can stay beside their aircraft, so the
    // search for places further out is what these rows exercise.
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("spacingNm"); // at 100 points per NM
    QTest::addColumn<QRectF>("area");
    QTest::newRow("a pier of twelve") << 12 << 0.09 << QRectF();
    QTest::newRow("two piers back to back") << 20 << 0.1 << QRectF();
    QTest::newRow("under the side column") << 12 << 0.09 << QRectF(0, 0, 560, 600);
}

// Lays the tags out twice with the same remembered slots, so the rules must hold both for a fresh
// layout and for one that starts from earlier places.
void TestGroundRadar::gateRowTagsFindAPlace()
{
    QFETCH(int, count);
    QFETCH(double, spacingNm);
    QFETCH(QRectF, area);
    SurfaceFrame f = frameAt(100, nullptr);
    // The slots are held in a shared object that outlives a single layout; this is how one frame
    // passes its choices to the next.
    f.tagSlots = std::make_shared<TagSlots>();
    f.tagArea = area;
    // Rows hold at most 12, so 20 aircraft make one row of 12 and one of 8. Aircraft 13 has column
    // 1 and row 1, which at a spacing of 0.1 NM is (0.1, -0.1), or the canvas point (410, 310).
    const int perRow = std::min(count, 12);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("GTE%1").arg(100 + i);
        f.aircraft.append(plane(id, {(i % perRow) * spacingNm, -(i / perRow) * spacingNm}));
        SurfaceFrameInfo::Traffic tr = traffic(id, {id, QStringLiteral("B738"), QStringLiteral("GATE %1").arg(i)});
        tr.parked = true;
        // Ready to push is what gives a parked aircraft its tag at this scale, far below 2500.
        tr.readyPush = true;
        f.info.traffic.append(tr);
    }
    f.works = [](const AircraftState &) { return true; };
    const QSizeF size(800, 600);
    const QRectF open = area.isEmpty() ? QRectF(QPointF(0, 0), size) : area;
    const QTransform t = f.camera.transform(size);
    for (int frame = 0; frame < 2; ++frame) {
        const QList<SurfaceFrame::PlacedTag> tags = f.placeTags(t, size);
        // The count is exact: every aircraft must have a tag, even if it had to be cut down.
        QCOMPARE(tags.size(), qsizetype(count));
        int whole = 0;
        for (qsizetype i = 0; i < tags.size(); ++i) {
            const SurfaceFrame::PlacedTag &g = tags[i];
            QVERIFY2(open.contains(g.box), qPrintable(g.id));
            // Adds one for each tag that kept all three lines.
            whole += g.lines == 3;
            // Starting at i + 1 compares each pair once and keeps a tag from being compared with
            // itself.
            for (qsizetype j = i + 1; j < tags.size(); ++j)
                QVERIFY2(!g.box.intersects(tags[j].box), qPrintable(QStringLiteral("%1 meets %2").arg(g.id, tags[j].id)));
            // The distance from the aircraft to the middle of its box tells the two cases apart.
            // Under 60 points the tag counts as standing in a slot of its own; only one further
            // out is held to the rule that it covers no other aircraft.
            if (QLineF(g.at, g.box.center()).length() < 60)
                continue; // in one of its own slots
            for (const SurfaceFrame::PlacedTag &other : tags)
                if (other.id != g.id)
                    QVERIFY2(!g.box.intersects(QRectF(other.at - QPointF(7, 7), QSizeF(14, 14))),
                             qPrintable(QStringLiteral("%1 covers %2").arg(g.id, other.id)));
        }
        // More than half must be whole: at least 7 of 12, or 11 of 20. Without this, a layout that
        // cut every tag to its callsign would pass the other checks.
        QVERIFY2(whole > count / 2, qPrintable(QStringLiteral("%1 whole tags of %2").arg(whole).arg(count)));
    }
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        f.draw(p, size);
    }
    // The row's name becomes part of the file name, with dashes for spaces, so the rows do not
    // overwrite each other's picture.
    QVERIFY(image.save(QDir(qfBinDir()).filePath(QStringLiteral("ground-radar-gates-%1.png").arg(QTest::currentDataTag()).replace(u' ', u'-'))));
}

// Sixty aircraft on a real field's stands and taxiways, three-line tags each, in the window a
// ground seat has: every tag drawn lies clear of every other (tags that find no place shrink to
// the callsign or stay out), and the selected aircraft always has its tag.
void TestGroundRadar::crowdedFieldTagsNeverMeet_data()
{
    // The zoom multiplies the scale at which the field fits the window. The closer rows put many
    // aircraft off the canvas, so the check that every aircraft has a tag applies only to the
    // whole field.
    QTest::addColumn<QString>("icao");
    QTest::addColumn<double>("zoom"); // on the field's fitted scale
    QTest::newRow("LAX, whole field") << QStringLiteral("KLAX") << 1.0;
    QTest::newRow("LAX, closer") << QStringLiteral("KLAX") << 3.0;
    QTest::newRow("KLAS, whole field") << QStringLiteral("KLAS") << 1.0;
    QTest::newRow("KLAS, closer") << QStringLiteral("KLAS") << 3.0;
}

// Only the maps come from the core here. The aircraft are made up from the field's own stands and
// taxiways, so the crowd is the same in each run and no session has to be started.
void TestGroundRadar::crowdedFieldTagsNeverMeet()
{
    QFETCH(QString, icao);
    QFETCH(double, zoom);
    const QString script = (qfBinDir() + QStringLiteral("/atc-core.js"));
    QVERIFY2(QFileInfo::exists(script), "atc-core.js is built beside the binaries");
    JSCoreHost core(script);
    QVERIFY2(core.problem().isEmpty(), qPrintable(core.problem()));
    const auto ask = [&core](const QString &method, const CoreArgs &args = {}) { return askCore(core, method, args); };
    const auto map = MapData::fromJson(ask(QStringLiteral("mapData")).value_or(QString()).toUtf8());
    QVERIFY(map);
    const MapGeometry geometry(*map);
    const auto data = SurfaceMapData::fromJson(ask(QStringLiteral("surfaceMap"), {icao}).value_or(QString()).toUtf8());
    QVERIFY(data);
    auto surface = std::make_shared<const SurfaceGeometry>(*data, geometry.projection);
    // Sixty places: the stands (neighbours at the gates close together), then points along the
    // taxiways.
    QList<QPointF> places;
    // Takes at most 40 stands in the order of the list. A field with fewer simply leaves more
    // places for the taxiways to fill.
    for (const SurfaceGeometry::Mark &stand : surface->stands) {
        if (places.size() < 40)
            places.append(stand.at);
    }
    QVERIFY(!surface->taxiways.isEmpty());
    // Runs until there are 60 places, however many the stands gave. The fraction along the path
    // grows by 0.0173 each time, and fmod brings it back under 1, which pointAtPercent() needs: at
    // i = 58 the sum 1.0164 becomes 0.0164.
    for (int i = 0; places.size() < 60; ++i)
        places.append(surface->taxiways.pointAtPercent(std::fmod(0.013 + i * 0.0173, 1.0)));

    SurfaceFrame f;
    f.surface = surface;
    f.projection = geometry.projection;
    f.tagSlots = std::make_shared<TagSlots>();
    // A third of them on the move, the rest ready to push (so all carry tags at any zoom).
    for (int i = 0; i < 60; ++i) {
        const QPointF nm = places.at(i);
        const NMProjection &pr = geometry.projection;
        AircraftState a;
        a.id = a.callsign = QStringLiteral("TST%1").arg(100 + i);
        // Turns a plane point back into degrees: y / 60 from the reference latitude, and x / (60 ×
        // cosLat0) from the reference longitude, because a degree of longitude is shorter away
        // from the equator. The frame projects it again and arrives at the same place.
        a.lat = pr.lat0 + nm.y() / 60.0;
        a.lon = pr.lon0 + nm.x() / (60.0 * pr.cosLat0);
        // Spreads the headings over the circle; i = 10 gives 370, which becomes 10.
        a.hdgDeg = (i * 37) % 360;
        f.aircraft.append(a);
        SurfaceFrameInfo::Traffic t = traffic(a.callsign, {a.callsign, QStringLiteral("B738 %1").arg(i), QStringLiteral("TWY B")});
        t.parked = i % 3 != 0;
        t.readyPush = i % 3 != 0; // parked ones ready to push: all are tagged at any zoom
        f.info.traffic.append(t);
    }
    // Six of the sixty count as worked, TST101, TST111 and so on to TST151, so active and inactive
    // aircraft are mixed.
    f.works = [](const AircraftState &a) { return a.callsign.endsWith(QLatin1Char('1')); };

    const QSize size(1380, 860);
    const QRectF b = surface->bounds;
    f.camera = ScopeCamera{b.center(), zoom * 0.95 * std::min(size.width() / b.width(), size.height() / b.height()), 9000};
    const QTransform t = f.camera.transform(size);
    // The selected aircraft: the one nearest the middle of the view.
    const auto distance = [&](int i) { return QLineF(places.at(i), b.center()).length(); };
    int middle = 0;
    for (int i = 1; i < 60; ++i)
        middle = distance(i) < distance(middle) ? i : middle;
    const QString selected = QStringLiteral("TST%1").arg(100 + middle);
    f.selectedId = selected;
    // Two frames: the second starts from the slots the first remembered.
    for (int frame = 0; frame < 2; ++frame) {
        // Nothing in the frame changes between the two calls except the remembered slots.
        const QList<SurfaceFrame::PlacedTag> tags = f.placeTags(t, size);
        QVERIFY(!tags.isEmpty());
        QVERIFY2(std::any_of(tags.cbegin(), tags.cend(), [&](const SurfaceFrame::PlacedTag &g) { return g.id == selected; }),
                 "the selected aircraft keeps its tag");
        for (qsizetype i = 0; i < tags.size(); ++i) {
            for (qsizetype j = i + 1; j < tags.size(); ++j)
                QVERIFY2(!tags[i].box.intersects(tags[j].box),
                         qPrintable(QStringLiteral("%1 meets %2").arg(tags[i].id, tags[j].id)));
        }
    }
    // Every aircraft on the screen has its tag, however close the gates: at the whole field
    // through leaders to spots further out.
    if (zoom == 1.0) {
        // A further layout after the two above, so this holds once the slots have settled.
        const QList<SurfaceFrame::PlacedTag> tags = f.placeTags(t, size);
        for (const AircraftState &a : std::as_const(f.aircraft)) {
            // An aircraft whose own point is outside the canvas is skipped; its tag is not
            // required.
            if (!QRectF(QPointF(0, 0), size).contains(t.map(f.projection.point(a.lat, a.lon))))
                continue;
            QVERIFY2(std::any_of(tags.cbegin(), tags.cend(), [&](const SurfaceFrame::PlacedTag &g) { return g.id == a.id; }),
                     qPrintable(a.callsign + QStringLiteral(" has no tag")));
        }
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        f.draw(p, size);
    }
    QVERIFY(image.save(QDir(qfBinDir())
                           .filePath(QStringLiteral("ground-radar-crowded-%1-%2.png").arg(icao).arg(int(zoom)))));
}

// Aircraft at a taxiway crossing by the ends of two parallel runways, each with a three-line
// tag: every tag whole while there is room, none on a runway name or on another tag, and the
// same boxes frame after frame while nothing moves (they jumped and shrank to callsigns).
void TestGroundRadar::crossingTagsHoldStill_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QRectF>("area");
    QTest::newRow("three at the crossing") << 3 << QRectF();
    QTest::newRow("six at the crossing") << 6 << QRectF();
    QTest::newRow("six, the side column open") << 6 << QRectF(0, 0, 620, 600);
}

// With the same frame laid out three times, the boxes must be exactly equal, not only close. Any
// choice that depended on something other than the frame and the remembered slots would show up
// here.
void TestGroundRadar::crossingTagsHoldStill()
{
    QFETCH(int, count);
    QFETCH(QRectF, area);
    // Copies the small layout, so the runways can be replaced while its taxiways and labels stay.
    // The two new runways are 0.12 NM apart, which is 84 points at this scale, and the added
    // taxiway crosses both at x = 0.42.
    auto g = std::make_shared<SurfaceGeometry>(*layout());
    g->runways.clear();
    g->runways.append({QStringLiteral("06L/24R"), {QStringLiteral("06L"), QStringLiteral("24R")}, {-0.5, 0.06}, {0.5, 0.06}, 150 / 6076.0});
    g->runways.append({QStringLiteral("06R/24L"), {QStringLiteral("06R"), QStringLiteral("24L")}, {-0.5, -0.06}, {0.5, -0.06}, 150 / 6076.0});
    g->taxiways.moveTo(0.42, -0.3);
    g->taxiways.lineTo(0.42, 0.3);
    SurfaceFrame f = frameAt(700, g);
    // The camera is moved east, so x = 0.42 falls at 400 + 0.12 × 700 = 484. In the row with the
    // side column open, the area up to 620 leaves 136 points to the right of that.
    f.camera.center = {0.3, 0};
    f.tagSlots = std::make_shared<TagSlots>();
    f.tagArea = area;
    // Holding short and crossing at the east ends, a few dozen feet apart.
    const QList<QPointF> spots{{0.42, 0.1}, {0.42, 0.0}, {0.42, -0.1}, {0.40, 0.12}, {0.44, -0.12}, {0.42, 0.04}};
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("XNG%1").arg(10 + i);
        f.aircraft.append(plane(id, spots[i], 180));
        f.info.traffic.append(traffic(id, {id, QStringLiteral("A321 K/B4"), QStringLiteral("HOLD 24R")}));
    }
    f.works = [](const AircraftState &) { return true; };
    const QSizeF size(800, 600);
    const QTransform t = f.camera.transform(size);
    // The boxes of the runway names must come from the same transform as the tags, since both are
    // in canvas points.
    const QList<QRectF> names = f.designatorBoxes(t);
    QList<SurfaceFrame::PlacedTag> first;
    for (int frame = 0; frame < 3; ++frame) {
        const QList<SurfaceFrame::PlacedTag> tags = f.placeTags(t, size);
        QCOMPARE(tags.size(), qsizetype(count));
        for (qsizetype i = 0; i < tags.size(); ++i) {
            const SurfaceFrame::PlacedTag &tag = tags[i];
            // Unlike at the crowded gates, no tag may be cut here: there is room for all of them.
            QVERIFY2(tag.lines == 3, qPrintable(tag.id + QStringLiteral(" cut to %1 lines").arg(tag.lines)));
            for (const QRectF &n : names)
                QVERIFY2(!tag.box.intersects(n), qPrintable(tag.id + QStringLiteral(" on a runway name")));
            for (qsizetype j = i + 1; j < tags.size(); ++j)
                QVERIFY2(!tag.box.intersects(tags[j].box), qPrintable(tag.id + QStringLiteral(" meets ") + tags[j].id));
            if (!area.isEmpty())
                QVERIFY2(area.contains(tag.box), qPrintable(tag.id + QStringLiteral(" under the side column")));
        }
        // The first layout is kept as the reference and has nothing to be compared with yet.
        if (frame == 0) {
            first = tags;
            continue;
        }
        for (qsizetype i = 0; i < tags.size(); ++i) {
            // The ids are compared first, so that a change in the order of the list is not
            // reported as a box that moved.
            QCOMPARE(tags[i].id, first[i].id);
            QCOMPARE(tags[i].box, first[i].box);
        }
    }
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        f.draw(p, size);
    }
    QVERIFY(image.save(QDir(qfBinDir()).filePath(QStringLiteral("ground-radar-crossing-%1.png").arg(QTest::currentDataTag()).replace(u' ', u'-'))));
}

// Aircraft close together by the runway ends and on the taxiway between them, as a ground seat
// sees them at the whole field and closer: each tag stands by its own aircraft (no other symbol
// clearly nearer it, a short leader), no two leaders cross, none lies on a runway name or another tag,
// and the same boxes come back while nothing moves. Tags pushed out of their slots went up to
// 270 points away on leaders crossing each other.
void TestGroundRadar::tagsStandByTheirOwn_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QList<QPointF>>("spots");
    QTest::addColumn<QRectF>("area");
    // The same spots return at different scales: neighbours 0.04 NM apart are 28 points from each
    // other at 700 and only 16 at 400, which makes the whole-field row the tighter one.
    const QList<QPointF> pair{{0.42, 0.0}, {0.46, -0.02}};
    QTest::newRow("a pair on the taxiway") << 700.0 << pair << QRectF();
    const QList<QPointF> row{{0.40, 0.1}, {0.44, 0.1}, {0.48, 0.1}, {0.52, 0.1}};
    QTest::newRow("four abreast at the hold bars") << 700.0 << row << QRectF();
    const QList<QPointF> crossing{{0.42, 0.1}, {0.42, 0.04}, {0.42, -0.02}, {0.46, 0.07}, {0.38, 0.01}};
    QTest::newRow("five at the crossing") << 700.0 << crossing << QRectF();
    QTest::newRow("five at the crossing, whole field") << 400.0 << crossing << QRectF();
    QTest::newRow("five at the crossing, the dock open") << 700.0 << crossing << QRectF(0, 0, 800, 420);
}

// Rebuilds the leader of each tag from the aircraft's point and its box, then checks its length,
// its distance to the other symbols and whether it crosses another leader. These are the things by
// which a reader tells which tag belongs to which aircraft.
void TestGroundRadar::tagsStandByTheirOwn()
{
    QFETCH(double, scale);
    QFETCH(QList<QPointF>, spots);
    QFETCH(QRectF, area);
    auto g = std::make_shared<SurfaceGeometry>(*layout());
    g->runways.clear();
    g->runways.append({QStringLiteral("06L/24R"), {QStringLiteral("06L"), QStringLiteral("24R")}, {-0.5, 0.06}, {0.5, 0.06}, 150 / 6076.0});
    g->runways.append({QStringLiteral("06R/24L"), {QStringLiteral("06R"), QStringLiteral("24L")}, {-0.5, -0.06}, {0.5, -0.06}, 150 / 6076.0});
    g->taxiways.moveTo(0.42, -0.3);
    g->taxiways.lineTo(0.42, 0.3);
    SurfaceFrame f = frameAt(scale, g);
    f.camera.center = {0.3, 0};
    f.tagSlots = std::make_shared<TagSlots>();
    f.tagArea = area;
    for (qsizetype i = 0; i < spots.size(); ++i) {
        const QString id = QStringLiteral("N%1DN").arg(570 + i);
        f.aircraft.append(plane(id, spots[i], 240));
        f.info.traffic.append(traffic(id, {id, QStringLiteral("C68A stand 5"), QStringLiteral("Taxi to stand")}));
    }
    f.works = [](const AircraftState &) { return true; };
    const QSizeF size(800, 600);
    const QTransform t = f.camera.transform(size);
    const QList<QRectF> names = f.designatorBoxes(t);
    // The picture first, to look at when a check fails; its layout is the first frame's.
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        f.draw(p, size);
    }
    QVERIFY(image.save(QDir(qfBinDir()).filePath(QStringLiteral("ground-radar-own-%1.png").arg(QTest::currentDataTag()).replace(u' ', u'-'))));
    // Clamping each coordinate to the box gives the box's nearest point. For a box from (420, 270)
    // to (480, 300) and an aircraft at (400, 310) it is (420, 300). A point inside the box is its
    // own nearest, which makes a leader of length 0.
    const auto nearest = [](QPointF p, const QRectF &b) {
        return QPointF(std::clamp(p.x(), b.left(), b.right()), std::clamp(p.y(), b.top(), b.bottom()));
    };
    // Two segments cross when the ends of each lie on opposite sides of the other. The comparisons
    // are strict, so leaders that only touch at an end or lie along one another do not count as
    // crossing.
    const auto crosses = [](const QLineF &a, const QLineF &b) {
        // The sign of this cross product tells on which side of the line the point lies; 0 means
        // on the line.
        const auto side = [](const QLineF &l, QPointF p) {
            return (l.x2() - l.x1()) * (p.y() - l.y1()) - (l.y2() - l.y1()) * (p.x() - l.x1());
        };
        const double d1 = side(a, b.p1()), d2 = side(a, b.p2()), d3 = side(b, a.p1()), d4 = side(b, a.p2());
        return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
    };
    QList<SurfaceFrame::PlacedTag> first;
    for (int frame = 0; frame < 3; ++frame) {
        const QList<SurfaceFrame::PlacedTag> tags = f.placeTags(t, size);
        QCOMPARE(tags.size(), spots.size());
        for (qsizetype i = 0; i < tags.size(); ++i) {
            const SurfaceFrame::PlacedTag &tag = tags[i];
            // This is measured to the edge of the box, not to its middle, so a wide tag is not
            // counted as further away.
            const QLineF leader(tag.at, nearest(tag.at, tag.box));
            QVERIFY2(leader.length() <= 72, qPrintable(tag.id + QStringLiteral(" %1 points from its aircraft").arg(leader.length())));
            // Each pair is met from both sides, because the distance check is not symmetric: one
            // tag may stand by its neighbour while the neighbour's tag stands correctly.
            for (const SurfaceFrame::PlacedTag &other : tags) {
                if (other.id == tag.id)
                    continue;
                // Within a symbol's length of each other, the leader tells whose it is.
                QVERIFY2(QLineF(other.at, nearest(other.at, tag.box)).length() + 8 >= leader.length(),
                         qPrintable(tag.id + QStringLiteral(" stands by ") + other.id));
                QVERIFY2(!crosses(leader, QLineF(other.at, nearest(other.at, other.box))),
                         qPrintable(tag.id + QStringLiteral("'s leader crosses ") + other.id + QStringLiteral("'s")));
                QVERIFY2(!tag.box.intersects(other.box), qPrintable(tag.id + QStringLiteral(" meets ") + other.id));
            }
            // A slight overlap with a runway name is accepted up to TagLayout's own limit, so the
            // test follows that constant instead of asking for no contact at all.
            for (const QRectF &n : names)
                QVERIFY2(TagLayout::coverOf(tag.box, {n}) <= TagLayout::kNameTouch,
                         qPrintable(tag.id + QStringLiteral(" on a runway name")));
            if (!area.isEmpty())
                QVERIFY2(area.contains(tag.box), qPrintable(tag.id + QStringLiteral(" under the dock")));
        }
        if (frame == 0) {
            first = tags;
            continue;
        }
        for (qsizetype i = 0; i < tags.size(); ++i)
            QCOMPARE(tags[i].box, first[i].box);
    }
}

// While the camera pans or zooms the layout's picture is moved and scaled, not repainted: every
// frame stays close to an exact one, the picture is painted at most twice (when the move starts
// and when it stops) and the settled frame is the one a view drawn afresh shows.
void TestGroundRadar::movingCameraKeepsTheLayoutPicture_data()
{
    // The pan is in NM on the plane and is added to the camera's centre; the zoom multiplies its
    // scale. The last column chooses between a glide, whose end is known in advance, and a move by
    // input, whose end is not.
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("panNm");
    QTest::addColumn<bool>("glide");
    QTest::newRow("pan by input") << 1.0 << QPointF(0.2, -0.1) << false;
    QTest::newRow("wheel zoom in") << 1.4 << QPointF() << false;
    QTest::newRow("wheel zoom out") << 1 / 1.4 << QPointF() << false;
    QTest::newRow("glide in and across") << 1.6 << QPointF(0.1, 0.05) << true;
    QTest::newRow("glide out") << 0.6 << QPointF() << true;
}

// Goes through the move first and collects every frame, then reads the build counter, and only
// then draws the exact frames to compare with. Drawing those earlier would add their own builds to
// the count.
void TestGroundRadar::movingCameraKeepsTheLayoutPicture()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, panNm);
    QFETCH(bool, glide);
    SurfaceFrame f = frameAt(700);
    f.aircraft = {plane(QStringLiteral("A1"), {0.1, 0.2}, 90)};
    f.info.traffic = {traffic(QStringLiteral("A1"))};
    // A runway state is set so the comparison covers the wash along with the layout, the aircraft
    // and its tag.
    f.info.runways.insert(QStringLiteral("09/27"), QStringLiteral("occupied"));
    const QSize size(800, 600);
    const auto draw = [&f, size](QImage &image) {
        QPainter p(&image);
        f.draw(p, size);
    };
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    draw(image);
    // The counter is a running total, so its value after the first still frame is taken as the
    // starting point.
    const int still = SurfaceFrame::layoutPictureBuilds();

    ScopeCamera target = f.camera;
    target.scale *= zoom;
    target.center += panNm;
    QList<std::pair<ScopeCamera, QImage>> frames;
    // The steps are worked out once, before the loop body changes the frame's camera, so they all
    // start from the camera at rest.
    for (const ScopeCamera &camera : CameraPath::steps(f.camera, target, 6, glide)) {
        f.camera = camera;
        // Only a glide tells the frame where the camera will end; for a move by input it stays
        // empty, and the frame has to notice for itself that the camera has stopped.
        f.glideTo = glide ? std::optional(target) : std::nullopt;
        draw(image);
        // The same image is painted again in the next step, so each frame is stored as a copy of
        // its own.
        frames.append({camera, image.copy()});
    }
    // A glide's last step draws without it; a move by input stops when two frames repeat it.
    f.glideTo.reset();
    draw(image);
    draw(image);
    const int builds = SurfaceFrame::layoutPictureBuilds() - still;
    QVERIFY2(builds <= 2, qPrintable(QString::number(builds)));
    // The settled frame goes in last, with the target camera. The final comparison relies on that
    // position.
    frames.append({target, image.copy()});

    // A second view drawn thrice at each camera: the third time it is at rest and exact.
    QImage exact(size, QImage::Format_ARGB32_Premultiplied);
    for (const auto &[camera, drawn] : std::as_const(frames)) {
        f.camera = camera;
        for (int i = 0; i < 3; ++i)
            draw(exact);
        const int stray = CameraPath::strayPixels(drawn, exact);
        // At 800 × 600 the limit is 4800 pixels, one in a hundred. A scaled picture may differ a
        // little along its edges, so frames on the way are not held to equality.
        QVERIFY2(stray < size.width() * size.height() / 100, qPrintable(QString::number(stray)));
    }
    // The loop ended with the target camera, so exact now holds the settled view. This frame must
    // match pixel for pixel, which shows that no scaled picture is left once the camera rests.
    QCOMPARE(frames.last().second, exact);
}

} // namespace tst_groundradar

// Supplies main() with the application object that fonts and painting need. The moc output is
// included after it because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(tst_groundradar::TestGroundRadar)
#include "tst_groundradar.moc"
