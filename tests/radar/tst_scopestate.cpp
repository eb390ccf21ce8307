/*
 * Checks the state behind the radar scope: the camera's mapping between plane and view, the stored
 * view settings, and the sector focus with its cache. The settings tests pass values through a
 * temporary SettingsStore, filled before a ScopeSettings object reads it or inspected after one
 * has written to it. Focus shapes come from a map fixture decoded into MapGeometry, and are built
 * either directly with ScopeFocus::build or through FocusCache, which counts its builds. A slot
 * with a _data partner runs once per row, and each row streams its values in the order the columns
 * were added.
 */
#include "engine/SettingsStore.h"
#include "protocol/MapData.h"
#include "radar/FocusCache.h"
#include "radar/ScopeCamera.h"
#include "radar/ScopeSettings.h"

#include "radar/RadarFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace RadarFixture;

// Qt Test calls the private slots one after another on a single object, so anything kept in a
// member is shared by all of them. The only member is the source of temporary stores.
class TstScopeState : public QObject
{
    Q_OBJECT

    RadarFixture::TempStores m_stores;
    // The caller owns the store and must keep it alive longer than any ScopeSettings built on it,
    // which is why the tests declare the store first.
    std::unique_ptr<SettingsStore> freshStore() { return m_stores.fresh(); }

    // Decodes the map afresh on each call and returns it by value, so a test may keep it or pass
    // it on as a temporary.
    static MapGeometry fixtureMap()
    {
        auto data = MapData::fromJson(bytes(QStringLiteral("map.json")));
        // A fixture that does not decode ends the whole run here, because data holds no value to
        // dereference in the next step.
        if (!data)
            qFatal("map fixture does not decode: %s", qPrintable(data.error()));
        return MapGeometry(*data);
    }

private slots:
    // Plane y grows to the north while view y grows downwards, so the y offset changes sign. In
    // the 400 by 300 view the centre lands on (200, 150). With centre (10, 0) and scale 4, the
    // point (20, 5) gives 200 + 10 * 4 = 240 and 150 - 5 * 4 = 130.
    void cameraMapsBothWays_data()
    {
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("plane");
        QTest::addColumn<QPointF>("view");
        const QPointF c(10, 0);
        QTest::newRow("centre to middle") << c << 4.0 << QPointF(10, 0) << QPointF(200, 150);
        QTest::newRow("north-east is up-right") << c << 4.0 << QPointF(20, 5) << QPointF(240, 130);
        QTest::newRow("south-west") << c << 4.0 << QPointF(0, -10) << QPointF(160, 190);
        QTest::newRow("zoomed, off centre") << QPointF(-3, 7) << 80.0 << QPointF(-2.5, 6.5) << QPointF(240, 190);
        QTest::newRow("minimum scale") << QPointF(0, 0) << 0.6 << QPointF(100, 100) << QPointF(260, 90);
    }
    void cameraMapsBothWays()
    {
        QFETCH(QPointF, center);
        QFETCH(double, scale);
        QFETCH(QPointF, plane);
        QFETCH(QPointF, view);
        // The third value is maxScale. It is at least as large as every scale in the rows, so no
        // row asks for a scale above the camera's own limit.
        const ScopeCamera cam{center, scale, 80};
        const QSizeF size(400, 300);
        // The direct functions and the QTransform are two routes to the same mapping. Both are
        // checked in both directions, so a change to the sign or the centring in one of them shows
        // up as a difference from the other.
        QF_COMPARE_POINT(cam.toView(plane, size), view.x(), view.y());
        QF_COMPARE_POINT(cam.transform(size).map(plane), view.x(), view.y());
        QF_COMPARE_POINT(cam.toPlane(view, size), plane.x(), plane.y());
        QF_COMPARE_POINT(cam.transform(size).inverted().map(view), plane.x(), plane.y());
    }

    void cameraDefaultsAndEquality()
    {
        const ScopeCamera cam;
        QCOMPARE(cam.center, QPointF(0, 0));
        QCOMPARE(cam.scale, 4.0);
        QCOMPARE(cam.maxScale, 80.0);
        // Centre and scale equal the defaults here and only maxScale differs, 60 against 80, so
        // equality has to take the limit into account.
        QVERIFY(!(cam == ScopeCamera{{0, 0}, 4, 60}));
        // Clamping returns the nearer limit: 0.1 rises to the fixed minimum 0.6, and 500 drops to
        // this camera's maxScale of 80.
        QCOMPARE(cam.clampedScale(0.1), 0.6);
        QCOMPARE(cam.clampedScale(500), 80.0);
    }

