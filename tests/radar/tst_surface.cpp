/*
 * Checks the airport surface data on its way from JSON to drawable shapes, and the smaller
 * messages that go with it. SurfaceMapData decodes a layout strictly, and SurfaceGeometry projects
 * it onto the radar plane in nautical miles and works out its bounds. Layouts come from one
 * fixture, used as it is, with a single value replaced, or with its runways and taxi routes
 * exchanged for hand-made ones. The frame info and dock line tests use JSON written in place and
 * need no geometry.
 */
#include "protocol/SurfaceFrameInfo.h"
#include "protocol/SurfaceGeometry.h"
#include "protocol/SurfaceMapData.h"
#include "radar/SurfaceDockLine.h"

#include "radar/RadarFixture.h"

#include <QTest>

using namespace RadarFixture;

namespace {

// Building the geometry and making test positions share this projection, so a plane point turned
// into latitude and longitude comes back as the same point.
const NMProjection kProj = NMProjection::radarMap();

// Meant for layouts that must decode. A failure ends the run, since there is no data to build
// from, so the tests for bad layouts call fromJson themselves.
SurfaceGeometry geometryOf(const QByteArray &json)
{
    auto data = SurfaceMapData::fromJson(json);
    if (!data)
        qFatal("surface does not decode: %s", qPrintable(data.error()));
    return SurfaceGeometry(*data, kProj);
}

// [lat, lon] of a plane point, for hand-made layouts.
QJsonArray latLon(double x, double y)
{
    return {kProj.lat0 + y / 60.0, kProj.lon0 + x / (60.0 * kProj.cosLat0)};
}

// Only the two end points vary. The width does not affect the expected bounds, which run from end
// point to end point.
QJsonObject runway(const QJsonArray &a, const QJsonArray &b)
{
    return {{"ref", "R"}, {"ends", QJsonArray{"09", "27"}}, {"a", a}, {"b", b}, {"widthFt", 150}};
}

// The fixture with only the given runways: no taxiways or taxilanes.
QByteArray onlyRunways(const QJsonArray &runways)
{
    QJsonObject o = object("surface.json");
    o["taxiways"] = QJsonArray();
    o["taxilanes"] = QJsonArray();
    o["runways"] = runways;
    return text(o);
}

} // namespace

// There are no members, so each slot builds the geometry or message it needs and none depends on
// another having run.
class TstSurface : public QObject
{
    Q_OBJECT

private slots:
    // Unusable shapes are left out without failing the whole layout, so the counts below are
    // smaller than the number of entries in the fixture.
    void buildsTheFixture()
    {
        const SurfaceGeometry g = geometryOf(bytes("surface.json"));
        QCOMPARE(g.icao, QStringLiteral("KLAX"));
        QF_COMPARE_POINT(g.center, 0, 0);
        // Aprons: the 2-point polygon is skipped; a triangle and a square remain, closed.
        const auto aprons = g.aprons.toSubpathPolygons();
        // Each polygon becomes one subpath of a shared painter path, so splitting the path again
        // gives the number of polygons that were kept.
        QCOMPARE(aprons.size(), 2);
        QCOMPARE(aprons[0].size(), 4); // three corners and the closing point
        QVERIFY(g.hangars.isEmpty());
        QCOMPARE(g.terminals.toSubpathPolygons().size(), 1);
        // Taxiways: 3 and 5 numbers add nothing; one two-point subpath.
        const auto taxiways = g.taxiways.toSubpathPolygons();
        QCOMPARE(taxiways.size(), 1);
        // A taxi segment is a flat list of latitude and longitude pairs. Four numbers make one
        // line of two points, and it stays open, unlike the aprons with their closing point.
        QCOMPARE(taxiways[0].size(), 2);
        QF_COMPARE_POINT(taxiways[0][0], 0.5, 0.5);
        QF_COMPARE_POINT(taxiways[0][1], 0.5, 1.5);
        QCOMPARE(g.standLines.toSubpathPolygons().size(), 2);

        QCOMPARE(g.runways.size(), 1);
        QCOMPARE(g.runways[0].ends, (QStringList{"06L", "24R"}));
        // Feet become nautical miles with 6076 feet to the mile, so 150 feet is about 0.0247 NM.
        QCOMPARE(g.runways[0].widthNm, 150.0 / 6076.0);
        QF_COMPARE_POINT(g.runways[0].a, -0.5, -0.25);
        QCOMPARE(g.holdBars.size(), 1);
        QF_COMPARE_POINT(g.holdBars[0].toward, 0.5, -0.1);
        QCOMPARE(g.spots[0].text, QStringLiteral("S1"));
        QCOMPARE(g.stands[1].text, QStringLiteral("102"));
        QF_COMPARE_POINT(g.stands[1].at, 0, 0); // empty position: the projection centre

        QList<bool> spine, primary;
        // Both flags are collected for all labels, so a mismatch in their number or order shows as
        // well as a wrong flag.
        for (const auto &l : g.labels) {
            spine << l.spine;
            primary << l.primary;
        }
        QCOMPARE(spine, (QList<bool>{true, false, false, false})); // only "spine" exactly
        QCOMPARE(primary, (QList<bool>{true, false, false, true}));
    }

