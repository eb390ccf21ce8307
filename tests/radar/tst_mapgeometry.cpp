/*
 * Checks that map JSON decodes strictly and that the decoded data turns into the right radar
 * geometry, in nautical miles around a fixed centre. The tests start from the map.json fixture,
 * either as it stands or with one value replaced through withValue. Those about geometry pass the
 * decoded MapData to MapGeometry and compare paths, labels, bounds and magnetic variation with
 * worked numbers. Qt Test calls the private slots one by one, and a slot with a _data partner runs
 * once per row. No slot keeps state for the next, so they can run in any order.
 */
#include "common/ExpectedCheck.h"
#include "protocol/MapData.h"
#include "protocol/MapGeometry.h"

#include "radar/RadarFixture.h"

#include <QTest>

#include <cmath>

using namespace RadarFixture;

class TstMapGeometry : public QObject
{
    Q_OBJECT

    static MapGeometry fixtureMap()
    {
        auto data = MapData::fromJson(bytes(QStringLiteral("map.json")));
        // A failed QVERIFY does a bare return, which a helper that returns a value cannot use, so
        // a bad fixture aborts the whole run here.
        if (!data)
            qFatal("map fixture does not decode: %s", qPrintable(data.error()));
        return MapGeometry(*data);
    }

    // The pointer goes into m.sectors, so m must outlive it: keep the map in a local rather than
    // passing fixtureMap() directly. An unknown id gives nullptr.
    static const MapGeometry::SectorPath *sector(const MapGeometry &m, const QString &id)
    {
        for (const auto &s : m.sectors)
            if (s.id == id)
                return &s;
        return nullptr;
    }

private slots:
    void decodesTheFixture()
    {
        auto data = MapData::fromJson(bytes(QStringLiteral("map.json")));
        QF_VERIFY_EXPECTED(data);
        QCOMPARE(data->airports.size(), 5);
        QCOMPARE(data->airports[0].elevFt, 128.0);
        // Decoding keeps all five sectors, including EMPTY, which MapGeometry later leaves out.
        QCOMPARE(data->sectors.size(), 5);
        QCOMPARE(data->sectors[0].airportIcao, std::nullopt);
        QCOMPARE(data->sectors[1].airportIcao, std::nullopt); // null reads as absent
        QCOMPARE(data->sectors[3].airportIcao, std::optional<QString>(QStringLiteral("KLAX")));
        QCOMPARE(data->sectors[2].labelAt, std::nullopt);
        // An empty labelAt list must stay distinct from an absent one: the first puts a label at
        // the origin, the second gives no label.
        QCOMPARE(data->sectors[1].labelAt, std::optional<QList<double>>(QList<double>{}));
    }