    void settingsRead_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("focusView");
        QTest::addColumn<int>("density");
        QTest::addColumn<qint64>("ptlMin");
        QTest::addColumn<bool>("rangeRings");
        // The density travels through the table as an int, and the check casts the value it reads
        // in the same way.
        const int focus = int(TagDensity::Focus);
        // With an empty store the defaults are focus view on, Focus density, 2 minutes and range
        // rings on. The later rows name only the keys they change and expect these values for the
        // rest.
        QTest::newRow("nothing stored") << QVariantMap{} << true << focus << qint64(2) << true;
        QTest::newRow("all stored") << QVariantMap{{"scopeFocus", false}, {"tagDensity", "calm"}, {"ptlMin", 4}, {"rangeRings", false}}
                                    << false << int(TagDensity::Calm) << qint64(4) << false;
        QTest::newRow("full") << QVariantMap{{"tagDensity", "full"}} << true << int(TagDensity::Full) << qint64(2) << true;
        // The stored words are matched with their case, so FULL is as unknown as any other word
        // and gives the default density.
        QTest::newRow("upper case FULL") << QVariantMap{{"tagDensity", "FULL"}} << true << focus << qint64(2) << true;
        QTest::newRow("unknown word") << QVariantMap{{"tagDensity", "dense"}} << true << focus << qint64(2) << true;
        // A stored value of another type is not converted. QVariant would turn 0 and "false" into
        // false and "5" into 5, but the expected results are true, true and 2.
        QTest::newRow("wrong types read as defaults")
            << QVariantMap{{"scopeFocus", 0}, {"tagDensity", 1}, {"ptlMin", "5"}, {"rangeRings", "false"}}
            << true << focus << qint64(2) << true;
        QTest::newRow("fractional minutes") << QVariantMap{{"ptlMin", 2.5}} << true << focus << qint64(2) << true;
        QTest::newRow("zero minutes") << QVariantMap{{"ptlMin", 0}} << true << focus << qint64(0) << true;
        // A whole number outside the range is pulled to the nearest end instead of being replaced
        // by the default: 7 becomes 5 and -3 becomes 0, not 2.
        QTest::newRow("minutes above the range") << QVariantMap{{"ptlMin", 7}} << true << focus << qint64(5) << true;
        QTest::newRow("negative minutes") << QVariantMap{{"ptlMin", -3}} << true << focus << qint64(0) << true;
    }
    void settingsRead()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, focusView);
        QFETCH(int, density);
        QFETCH(qint64, ptlMin);
        QFETCH(bool, rangeRings);
        auto store = freshStore();
        // The store is filled before ScopeSettings exists, so the results below come from reading
        // stored values and not from its setters.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            store->setValue(it.key(), it.value());
        const ScopeSettings s(*store);
        QCOMPARE(s.focusView(), focusView);
        QCOMPARE(int(s.tagDensity()), density);
        QCOMPARE(s.ptlMin(), ptlMin);
        QCOMPARE(s.rangeRings(), rangeRings);
        // Reading never rewrites what is stored.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QCOMPARE(store->value(it.key()), it.value());
    }

    // Every setter call writes to the store, but signals follow only a real change. The fresh
    // store starts at the defaults, which decides which of the calls below count as changes.
    void settingsWriteAlwaysNotifyOnChange()
    {
        auto store = freshStore();
        ScopeSettings s(*store);
        QSignalSpy ptl(&s, &ScopeSettings::ptlMinChanged);
        QSignalSpy any(&s, &ScopeSettings::changed);

        s.setPtlMin(2); // the current value: written, nobody told
        QVERIFY(store->contains("ptlMin"));
        // The fallback of -1 could not be mistaken for the written 2, so this shows that the value
        // itself was stored.
        QCOMPARE(store->intValue("ptlMin", -1), 2);
        QCOMPARE(ptl.count(), 0);

        s.setPtlMin(5);
        s.setTagDensity(TagDensity::Calm);
        s.setFocusView(false);
        s.setRangeRings(true); // unchanged: written, not announced
        QCOMPARE(ptl.count(), 1);
        // changed covers all settings: one signal each for the minutes, the density and the focus
        // view. The two calls that repeat a current value add nothing.
        QCOMPARE(any.count(), 3);
        QCOMPARE(store->stringValue("tagDensity"), QStringLiteral("calm"));
        QCOMPARE(store->value("scopeFocus"), QVariant(false));
        QCOMPARE(store->value("rangeRings"), QVariant(true));

        // A new instance starts from the values written, also after the file is reopened.
        store->sync();
        // This second store works from the same file path, so the values must have been synced to
        // the file before it is opened.
        SettingsStore reopened(store->filePath());
        const ScopeSettings again(reopened);
        QCOMPARE(again.ptlMin(), qint64(5));
        QCOMPARE(again.tagDensity(), TagDensity::Calm);
        QCOMPARE(again.focusView(), false);
    }

    void densityRawValues()
    {
        // The order of the list is fixed as well as its content, since QList compares element by
        // element.
        QCOMPARE(TagDensities::all, (QList<TagDensity>{TagDensity::Full, TagDensity::Calm, TagDensity::Focus}));
        for (TagDensity d : TagDensities::all)
            QCOMPARE(TagDensities::fromRaw(TagDensities::rawValue(d)), std::optional(d));
        // Raw words are case-sensitive, and an unknown one gives an empty optional, leaving the
        // choice of a default to the caller.
        QCOMPARE(TagDensities::fromRaw("Calm"), std::nullopt);
    }

    // The key is the sorted ids joined by commas, a bar, then the ring's latitude and longitude.
    // Whole degrees keep one decimal, as in 34.0, and small numbers are written without an
    // exponent, as in 0.0000001. A missing ring is written as 0.0,0.0, and the radius is not part
    // of the key.
    void focusCacheKey_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<std::optional<FocusRingInfo>>("ring");
        QTest::addColumn<QString>("key");
        QTest::newRow("sorted, no ring") << QStringList{"ZLA2", "SCT1"} << std::optional<FocusRingInfo>() << "SCT1,ZLA2|0.0,0.0";
        QTest::newRow("ring centre") << QStringList{"SCT1"} << std::optional(FocusRingInfo{33.9425, -118.4081, 40})
                                     << "SCT1|33.9425,-118.4081";
        QTest::newRow("whole degrees") << QStringList{"B", "A"} << std::optional(FocusRingInfo{34, -118, 5}) << "A,B|34.0,-118.0";
        QTest::newRow("no ids") << QStringList{} << std::optional<FocusRingInfo>() << "|0.0,0.0";
        QTest::newRow("shortest round trip") << QStringList{"A"} << std::optional(FocusRingInfo{0.1 + 0.2, 1e-7, 1})
                                             << "A|0.30000000000000004,0.0000001";
    }
    void focusCacheKey()
    {
        QFETCH(QStringList, ids);
        QFETCH(std::optional<FocusRingInfo>, ring);
        QFETCH(QString, key);
        QCOMPARE(FocusCache::keyFor(ids, ring), key);
    }

    // builds() is a running total, so each check depends on the calls before it. A call with an
    // unchanged key returns the stored focus, and any change of key adds one build.
    void focusCacheRebuildsOnlyWhenNeeded()
    {
        const MapGeometry map = fixtureMap();
        FocusCache cache;
        const std::optional<FocusRingInfo> ring = FocusRingInfo{34.0, -118.4, 40};

        const auto first = cache.focus(map, {"SCT1", "ZLA2"}, ring);
        QCOMPARE(cache.builds(), 1);
        QVERIFY(first);
        // The first build fixes the radius at 40, which the later call with radius 80 is compared
        // against.
        QCOMPARE(first->ring->radius, 40.0);

        cache.focus(map, {"ZLA2", "SCT1"}, ring); // order only
        QCOMPARE(cache.builds(), 1);
        const auto wider = cache.focus(map, {"SCT1", "ZLA2"}, FocusRingInfo{34.0, -118.4, 80}); // radius only
        QCOMPARE(cache.builds(), 1);
        QCOMPARE(wider->ring->radius, 40.0); // the old radius stays until the key changes

        cache.focus(map, {"SCT1", "ZLA2"}, FocusRingInfo{34.1, -118.4, 80}); // centre moved
        QCOMPARE(cache.builds(), 2);
        cache.focus(map, {"SCT1"}, FocusRingInfo{34.1, -118.4, 80}); // sectors changed
        QCOMPARE(cache.builds(), 3);
        cache.focus(map, {"SCT1"}, std::nullopt); // ring gone
        QCOMPARE(cache.builds(), 4);
    }

    void firstCallAlwaysBuilds()
    {
        const MapGeometry map = fixtureMap();
        FocusCache cache;
        QCOMPARE(cache.key(), QString());
        // Empty input has no focus, yet the attempt counts as a build and its key is kept. That
        // key contains at least the bar and the zeros, so it differs from the empty key of a new
        // cache.
        QVERIFY(!cache.focus(map, {}, std::nullopt));
        QCOMPARE(cache.builds(), 1);
        QCOMPARE(cache.key(), QStringLiteral("|0.0,0.0"));
    }

    void noFocus_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("no ids") << QStringList{};
        QTest::newRow("unknown ids") << QStringList{"NOPE"};
        QTest::newRow("sector without shapes") << QStringList{"EMPTY"};
        QTest::newRow("only empty outlines") << QStringList{"NOPTS"};
    }
    void noFocus()
    {
        QFETCH(QStringList, ids);
        // build takes a set, so the order and repetition of ids cannot affect it. Both iterators
        // must come from the same list, here the fetched ids.
        QVERIFY(!ScopeFocus::build(fixtureMap(), QSet<QString>(ids.begin(), ids.end()),
                                   FocusRingInfo{34, -118, 40})); // a ring alone is no focus
    }

    // The focus holds two separate shapes: area is the inside of the sectors, margin is a band
    // along their outlines. The middle of the square is therefore in area but not in margin.
    void focusAreaRingAndMargin()
    {
        const MapGeometry map = fixtureMap();
        const auto focus = ScopeFocus::build(map, {"SCT1"}, FocusRingInfo{34.9425, -118.4081, 25});
        QVERIFY(focus);
        // The ring lies one degree north of the map centre at 33.9425, and a degree of latitude is
        // 60 NM, so its plane centre is (0, 60).
        QF_COMPARE_POINT(focus->ring->center, 0, 60);
        QCOMPARE(focus->ring->radius, 25.0);
        QVERIFY(focus->area.contains(QPointF(15, 15)));

        // The square (0,0)-(30,30): the band reaches 10 NM either side of each edge.
        struct Probe
        {
            QPointF at;
            bool inBand;
        };
        const Probe probes[] = {
            {{15, 15}, false},   // the middle, 15 NM from every edge
            {{15, 9.5}, true},   // 9.5 inside the bottom edge
            {{15, -9.5}, true},  // 9.5 outside
            {{15, -10.5}, false},
            {{-9.5, 15}, true},
            {{39.5, 15}, true},
            {{40.5, 15}, false},
            {{-6, -6}, true},    // 8.5 from the corner: inside the round join
            {{-8, -8}, false},   // 11.3 from the corner: a square join would have held it
            {{37, 37}, true},
            {{38, 38}, false},
        };
        // The failure text carries the coordinates, because the probes share one test function and
        // have no row names.
        for (const Probe &p : probes)
            QVERIFY2(focus->margin.contains(p.at) == p.inBand,
                     qPrintable(QStringLiteral("(%1, %2)").arg(p.at.x()).arg(p.at.y())));
    }

    void sharedEdgesGetABandToo()
    {
        // TWR (-1,-1)-(1,1) lies inside SCT1's corner region; both outlines are stroked, so the
        // band follows TWR's edges even where SCT1's area covers them.
        const auto focus = ScopeFocus::build(fixtureMap(), {"SCT1", "TWR"}, std::nullopt);
        QVERIFY(focus);
        // Sectors are enough for a focus, and without a ring the result carries none.
        QVERIFY(!focus->ring);
        QVERIFY(focus->margin.contains(QPointF(0, 0)));
        QVERIFY(focus->area.contains(QPointF(15, 15)));
        // This point is inside TWR but outside SCT1's square, so the area must be the union of
        // both sectors.
        QVERIFY(focus->area.contains(QPointF(-0.5, -0.5)));
    }
};

// Nothing here opens a window or loads a font, so a core application is enough. The moc include
// that follows is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstScopeState)
#include "tst_scopestate.moc"