    void boundsIgnoreAreasFarAway()
    {
        // Taxiway (0.5, 0.5)-(0.5, 1.5), taxilane (0.2, 0.6)-(0.7, 0.6), runway (-0.5, -0.25)-(1.5, 0.25);
        // the far apron at (50, 50) and the stand line at (90, 90) do not count.
        const QRectF b = geometryOf(bytes("surface.json")).bounds;
        // Plane y grows to the north, so topLeft holds the smallest x and y, which is the
        // south-west corner. The runway gives -0.5, -0.25 and the right edge 1.5, and the taxiway
        // gives the upper limit of 1.5.
        QF_COMPARE_POINT(b.topLeft(), -0.5, -0.25);
        QF_COMPARE_POINT(b.bottomRight(), 1.5, 1.5);
    }

    // If the counted shapes have no extent in one direction, the bounds become a square of 2 by 2
    // NM around the layout's centre. A centre at (5, -2) therefore gives x from 4 to 6 and y from
    // -3 to -1.
    void boundsFallBack_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QRectF>("bounds");
        // With no runways, taxiways or taxilanes nothing counts towards the bounds, although the
        // fixture's aprons and stand lines are still there.
        QTest::newRow("nothing counted") << onlyRunways({}) << QRectF(-1, -1, 2, 2);
        // Both ends have the same latitude, so the box is several miles long but has no height,
        // and the square replaces it.
        QTest::newRow("east-west runway alone")
            << onlyRunways({runway(QJsonArray{33.9425, -118.4081}, QJsonArray{33.9425, -118.3})}) << QRectF(-1, -1, 2, 2);
        // A box with both width and height is used as it is, with no margin added and no minimum
        // size of 2 NM.
        QTest::newRow("runway (0,0)-(1,1)") << onlyRunways({runway(latLon(0, 0), latLon(1, 1))}) << QRectF(0, 0, 1, 1);
        QTest::newRow("two runway ends on one point") << onlyRunways({runway(latLon(3, 3), latLon(3, 3))})
                                                      << QRectF(-1, -1, 2, 2);
        QJsonObject centred = QJsonDocument::fromJson(onlyRunways({})).object();
        centred["center"] = latLon(5, -2);
        QTest::newRow("square around the centre") << text(centred) << QRectF(4, -3, 2, 2);
        // A lone point-like taxiway (both ends equal) still counts as a zero-size box.
        QJsonObject dot = QJsonDocument::fromJson(onlyRunways({runway(latLon(2, 0), latLon(2, 0))})).object();
        // One segment holds four numbers in a row, so the second position is appended as two
        // single values and not as a nested list.
        QJsonArray seg = latLon(0, 2);
        seg.append(latLon(0, 2).at(0));
        seg.append(latLon(0, 2).at(1));
        dot["taxiways"] = QJsonArray{seg};
        // Neither shape has any size, but together the points (0, 2) and (2, 0) span the box from
        // (0, 0) to (2, 2), so the square is not needed.
        QTest::newRow("a point taxiway and a point runway") << text(dot) << QRectF(0, 0, 2, 2);
    }
    void boundsFallBack()
    {
        QFETCH(QByteArray, json);
        QFETCH(QRectF, bounds);
        const QRectF b = geometryOf(json).bounds;
        QF_COMPARE_POINT(b.topLeft(), bounds.left(), bounds.top());
        QF_COMPARE_POINT(b.bottomRight(), bounds.right(), bounds.bottom());
    }

    void runwayWidthInNauticalMiles()
    {
        // A width of 6076 feet is exactly one nautical mile, so the result can be compared without
        // rounding. The path names keys and list positions, separated by slashes.
        const auto g = geometryOf(withValue("surface.json", "runways/0/widthFt", 6076));
        QCOMPARE(g.runways[0].widthNm, 1.0);
    }

    // Each row spoils one place in a fixture that otherwise decodes, so a failure can have only
    // that cause. One bad value anywhere, even deep in a list, rejects the whole layout.
    void strictLayoutDecode_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value");
        // An undefined value stands for a key that is absent. It is not the same as JSON null,
        // which the segment row uses.
        const QJsonValue gone(QJsonValue::Undefined);
        QTest::newRow("no standLines") << "standLines" << gone;
        QTest::newRow("stand without at") << "stands/0/at" << gone;
        QTest::newRow("label without primary") << "labels/2/primary" << gone;
        QTest::newRow("runway ends not texts") << "runways/0/ends/1" << QJsonValue(24);
        QTest::newRow("polygon corner not a list") << "terminals/0/1" << QJsonValue(1.0);
        QTest::newRow("segment holds null") << "taxiways/0/1" << QJsonValue();
        QTest::newRow("icao a number") << "icao" << QJsonValue(1.0);
        QTest::newRow("hold bar without toward") << "holdBars/0/toward" << gone;
    }
    void strictLayoutDecode()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QVERIFY(!SurfaceMapData::fromJson(withValue("surface.json", path, value)));
    }

    // All four top-level fields are required, but each may be empty. The rejected rows either lack
    // a required field or hold a number where text belongs, in one case inside a traffic entry's
    // list of lines.
    void frameInfo_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("decodes");
        const QByteArray traffic = R"({"callsign":"AAL1","lines":["AAL1","B738"],"arrival":true,"readyPush":false,"parked":false,"onSurface":true})";
        QTest::newRow("full") << QByteArray(R"({"runways":{"06L/24R":"occupied","07R":"closed"},"summary":"West flow",
                                               "traffic":[)" + traffic + R"(],"selectedPath":[33.9,-118.4,33.91,-118.41]})")
                              << true;
        QTest::newRow("all empty") << QByteArray(R"({"runways":{},"summary":"","traffic":[],"selectedPath":[]})") << true;
        QTest::newRow("traffic without onSurface")
            << QByteArray(R"({"runways":{},"summary":"","traffic":[{"callsign":"A","lines":[],"arrival":false,"readyPush":false,"parked":false}],"selectedPath":[]})")
            << false;
        QTest::newRow("runway state not text") << QByteArray(R"({"runways":{"07R":1},"summary":"","traffic":[],"selectedPath":[]})") << false;
        QTest::newRow("no summary") << QByteArray(R"({"runways":{},"traffic":[],"selectedPath":[]})") << false;
        QTest::newRow("lines hold a number")
            << QByteArray(R"({"runways":{},"summary":"","traffic":[{"callsign":"A","lines":[1],"arrival":false,"readyPush":false,"parked":false,"onSurface":true}],"selectedPath":[]})")
            << false;
    }
    void frameInfo()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, decodes);
        const auto info = SurfaceFrameInfo::fromJson(json);
        QCOMPARE(bool(info), decodes);
        // Only the full row both decodes and has traffic, so these literal values belong to it.
        // Rejected rows skip this block and the next one.
        if (info && !info->traffic.isEmpty()) {
            QCOMPARE(info->runways.value("07R"), QStringLiteral("closed")); // unknown states decode
            QCOMPARE(info->traffic[0].lines, (QStringList{"AAL1", "B738"}));
            QVERIFY(info->traffic[0].arrival && info->traffic[0].onSurface && !info->traffic[0].parked);
            // The path is a flat list of latitude and longitude pairs, so four numbers are two
            // points.
            QCOMPARE(info->selectedPath.size(), 4);
        }
        if (info && info->traffic.isEmpty())
            QCOMPARE(*info, SurfaceFrameInfo::empty());
    }

    // The id is the first of slot, cmd and text that is present, and an item with none of them has
    // an empty id. The prefix keeps slots apart from the others: a slot named handoff gives
    // "slot:handoff", while a cmd of the same name would give plain "handoff".
    void dockItemIdentity_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("id");
        QTest::newRow("slot wins over cmd") << QByteArray(R"({"slot":"handoff","cmd":"taxi","text":"Taxi"})") << "slot:handoff";
        QTest::newRow("cmd over text") << QByteArray(R"({"cmd":"taxi 24R","text":"Taxi"})") << "taxi 24R";
        QTest::newRow("text alone") << QByteArray(R"({"text":"Hold"})") << "Hold";
        QTest::newRow("empty item") << QByteArray("{}") << "";
        QTest::newRow("nulls are absent") << QByteArray(R"({"slot":null,"cmd":null,"text":"T"})") << "T";
    }
    void dockItemIdentity()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, id);
        const auto line = SurfaceDockLine::fromJson(R"({"label":"Ground","items":[)" + item + "]}");
        // The error text is asked for only when decoding failed. The check also has to come before
        // items[0] is read.
        QVERIFY2(line, line ? "" : qPrintable(line.error()));
        QCOMPARE(line->items[0].id(), id);
    }

    // Optional fields may be missing or null, but a value of the wrong type is an error, not an
    // absence.
    void dockLineDecode()
    {
        const auto line = SurfaceDockLine::fromJson(R"({"label":"Taxi","items":[
            {"cmd":"t 24R","wide":null,"go":true,"preview":{"pathLatlon":[33.9,-118.4],"taxiways":["B","C"]}},
            {"text":"Hold","preview":null}]})");
        QVERIFY(line);
        QCOMPARE(line->items[0].wide, std::nullopt); // null reads like missing
        // go has three states: true, false and not given. The comparison is therefore with an
        // optional and not with a plain bool.
        QCOMPARE(line->items[0].go, std::optional(true));
        QVERIFY(line->items[0].preview);
        QCOMPARE(line->items[0].preview->taxiways, (QStringList{"B", "C"}));
        QCOMPARE(line->items[1].preview, std::nullopt);

        // Label and items are both required, and a preview that is present must have its taxiways.
        // The last case shows that text in place of a bool rejects the whole line and not just the
        // one item.
        QVERIFY(!SurfaceDockLine::fromJson(R"({"items":[]})"));
        QVERIFY(!SurfaceDockLine::fromJson(R"({"label":"x"})"));
        QVERIFY(!SurfaceDockLine::fromJson(R"({"label":"x","items":[{"preview":{"pathLatlon":[]}}]})"));
        QVERIFY(!SurfaceDockLine::fromJson(R"({"label":"x","items":[{"go":"yes"}]})"));
    }
};

// Painter paths and JSON need no display, so these tests run with a core application and without a
// window system.
QTEST_GUILESS_MAIN(TstSurface)
#include "tst_surface.moc"