    // Each row breaks one value, and the whole decode must fail rather than skip the bad entry.
    // The path given to withValue uses slashes, while the error names the same place with dots and
    // brackets: sectors/1/kind becomes sectors[1].kind.
    void strictDecodeRejectsTheWholeMap_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed
        QTest::addColumn<QString>("mentions");
        const QJsonValue gone(QJsonValue::Undefined);
        QTest::newRow("sector without kind") << "sectors/1/kind" << gone << "sectors[1].kind";
        QTest::newRow("airport without elevFt") << "airports/3/elevFt" << gone << "airports[3].elevFt";
        QTest::newRow("no fixes list") << "fixes" << gone << "fixes";
        QTest::newRow("shape without ceiling") << "sectors/0/shapes/0/ceilingFt" << gone
                                               << "sectors[0].shapes[0].ceilingFt";
        QTest::newRow("runway heading null") << "runways/1/hdgTrue" << QJsonValue() << "runways[1].hdgTrue";
        QTest::newRow("magvar as text") << "airports/0/magvar" << QJsonValue(QStringLiteral("12"))
                                        << "airports[0].magvar";
        // A bad number inside a position is looked for under the list's name, fixes[0].pos,
        // without its index; a bad ring point below is expected with its index, pts[2].
        QTest::newRow("position holds text") << "fixes/0/pos/1" << QJsonValue(QStringLiteral("x"))
                                             << "fixes[0].pos";
        QTest::newRow("ring point not a list") << "rings/0/pts/2" << QJsonValue(3.0) << "rings[0].pts[2]";
        QTest::newRow("labelAt of the wrong type") << "sectors/0/labelAt" << QJsonValue(true)
                                                   << "sectors[0].labelAt";
        QTest::newRow("airportIcao a number") << "sectors/3/airportIcao" << QJsonValue(1.0)
                                              << "sectors[3].airportIcao";
        QTest::newRow("sector entry not an object") << "sectors/4" << QJsonValue(QStringLiteral("TWR"))
                                                    << "sectors[4]";
    }
    void strictDecodeRejectsTheWholeMap()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(QString, mentions);
        const auto data = MapData::fromJson(withValue(QStringLiteral("map.json"), path, value));
        QVERIFY(!data);
        // Matching by substring leaves the rest of the message free to change, and the full text
        // is printed on failure.
        QVERIFY2(data.error().contains(mentions), qPrintable(data.error()));
    }

    void notJsonIsAnError_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("{\"airports\": [");
        // This row and the next are well-formed JSON, so a syntax check alone would let them
        // through; the top level must be an object.
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("a list") << QByteArray("[]");
    }
    void notJsonIsAnError()
    {
        QFETCH(QByteArray, text);
        const auto data = MapData::fromJson(text);
        QVERIFY(!data);
        QVERIFY(!data.error().isEmpty());
    }

    void projection_data()
    {
        QTest::addColumn<QList<double>>("latLon");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // This centre is the origin of the projection; x grows to the east and y to the north.
        QTest::newRow("centre") << QList<double>{33.9425, -118.4081} << 0.0 << 0.0;
        QTest::newRow("one degree north") << QList<double>{34.9425, -118.4081} << 0.0 << 60.0;
        // A degree of longitude shrinks by the cosine of the centre's latitude: cos(33.9425°) is
        // about 0.8296, so 60 NM becomes about 49.78.
        QTest::newRow("one degree east") << QList<double>{33.9425, -117.4081} << 60 * 0.8295983410277329 << 0.0;
        // Without a longitude x stays 0, and y is (34.5 - 33.9425) * 60 = 33.45.
        QTest::newRow("latitude only") << QList<double>{34.5} << 0.0 << 33.45;
        QTest::newRow("empty") << QList<double>{} << 0.0 << 0.0;
        QTest::newRow("extra numbers ignored") << QList<double>{34.9425, -118.4081, 5000} << 0.0 << 60.0;
    }
    void projection()
    {
        QFETCH(QList<double>, latLon);
        QFETCH(double, x);
        QFETCH(double, y);
        QF_COMPARE_POINT(NMProjection::radarMap().point(latLon), x, y);
    }

    void sectorsLabelsAndEmptyShapes()
    {
        const MapGeometry m = fixtureMap();
        QStringList ids;
        for (const auto &s : m.sectors)
            ids << s.id;
        // A mismatch ends the test here, so the lookups below, which use the result of sector()
        // without a null check, find their ids.
        QCOMPARE(ids, (QStringList{"SCT1", "ZLA2", "NOPTS", "TWR"})); // EMPTY has no shapes

        const auto *sct = sector(m, "SCT1");
        QVERIFY(sct->label);
        QCOMPARE(sct->label->text, QStringLiteral("SCT"));
        QF_COMPARE_POINT(sct->label->at, 0.0, 33.45);
        QVERIFY(sct->label->name.isEmpty());
        QVERIFY(sct->path.contains(QPointF(15, 15)));
        // SCT1 reaches from 0 to 30 on both axes, so x = 31 lies just outside.
        QVERIFY(!sct->path.contains(QPointF(31, 15)));

        QF_COMPARE_POINT(sector(m, "ZLA2")->label->at, 0.0, 0.0); // empty labelAt: the origin
        QF_COMPARE_POINT(sector(m, "TWR")->label->at, 0.0, 0.0);  // extra number ignored
        QVERIFY(!sector(m, "NOPTS")->label);
        QVERIFY(sector(m, "NOPTS")->path.isEmpty());
        // The triangle plus a point-less shape: one closed subpath.
        QCOMPARE(sector(m, "ZLA2")->path.toSubpathPolygons().size(), 1);
    }

    void ringsByClass()
    {
        const MapGeometry m = fixtureMap();
        // Only "B" is class B; b, C, D and "" land on the class C/D path. The empty ring adds nothing.
        QCOMPARE(m.classB.toSubpathPolygons().size(), 1);
        // A ring with an unknown or empty class is still drawn, and the match is case-sensitive,
        // so "b" counts here and not as class B.
        QCOMPARE(m.classCD.toSubpathPolygons().size(), 4);
        QVERIFY(m.classB.contains(QPointF(15, 15)));
        QVERIFY(!m.classCD.contains(QPointF(15, 15)));
    }

    void runwaysRunFromTheThreshold()
    {
        const MapGeometry m = fixtureMap();
        const auto lines = m.runways.toSubpathPolygons();
        QCOMPARE(lines.size(), 2);
        // A closed subpath would repeat its first point at the end, giving three points for a
        // single line.
        QCOMPARE(lines[0].size(), 2); // open: no closing point
        QF_COMPARE_POINT(lines[0][0], 0.0, 0.0);
        // Headings run clockwise from true north, so the end is the threshold plus length * (sin,
        // cos): for 90 degrees that is (1, 0).
        QF_COMPARE_POINT(lines[0][1], 1.0, 0.0); // heading 90, 6076.12 ft: 1 NM east
        QF_COMPARE_POINT(lines[1][0], 5.0, 5.0);
        QF_COMPARE_POINT(lines[1][1], 5.0, 7.0); // heading 0, 2 NM north
    }

    void airportAndFixLabels()
    {
        const MapGeometry m = fixtureMap();
        QStringList texts;
        for (const auto &a : m.airports)
            texts << a.text;
        // The leading K goes only from a four-letter code: KLAX shows as LAX, while KL keeps its
        // K. The repeated airport still gets its own label.
        QCOMPARE(texts, (QStringList{"LAX", "KL", "PHNL", "L35", "LAX"}));
        QCOMPARE(m.airports[0].name, QStringLiteral("Los Angeles International"));
        QStringList fixes;
        for (const auto &f : m.fixes)
            fixes << f.text;
        QCOMPARE(fixes, (QStringList{"SEAVU", "SHORT"})); // LAX (3) and TOOLONG (7) get none
        // Indexes here count the labels that were kept, not the entries in the JSON list.
        QF_COMPARE_POINT(m.fixes[0].at, 10.0, 20.0);
        QF_COMPARE_POINT(m.fixes[1].at, 0.0, 33.45);
    }

    void magneticVariation_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<double>("east");
        // Points are projected nautical miles, not latitude and longitude.
        QTest::newRow("on LAX") << QPointF(0, 0) << 12.0;
        QTest::newRow("nearer KL") << QPointF(0, 40) << 5.0;
        QTest::newRow("nearer PHNL") << QPointF(45, 0) << 10.0;
        QTest::newRow("near the duplicate") << QPointF(190, 190) << 99.0;
    }
    void magneticVariation()
    {
        QFETCH(QPointF, at);
        QFETCH(double, east);
        QCOMPARE(fixtureMap().magvarNear(at), east);
    }

    void equallyNearAirportsTheEarlierWins()
    {
        // PHNL moved onto LAX: every point is as near to one as to the other.
        auto data = MapData::fromJson(withValue("map.json", "airports/2/pos", QJsonArray{33.9425, -118.4081}));
        QVERIFY(data);
        const MapGeometry m(*data);
        QCOMPARE(m.magvarNear(QPointF(0, 0)), 12.0);
        // This point is 5 NM from both airports. PHNL's own value is 10, so a search that let a
        // later equal distance win would return that instead of 12.
        QCOMPARE(m.magvarNear(QPointF(3, -4)), 12.0);
    }

    void magvarTablesKeepEveryAirportButTheFirstCode()
    {
        const MapGeometry m = fixtureMap();
        QCOMPARE(m.magvars.size(), 5);
        // The nearest-airport table keeps the duplicate with its 99, which is why a point near it
        // reads 99 above.
        QCOMPARE(m.magvars[4].east, 99.0);
        // The table by code is keyed by the full code, not the shortened label, and the first
        // entry wins, so five airports leave four keys.
        QCOMPARE(m.magvarByField.value("KLAX"), 12.0);
        QCOMPARE(m.magvarByField.value("L35"), 11.5);
        QCOMPARE(m.magvarByField.size(), 4);
    }

    void noAirportsGivesTwelve()
    {
        // An empty list is valid input, unlike a missing one, and the variation then falls back to
        // 12 at any distance.
        auto data = MapData::fromJson(withValue("map.json", "airports", QJsonArray()));
        QVERIFY(data);
        const MapGeometry m(*data);
        QCOMPARE(m.magvarNear(QPointF(0, 0)), 12.0);
        QCOMPARE(m.magvarNear(QPointF(-500, 1e6)), 12.0);
    }

    void sectorBounds_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("hasBox");
        QTest::addColumn<QRectF>("box");
        QTest::newRow("empty set") << QStringList{} << false << QRectF();
        // Ids must match in full: SCT is the label text of SCT1, not its id.
        QTest::newRow("unknown ids") << QStringList{"NOPE", "SCT"} << false << QRectF();
        QTest::newRow("no shapes") << QStringList{"EMPTY"} << false << QRectF();
        QTest::newRow("only point-less shapes") << QStringList{"NOPTS"} << false << QRectF();
        QTest::newRow("one sector") << QStringList{"SCT1"} << true << QRectF(0, 0, 30, 30);
        // The box is the union of both sectors: ZLA2 extends it to -20 and -10, SCT1 to 30 and 30,
        // hence 50 wide and 40 high.
        QTest::newRow("two sectors") << QStringList{"SCT1", "ZLA2"} << true << QRectF(-20, -10, 50, 40);
        QTest::newRow("with an empty one") << QStringList{"NOPTS", "TWR"} << true << QRectF(-1, -1, 2, 2);
    }
    void sectorBounds()
    {
        QFETCH(QStringList, ids);
        QFETCH(bool, hasBox);
        QFETCH(QRectF, box);
        const auto got = fixtureMap().sectorBounds(QSet<QString>(ids.begin(), ids.end()));
        QCOMPARE(bool(got), hasBox);
        if (hasBox) {
            // With y growing northwards, Qt's top is the smaller y, so topLeft is the south-west
            // corner.
            QF_COMPARE_POINT(got->topLeft(), box.left(), box.top());
            QF_COMPARE_POINT(got->bottomRight(), box.right(), box.bottom());
        }
    }
};

// Runs without a GUI application, so no display is needed. The .moc include below must stay,
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstMapGeometry)
#include "tst_mapgeometry.moc"
