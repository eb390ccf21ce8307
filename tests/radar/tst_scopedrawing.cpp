#include "theme/ScopeTheme.h"
#include "common/TestPaths.h"
#include "theme/Theme.h"
#include "radar/ScopeMarks.h"
#include "radar/ScopeRenderer.h"

#include "radar/CameraPath.h"
#include "radar/ScopeScene.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <functional>

// Frames drawn into images and probed at points whose colour is unambiguous: a symbol's
// centre, empty background, dimmed against cut-out areas.
namespace {

const QSizeF kCanvas(800, 600);

using ScopeScene::aircraftAt;

// 10 points per NM around the origin; sector MINE is a square of side 30 NM there.
ScopeFrame plainFrame()
{
    ScopeFrame f;
    f.camera = ScopeCamera{QPointF(0, 0), 10, 80};
    QPainterPath square;
    square.addRect(QRectF(-15, -15, 30, 30));
    f.map.sectors.append({QStringLiteral("MINE"), square, std::nullopt});
    f.mySectors = {QStringLiteral("MINE")};
    f.density = TagDensity::Full;
    f.rangeRings = false;
    return f;
}

QImage canvas(QColor fill = ScopeTheme::background)
{
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QList<ScopeFrame::Hit> render(ScopeRenderer &renderer, const ScopeFrame &f, QImage &image)
{
    QPainter p(&image);
    return renderer.draw(f, p, QSizeF(image.size()));
}

QColor at(const QImage &image, QPointF p)
{
    return image.pixelColor(p.toPoint());
}

// The brightest channel sum within `radius` pixels of `p`.
int brightest(const QImage &image, QPointF p, int radius)
{
    int best = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p.toPoint() + QPoint(dx, dy);
            if (!image.rect().contains(q))
                continue;
            const QColor c = image.pixelColor(q);
            best = std::max(best, c.red() + c.green() + c.blue());
        }
    return best;
}

bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(QColor c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

class ScopeDrawingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(Theme::registerFonts((qfSourceDir() + QStringLiteral("/resources/fonts"))), 5);
    }

    // A busy scene from the stand-in core with extra traffic: saved for a look, and checked for
    // the hit list, the obstacle list and tags kept off each other.
    void busyScene()
    {
        ScopeFrame f = ScopeScene::frame();
        ScopeScene::withFocus(f);
        ScopeScene::addTraffic(f, 70, 70);
        f.aircraft[0].ownerSectorId = *f.mySectors.cbegin();
        f.selectedId = f.aircraft[0].id;
        f.vector = ScopeFrame::Vector{QPointF(300, 300), QPointF(420, 240), QStringLiteral("h270")};
        f.density = TagDensity::Focus;
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        QImage image(1400, 900, QImage::Format_ARGB32_Premultiplied);
        QList<ScopeFrame::Hit> hits;
        for (int frame = 0; frame < 3; ++frame) {
            f.now = frame / 30.0;
            hits = render(renderer, f, image);
        }
        const QString out = QDir(qfBinDir()).filePath(QStringLiteral("scope-busy.png"));
        QVERIFY(image.save(out));
        qInfo("busy scene: %s, %lld targets", qPrintable(out), qlonglong(hits.size()));

        QCOMPARE(hits.size(), renderer.targets().size());
        QVERIFY(hits.size() > 10);
        QCOMPARE(hits.last().id, *f.selectedId);
        QCOMPARE(renderer.mapBuilds(), 1); // three frames, one map picture
        // The obstacle list starts with one 14-point square per target.
        for (qsizetype i = 0; i < renderer.targets().size(); ++i)
            QCOMPARE(renderer.obstacles()[i].center(), renderer.targets()[i].at);
    }

    void symbolsAndBackground()
    {
        ScopeFrame f = plainFrame();
        f.aircraft = {aircraftAt("OWN", 5, 5), aircraftAt("OTH", -5, -5, "NEXT")};
        f.density = TagDensity::Focus; // the other's tag is hidden, the own one minimal
        ScopeRenderer renderer;
        QImage image = canvas();
        const auto hits = render(renderer, f, image);
        QCOMPARE(hits.size(), 2);
        // Own: tint at the centre, lit 3 points out (radius 3.6); other: slate over the
        // background, dark 3 points out (radius 2.6).
        const QPointF own(450, 250), other(350, 350);
        QVERIFY2(near(at(image, own), f.style.tint()), qPrintable(describe(at(image, own))));
        QVERIFY(at(image, own + QPointF(2, 0)).green() > 150);
        // (Both lie in the player's sector: compare with its fill a little further on.)
        const QColor fill = at(image, other + QPointF(10, 0));
        QVERIFY(!near(at(image, other), fill));
        QVERIFY(near(at(image, other + QPointF(3.5, 0)), fill, 3));
        QVERIFY(near(at(image, QPointF(700, 60)), ScopeTheme::background, 0));
        // The hidden tag's target still has its hit and its obstacle square.
        QCOMPARE(hits[0].id, QStringLiteral("OTH"));
        QVERIFY(!renderer.drawnTags().contains("OTH"));
        QVERIFY(renderer.drawnTags().contains("OWN"));
        QVERIFY(std::any_of(renderer.obstacles().cbegin(), renderer.obstacles().cend(), [&](const QRectF &r) {
            return r.size() == QSizeF(14, 14) && std::abs(r.center().x() - other.x()) < 1e-6;
        }));
    }

    void brightnessFollowsWhoTheTargetMatters()
    {
        ScopeFrame f = plainFrame();
        AircraftState offered = aircraftAt("OFF", 5, 0, "NEXT");
        offered.handoffState = "offered";
        offered.handoffTo = "MINE";
        f.aircraft = {offered, aircraftAt("OTH", -5, 0, "NEXT")};
        f.style.other = 0.2;
        f.now = std::numbers::pi / 2 / 3.8; // the offer's pulse at full strength
        ScopeRenderer renderer;
        QImage image = canvas(Qt::black);
        render(renderer, f, image);
        // The offered aircraft is drawn at the `mine` brightness though it is someone else's.
        QVERIFY(at(image, QPointF(450, 300)).green() > 200);
        QVERIFY(at(image, QPointF(350, 300)).green() < 60);
    }

    void focusDimsOutsideOnly()
    {
        ScopeFrame f = plainFrame();
        f.focus = ScopeFocus::build(f.map, f.mySectors, std::nullopt);
        ScopeRenderer renderer;
        QImage image = canvas(QColor(200, 200, 200));
        render(renderer, f, image);
        // Inside the area (origin) and its margin (22 NM out) stay bright; 30 NM out is dimmed.
        QVERIFY(at(image, QPointF(400, 300)).red() > 190);
        QVERIFY(at(image, QPointF(620, 300)).red() > 190);
        QVERIFY2(at(image, QPointF(700, 300)).red() < 70, qPrintable(describe(at(image, QPointF(700, 300)))));

        // With a ring, the cut-outs end 10 NM past it: the margin beyond that stays dimmed.
        const NMProjection p = NMProjection::radarMap();
        ScopeFrame ringed = f;
        ringed.focus = ScopeFocus::build(f.map, f.mySectors, FocusRingInfo{p.lat0, p.lon0, 10});
        image = canvas(QColor(200, 200, 200));
        render(renderer, ringed, image);
        QVERIFY(at(image, QPointF(580, 300)).red() > 190);  // 18 NM: inside the 20 NM clip
        QVERIFY(at(image, QPointF(625, 300)).red() < 70);   // 22.5 NM: margin, but past the clip
    }

    void rangeRings()
    {
        ScopeFrame f = plainFrame();
        f.rangeRings = true;
        ScopeRenderer renderer;
        QImage image = canvas(Qt::black);
        render(renderer, f, image);
        // Rings around the sector's centre: 10 NM out a faint line, between rings nothing.
        QVERIFY(brightest(image, QPointF(400, 200), 1) > 0);
        QCOMPARE(brightest(image, QPointF(400, 50), 1), 0);   // 25 NM: between rings
        // The 120 NM ring is the last one: 120 NM at 1 point per NM.
        f.camera.scale = 1;
        image = canvas(Qt::black);
        render(renderer, f, image);
        QVERIFY(brightest(image, QPointF(400 + 120, 300), 1) > 0);
        QCOMPARE(brightest(image, QPointF(400 + 130, 300), 2), 0);

        // None of the player's sectors on the map: no rings.
        f.mySectors = {QStringLiteral("ELSEWHERE")};
        f.camera.scale = 10;
        image = canvas(Qt::black);
        render(renderer, f, image);
        QCOMPARE(brightest(image, QPointF(400, 200), 1), 0);

        // A focus ring centres them on the ring, wherever the area lies.
        ScopeFrame ringed = plainFrame();
        const NMProjection p = NMProjection::radarMap();
        ringed.focus = ScopeFocus::build(ringed.map, ringed.mySectors, FocusRingInfo{p.lat0 + 0.5, p.lon0, 5});
        QCOMPARE(ScopeRenderer::ringCentre(ringed)->y(), 30.0);
    }

    void runwayWidth_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("lit");
        QTest::newRow("12: thin") << 12.0 << 1;
        QTest::newRow("12.01: wide") << 12.01 << 3;
    }
    void runwayWidth()
    {
        QFETCH(double, scale);
        QFETCH(int, lit);
        ScopeFrame f = plainFrame();
        f.map.sectors.clear();
        // Centred on the pixel row 300 (its middle is 300.5): 1.6 wide lights one row fully,
        // 3.0 wide three.
        f.map.runways.moveTo(-10, -0.5 / scale);
        f.map.runways.lineTo(10, -0.5 / scale);
        f.camera.scale = scale;
        ScopeRenderer renderer;
        QImage image = canvas(Qt::black);
        render(renderer, f, image);
        int count = 0;
        for (int y = 290; y < 310; ++y)
            count += image.pixelColor(420, y).red() > 100 ? 1 : 0;
        QCOMPARE(count, lit);
    }

    void mapLabelsByScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("code");
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("triangle");
        QTest::addColumn<bool>("fixName");
        QTest::newRow("1.19") << 1.19 << false << false << false << false;
        QTest::newRow("1.2") << 1.2 << true << false << false << false;
        QTest::newRow("5") << 5.0 << true << true << true << false;
        QTest::newRow("9") << 9.0 << true << true << true << true;
    }
    void mapLabelsByScale()
    {
        QFETCH(double, scale);
        QFETCH(bool, code);
        QFETCH(bool, name);
        QFETCH(bool, triangle);
        QFETCH(bool, fixName);
        ScopeFrame f = plainFrame();
        f.map.sectors.clear();
        f.map.airports.append({QStringLiteral("LAX"), QPointF(0, 0), QStringLiteral("Los Angeles International")});
        // The fix sits 20 points below and left of the airport on screen, whatever the scale.
        f.map.fixes.append({QStringLiteral("SEAVU"), QPointF(-30 / scale, -40 / scale), QString()});
        f.camera.scale = scale;
        ScopeRenderer renderer;
        QImage image = canvas(Qt::black);
        render(renderer, f, image);
        auto lit = [&](QRect r) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (std::max({image.pixelColor(x, y).red(), image.pixelColor(x, y).green(),
                                  image.pixelColor(x, y).blue()}) > 30)
                        return true;
            return false;
        };
        // Airport line: top centre 10 below the airport; the code is centred, the name follows.
        QCOMPARE(lit(QRect(395, 311, 10, 10)) || lit(QRect(380, 311, 40, 10)), code);
        QCOMPARE(lit(QRect(470, 311, 40, 10)), name);
        QCOMPARE(lit(QRect(366, 334, 8, 8)), triangle);   // fix at (370, 340)
        QCOMPARE(lit(QRect(377, 335, 30, 10)), fixName);
    }

    void tagsAndCrowding()
    {
        ScopeFrame f = plainFrame();
        // Sixteen plain aircraft of another sector on one point: the later ones find every slot
        // crowded and show no tag; the own aircraft there always shows its tag.
        for (int i = 0; i < 16; ++i)
            f.aircraft.append(aircraftAt(QStringLiteral("P%1").arg(i), 0, 0, "NEXT"));
        f.aircraft.append(aircraftAt("OWN", 0, 0));
        ScopeRenderer renderer;
        QImage image = canvas();
        render(renderer, f, image);
        QVERIFY(renderer.drawnTags().contains("OWN"));
        int crowdedLeftOut = 0;
        for (qsizetype i = 0; i < renderer.requests().size(); ++i) {
            const QString id = renderer.requests()[i].id;
            if (renderer.boxes()[i].crowded > 0 && id != "OWN") {
                QVERIFY(!renderer.drawnTags().contains(id));
                ++crowdedLeftOut;
            }
        }
        QVERIFY(crowdedLeftOut > 0);
        // The own tag is placed first (priority) and its leader line meets its box.
        QCOMPARE(renderer.requests().first().id, QStringLiteral("OWN"));
    }

    void predictedLinesOnlyWithMinutes()
    {
        ScopeFrame f = plainFrame();
        AircraftState a = aircraftAt("OWN", 0, 0);
        a.hdgDeg = 180; // south: the line runs straight down
        a.iasKts = 300;
        a.altFt = 0;   // 5 NM a minute: 100 points in 2 minutes
        f.aircraft = {a};
        f.map.sectors.clear(); // a black canvas to probe
        f.density = TagDensity::Focus;
        ScopeRenderer renderer;
        QImage image = canvas(Qt::black);
        render(renderer, f, image);
        QVERIFY(brightest(image, QPointF(400, 370), 1) > 60);
        QCOMPARE(brightest(image, QPointF(400, 420), 1), 0); // past its end
        f.ptlMin = 0;
        image = canvas(Qt::black);
        render(renderer, f, image);
        QCOMPARE(brightest(image, QPointF(400, 370), 1), 0);
        QVERIFY(image.pixelColor(403, 300).green() > 100); // still the own 3.6 symbol
    }

    void conflicts_data()
    {
        QTest::addColumn<QString>("b");
        QTest::addColumn<QVariant>("inSec");
        QTest::addColumn<QColor>("color");
        QTest::newRow("now: red") << "B" << QVariant() << ScopeTheme::danger;
        QTest::newRow("in 0 s: amber") << "B" << QVariant(0.0) << ScopeTheme::warning;
        QTest::newRow("other not a target") << "GONE" << QVariant() << QColor(Qt::black);
    }
    void conflicts()
    {
        QFETCH(QString, b);
        QFETCH(QVariant, inSec);
        QFETCH(QColor, color);
        ScopeFrame f = plainFrame();
        f.aircraft = {aircraftAt("A", -10, 0, "NEXT"), aircraftAt("B", 10, 0, "NEXT")};
        f.alerts.conflicts = {{"A", b, inSec.isValid() ? std::optional<double>(inSec.toDouble()) : std::nullopt}};
        f.now = std::numbers::pi / 2 / 5.5; // full pulse: ring radius 16
        f.map.sectors.clear();              // a black canvas to probe
        f.density = TagDensity::Focus;
        ScopeRenderer renderer;
        QImage image = canvas(Qt::black);
        render(renderer, f, image);
        if (color == Qt::black) {
            QCOMPARE(brightest(image, QPointF(400, 300), 1), 0);
            QCOMPARE(brightest(image, QPointF(284, 300), 1), 0);
            return;
        }
        // The ring around A (radius 16 at full pulse) in the pair's hue: amber's green is 0.71
        // of its red, red's 0.30.
        QColor seen;
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = image.pixelColor(284 + dy, 300);
            if (c.red() > seen.red())
                seen = c;
        }
        QVERIFY2(seen.red() > 120, qPrintable(describe(seen)));
        const double hue = double(seen.green()) / seen.red();
        QVERIFY2(std::abs(hue - double(color.green()) / color.red()) < 0.1, qPrintable(describe(seen)));
        // The line between them: solid for a conflict now (lit in the middle).
        if (!inSec.isValid())
            QVERIFY(brightest(image, QPointF(400, 300), 1) > 200);
    }

    void bandLabels_data()
    {
        QTest::addColumn<double>("edge");
        QTest::addColumn<int>("labels");
        QTest::newRow("110 points: none") << 110.0 << 0;
        QTest::newRow("111 points: one") << 111.0 << 1;
        QTest::newRow("331 points: still one") << 331.0 << 1;
    }
    void bandLabels()
    {
        QFETCH(double, edge);
        QFETCH(int, labels);
        ScopeFrame f = plainFrame();
        const NMProjection p = NMProjection::radarMap();
        // One two-point volume: a horizontal edge from (-25, 0) there and back (10 points per NM).
        auto latLon = [&](double x, double y) { return QList<double>{p.lat0 + y / 60, p.lon0 + x / (60 * p.cosLat0)}; };
        const double x0 = -25;
        f.seatMarks.volumes = {{{latLon(x0, 5), latLon(x0 + edge / 10, 5)}, "SFC-100", {true, false}}};
        f.camera.scale = 10;
        ScopeRenderer renderer;
        QImage image = canvas();
        QPainter painter(&image);
        QList<QRectF> obstacles;
        const auto placed = ScopeMarks::drawSeatVolumes(painter, f, f.camera.transform(kCanvas), obstacles, kCanvas,
                                                        renderer.text());
        // A band is named once, at the first place along its edges with room.
        QCOMPARE(placed.size(), qsizetype(labels));
        if (labels > 0)
            QCOMPARE(placed.first().center().x(), 150.0 + 110);
        QCOMPARE(obstacles, placed);
    }

    // Volume outlines are part of the map picture: an unchanged frame draws them from the cache,
    // while new marks paint the picture anew with the outline where the marks now are.
    void seatOutlinesFollowTheMarks()
    {
        ScopeFrame f = plainFrame();
        const NMProjection p = NMProjection::radarMap();
        auto latLon = [&](double x, double y) { return QList<double>{p.lat0 + y / 60, p.lon0 + x / (60 * p.cosLat0)}; };
        // A horizontal inner edge 10 NM long, 5 NM north or south of the centre (10 points per NM).
        const auto edgeAt = [&](double y) {
            return QList<SeatMarks::Volume>{{{latLon(-5, y), latLon(5, y)}, "SFC-100", {true, false}}};
        };
        f.camera.scale = 10;
        const QPointF centre = f.camera.transform(kCanvas).map(QPointF(0, 0));
        QImage bare = canvas();
        {
            ScopeRenderer plain;
            plain.setBackground(ScopeTheme::background);
            render(plain, f, bare);
        }
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        const auto lit = [&](double y) {
            QImage image = canvas();
            render(renderer, f, image);
            const QPointF at = centre + QPointF(0, -y * 10);
            return brightest(image, at, 2) > brightest(bare, at, 2) + 30;
        };

        f.seatMarks.volumes = edgeAt(5);
        QVERIFY(lit(5));
        QVERIFY(!lit(-5));
        const int builds = renderer.mapBuilds();
        QVERIFY(lit(5));
        QCOMPARE(renderer.mapBuilds(), builds);

        f.seatMarks.volumes = edgeAt(-5);
        QVERIFY(lit(-5));
        QVERIFY(!lit(5));
        QVERIFY(renderer.mapBuilds() > builds);
    }

    // A sector drawn as several volumes, each with long edges, carries its name once; the
    // name keeps out of the controls over the radar (the radar tools at the top left), taking
    // the next place along the edges.
    void bandNamedOnceAndClearOfTheTools()
    {
        ScopeFrame f = plainFrame();
        const NMProjection p = NMProjection::radarMap();
        auto latLon = [&](double x, double y) { return QList<double>{p.lat0 + y / 60, p.lon0 + x / (60 * p.cosLat0)}; };
        const QString band = QStringLiteral("SoCal Departure LAX West SFC-130");
        for (int i = 0; i < 6; ++i)
            f.seatMarks.volumes.append({{latLon(-35, 24 - i * 8), latLon(35, 24 - i * 8)}, band, {true, true}});
        f.seatMarks.volumes.append({{latLon(-35, -26), latLon(35, -26)}, QStringLiteral("SFC-100"), {true, true}});
        // The tools column where the first edge's first label would go.
        const QRectF tools(40, 40, 300, 80);
        f.keepClear = {tools};
        ScopeRenderer renderer;
        QImage image = canvas();
        QPainter painter(&image);
        QList<QRectF> obstacles = f.keepClear;
        const auto placed = ScopeMarks::drawSeatVolumes(painter, f, f.camera.transform(kCanvas), obstacles, kCanvas,
                                                        renderer.text());
        QCOMPARE(placed.size(), 2); // one per band
        for (const QRectF &box : placed)
            QVERIFY2(!box.intersects(tools), qPrintable(QStringLiteral("label at %1,%2").arg(box.x()).arg(box.y())));
    }

    void sectorNamesGiveWayToTheMap_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("5") << 5.0;
        QTest::newRow("6") << 6.0;
        QTest::newRow("7.5") << 7.5;
        QTest::newRow("9") << 9.0;
        QTest::newRow("12") << 12.0;
        QTest::newRow("20") << 20.0;
    }
    // The LA final seat's scene framed on the field: the band names and the seat labels keep
    // off the field's code and name and the fix names drawn in the map picture, taking another
    // place along their edges or staying out.
    void sectorNamesGiveWayToTheMap()
    {
        QFETCH(double, scale);
        ScopeFrame f = ScopeScene::frame();
        ScopeScene::withFocus(f);
        f.aircraft.clear();
        f.trails.clear();
        f.alerts = {};
        const MapGeometry::Label *lax = nullptr;
        for (const MapGeometry::Label &a : f.map.airports)
            if (a.text == QLatin1String("LAX"))
                lax = &a;
        QVERIFY(lax);
        f.camera.center = lax->at + QPointF(-6, -2);
        f.camera.scale = scale;
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
        render(renderer, f, image);
        QVERIFY(image.save(QDir(qfBinDir()).filePath(QStringLiteral("scope-names-%1.png").arg(scale))));

        const QSizeF size(image.size());
        const QList<QRectF> map =
            renderer.mapLabelBoxes(f, ScopeFrame::frameTransform(f.camera, size), ScopeFrame::cullRect(size));
        QVERIFY(!map.isEmpty());
        QVERIFY(!renderer.sectorNames().isEmpty());
        for (const QRectF &name : renderer.sectorNames())
            for (const QRectF &text : map)
                QVERIFY2(!name.intersects(text), qPrintable(QStringLiteral("name at %1,%2 %3x%4 meets map text at %5,%6 %7x%8")
                                                                .arg(name.x()).arg(name.y()).arg(name.width()).arg(name.height())
                                                                .arg(text.x()).arg(text.y()).arg(text.width()).arg(text.height())));
    }

    // Around a busy field the map's own texts never cross: a fix's name gives way to a field's
    // code, and a field's full name to fix names. Where no fix name is shown the name stays.
    void mapTextsNeverCross_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("fixNames");
        QTest::newRow("fields only") << 6.0 << false;
        QTest::newRow("fixes shown") << 10.0 << true;
        QTest::newRow("close") << 16.0 << true;
        QTest::newRow("closer") << 24.0 << true;
    }
    void mapTextsNeverCross()
    {
        QFETCH(double, scale);
        QFETCH(bool, fixNames);
        ScopeFrame f = ScopeScene::frame();
        f.aircraft.clear();
        const MapGeometry::Label *lax = nullptr;
        for (const MapGeometry::Label &a : f.map.airports)
            if (a.text == QLatin1String("LAX"))
                lax = &a;
        QVERIFY(lax);
        f.camera.center = lax->at;
        f.camera.scale = scale;
        ScopeRenderer renderer;
        const QSizeF size(1280, 800);
        const QTransform transform = ScopeFrame::frameTransform(f.camera, size);
        const QList<QRectF> texts = renderer.mapLabelBoxes(f, transform, ScopeFrame::cullRect(size));
        for (qsizetype i = 0; i < texts.size(); ++i)
            for (qsizetype j = i + 1; j < texts.size(); ++j)
                QVERIFY2(!texts[i].intersects(texts[j]), qPrintable(QStringLiteral("texts %1 and %2 cross").arg(i).arg(j)));
        // LAX's code, under the field.
        const QPointF field = transform.map(lax->at);
        QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [&field](const QRectF &r) {
            return r.top() >= field.y() && r.top() < field.y() + 14 && r.left() < field.x() && r.right() > field.x() - 40;
        }));
        // Its full name is the widest text; with no fix names it is always there.
        const bool named = std::any_of(texts.cbegin(), texts.cend(), [](const QRectF &r) { return r.width() > 150; });
        if (!fixNames)
            QVERIFY(named);
    }

    void bandLabelsStopAtTwelve()
    {
        ScopeFrame f = plainFrame();
        const NMProjection p = NMProjection::radarMap();
        auto latLon = [&](double x, double y) { return QList<double>{p.lat0 + y / 60, p.lon0 + x / (60 * p.cosLat0)}; };
        // Thirteen bands on long, well separated edges.
        for (int i = 0; i < 13; ++i)
            f.seatMarks.volumes.append({{latLon(-35, -24 + i * 4), latLon(35, -24 + i * 4)}, QStringLiteral("B%1").arg(i), {true, true}});
        ScopeRenderer renderer;
        QImage image = canvas();
        QPainter painter(&image);
        QList<QRectF> obstacles;
        const auto placed = ScopeMarks::drawSeatVolumes(painter, f, f.camera.transform(kCanvas), obstacles, kCanvas,
                                                        renderer.text());
        QCOMPARE(placed.size(), qsizetype(ScopeMarks::kMaxBandLabels));
    }

    void seatLabelsNeverMove()
    {
        ScopeFrame f = plainFrame();
        const NMProjection p = NMProjection::radarMap();
        f.seatMarks.labels = {{{p.lat0, p.lon0}, "Socal approach", std::nullopt, false},
                              {{p.lat0 + 0.2, p.lon0}, "Los Angeles Tower", QStringLiteral("133.900"), true}};
        ScopeRenderer renderer;
        QImage image = canvas();
        QPainter painter(&image);
        // A target square right under the first label's box: left out, not moved.
        QList<QRectF> obstacles{QRectF(393, 288, 14, 14)};
        const QRectF cull = ScopeFrame::cullRect(kCanvas);
        auto placed = ScopeMarks::drawSeatLabels(painter, f, f.camera.transform(kCanvas), obstacles, cull, renderer.text());
        QCOMPARE(placed.size(), 1);
        QVERIFY(placed[0].contains(QPointF(400, 300 - 120 - 1))); // the own label, 12 NM north
        QCOMPARE(obstacles.size(), 2);
        // With a focus only the player's own labels are drawn.
        f.focus = ScopeFocus::build(f.map, f.mySectors, std::nullopt);
        obstacles.clear();
        placed = ScopeMarks::drawSeatLabels(painter, f, f.camera.transform(kCanvas), obstacles, cull, renderer.text());
        QCOMPARE(placed.size(), 1);
    }

    void mapPictureIsCachedPerCamera()
    {
        ScopeFrame f = plainFrame();
        f.aircraft = {aircraftAt("OWN", 1, 1)};
        ScopeRenderer renderer;
        QImage image = canvas();
        render(renderer, f, image);
        f.now += 1;
        f.aircraft[0].lat += 0.01;
        render(renderer, f, image);
        QCOMPARE(renderer.mapBuilds(), 1);
        f.camera.center += QPointF(1, 0);
        render(renderer, f, image);
        QCOMPARE(renderer.mapBuilds(), 2);
        f.style.map = 0.5;
        render(renderer, f, image);
        QCOMPARE(renderer.mapBuilds(), 3);
        f.mySectors.insert(QStringLiteral("B"));
        render(renderer, f, image);
        QCOMPARE(renderer.mapBuilds(), 4);
    }

    // While the camera keeps panning the picture is slid, not repainted; slid by whole pixels it
    // must match a picture painted exactly, and the frame the camera stops on is painted exactly.
    void panningSlidesTheMapPicture()
    {
        ScopeFrame f = plainFrame();
        f.aircraft = {aircraftAt("OWN", 1, 1)};
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        QImage image = canvas();
        render(renderer, f, image);
        const double step = 7 / f.camera.scale; // seven pixels to the left and up
        for (int i = 0; i < 4; ++i) {
            f.camera.center += QPointF(step, step);
            render(renderer, f, image);
        }
        const int builds = renderer.mapBuilds();
        QCOMPARE(builds, 2); // the first, and one with a margin when the move starts
        ScopeRenderer fresh;
        fresh.setBackground(ScopeTheme::background);
        QImage exact = canvas();
        render(fresh, f, exact);
        QCOMPARE(image, exact);

        render(renderer, f, image); // the camera holds, perhaps between two steps of a drag
        QCOMPARE(renderer.mapBuilds(), builds);
        render(renderer, f, image); // and holds again: it stopped
        QCOMPARE(renderer.mapBuilds(), builds + 1);
        QCOMPARE(image, exact);
    }

    // A pan that runs past the picture's margin scrolls the picture: what it still shows is kept
    // and only the strip that came in is painted. Every frame of the pan is the frame a picture
    // painted whole for that camera gives, and the picture is painted whole only when the move
    // starts.
    void longPanScrollsThePicture_data()
    {
        QTest::addColumn<bool>("focus");
        QTest::addColumn<QPoint>("step"); // device pixels per frame
        QTest::newRow("east") << false << QPoint(-23, 0);
        QTest::newRow("north-west") << false << QPoint(19, 17);
        QTest::newRow("south, focus dimmed") << true << QPoint(0, -29);
        // Two strips come in, painted one at a time under the dim layer.
        QTest::newRow("south-east, focus dimmed") << true << QPoint(-21, -13);
    }
    void longPanScrollsThePicture()
    {
        QFETCH(bool, focus);
        QFETCH(QPoint, step);
        // Sector lines every 8 NM and long airport names everywhere: whatever a scroll keeps or
        // paints shows in every frame.
        ScopeFrame f = plainFrame();
        for (int x = -120; x <= 120; x += 8)
            for (int y = -120; y <= 120; y += 8) {
                QPainterPath cell;
                cell.addRect(QRectF(x, y, 8, 8));
                const QString id = QStringLiteral("S%1_%2").arg(x).arg(y);
                f.map.sectors.append({id, cell, std::nullopt});
                if ((x + y) % 24 == 0)
                    f.mySectors.insert(id);
                if ((x * 3 + y) % 40 == 0)
                    f.map.airports.append({QStringLiteral("K%1").arg(qAbs(x + y) % 100), QPointF(x + 3, y + 5),
                                           QStringLiteral("Regional Airport of Somewhere Long")});
            }
        if (focus)
            f.focus = ScopeFocus::build(f.map, f.mySectors, std::nullopt);
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        QImage image = canvas();
        render(renderer, f, image);
        for (int i = 0; i < 30; ++i) {
            // What a renderer shows on the first frame of a pan to here: a picture painted whole.
            ScopeRenderer whole;
            whole.setBackground(ScopeTheme::background);
            QImage expected = canvas();
            render(whole, f, expected);
            f.camera.center += QPointF(step.x(), -step.y()) / f.camera.scale;
            render(whole, f, expected);
            render(renderer, f, image);
            // The camera's sums differ in their last bits: a line on a pixel's edge may round a
            // level apart and a label snap a pixel aside. A seam, a cut label or a strip left
            // bare strays far more.
            const int stray = CameraPath::strayPixels(image, expected);
            QVERIFY2(stray == 0, qPrintable(QStringLiteral("frame %1: %2 stray pixels").arg(i).arg(stray)));
        }
        QCOMPARE(renderer.mapBuilds(), 2); // at rest, and with a margin when the move started
        QVERIFY(renderer.mapScrolls() >= 2);
    }

    // A zoom by input and back, a pan far enough to scroll the picture, and a zoom again before
    // the camera stops: the zooming frames scale the picture as the scroll left it, the strip it
    // painted included, as a renderer that never zoomed before the pan scales its own.
    void zoomAfterALongPanShowsTheScrolledPicture()
    {
        // Short bright strokes scattered over a blank map: a stroke lost or misplaced shows.
        ScopeFrame start = plainFrame();
        QRandomGenerator rng(5);
        for (int i = 0; i < 400; ++i) {
            const QPointF a(rng.bounded(240.0) - 120, rng.bounded(240.0) - 120);
            start.map.runways.moveTo(a);
            start.map.runways.lineTo(a + QPointF(rng.bounded(6.0) - 3, rng.bounded(6.0) - 3));
        }
        const auto framesAfterThePan = [&start](bool zoomFirst, int &scrolls) {
            ScopeFrame f = start;
            ScopeRenderer renderer;
            renderer.setBackground(ScopeTheme::background);
            QImage image = canvas();
            render(renderer, f, image);
            f.camera.center += QPointF(5, 0) / f.camera.scale; // a picture with a margin
            render(renderer, f, image);
            if (zoomFirst) {
                for (int i = 0; i < 3; ++i) {
                    f.camera.scale *= 1.02;
                    render(renderer, f, image);
                }
                f.camera.scale = start.camera.scale;
                render(renderer, f, image);
            }
            for (int i = 0; i < 16; ++i) {
                f.camera.center += QPointF(29, 11) / f.camera.scale;
                render(renderer, f, image);
            }
            scrolls = renderer.mapScrolls();
            QList<QImage> frames;
            for (int i = 0; i < 3; ++i) {
                f.camera.scale *= 1.02;
                render(renderer, f, image);
                frames.append(image);
            }
            return frames;
        };
        int scrolls = 0, zoomedScrolls = 0;
        const QList<QImage> plain = framesAfterThePan(false, scrolls);
        const QList<QImage> zoomed = framesAfterThePan(true, zoomedScrolls);
        QVERIFY(scrolls >= 1);
        QCOMPARE(zoomedScrolls, scrolls);
        for (qsizetype i = 0; i < plain.size(); ++i)
            QVERIFY2(zoomed[i] == plain[i], qPrintable(QStringLiteral("frame %1").arg(i)));
    }

    // A window paints the radar into its own image, the view some pixels in, through only the
    // parts being painted (the rest lies under panels). The zooming frames written straight into
    // that image come out as those copied through the painter's clip, and nothing outside the
    // painted parts changes.
    void zoomFramesPaintOnlyThePartsBeingPainted()
    {
        ScopeFrame f = ScopeScene::frame();
        ScopeScene::addTraffic(f, 30, 40);
        const QPoint offset(37, 23);
        const QSize window = kCanvas.toSize() + QSize(80, 60);
        const QRegion painted = QRegion(QRect(0, 0, 500, 300)) + QRect(520, 40, 397, 500) + QRect(0, 330, 330, 353);
        ScopeRenderer direct, clipped;
        direct.setBackground(ScopeTheme::background);
        clipped.setBackground(ScopeTheme::background);
        QImage a(window, QImage::Format_RGB32), b(window, QImage::Format_RGB32);
        a.fill(Qt::magenta);
        b.fill(Qt::magenta);
        const auto draw = [&](const ScopeFrame &g, QString step) {
            {
                a.paintEngine()->setSystemClip(painted);
                QPainter p(&a);
                p.translate(offset);
                direct.draw(g, p, kCanvas);
            }
            {
                QPainter p(&b);
                p.setClipRegion(painted);
                p.translate(offset);
                clipped.draw(g, p, kCanvas);
            }
            QVERIFY2(a == b, qPrintable(step));
        };
        draw(f, QStringLiteral("at rest"));
        for (int i = 0; i < 3; ++i) { // the wheel: the picture scaled by its nearest pixels
            f.camera.scale *= 1.07;
            draw(f, QStringLiteral("wheel %1").arg(i));
        }
        f.camera.scale /= std::pow(1.07, 3);
        draw(f, QStringLiteral("back"));
        draw(f, QStringLiteral("settled"));
        ScopeCamera target = f.camera;
        target.scale *= 1.4; // a glide in: blended past the sharp limit
        for (const ScopeCamera &camera : CameraPath::steps(f.camera, target, 6, true)) {
            f.camera = camera;
            f.glideTo = target;
            draw(f, QStringLiteral("glide at %1").arg(camera.scale));
        }
        f.glideTo.reset();
        draw(f, QStringLiteral("glide's end"));
        QVERIFY(direct.mapBuilds() >= 2);
    }

    // While the camera pans or zooms, by input or in a glide, the map picture is moved and
    // scaled, not repainted: every frame of the move stays close to an exact one, the picture is
    // painted at most twice (when the move starts and when it stops; once for a glide out,
    // for where it ends, as its last view holds the others, and once for a glide in by a zoom
    // step, where it settles, its frames scaled from the view it starts from), and the frame the
    // camera settles on is the very frame a fresh renderer draws there.
    // Through a zoom the tags keep their slots, riding with their targets; the view asks for
    // frames by itself until it is painted and laid out for the scale the zoom stopped at.
    void zoomingTagsKeepTheirSlots()
    {
        ScopeFrame f = ScopeScene::frame();
        ScopeScene::addTraffic(f, 60, 60);
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        QImage image = canvas();
        render(renderer, f, image);
        QVERIFY(!renderer.settling());
        const auto slotOf = [&renderer] {
            QHash<QString, int> out;
            for (qsizetype i = 0; i < renderer.requests().size(); ++i)
                out.insert(renderer.requests()[i].id, renderer.boxes()[i].slot);
            return out;
        };
        const QHash<QString, int> before = slotOf();
        QVERIFY(before.size() > 20);

        int moved = 0;
        for (int step = 0; step < 6; ++step) {
            f.camera.scale /= 1.1;
            render(renderer, f, image);
            QVERIFY(renderer.settling());
            const QHash<QString, int> now = slotOf();
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                if (now.contains(it.key()))
                    QCOMPARE(now.value(it.key()), it.value());
        }
        // Held: laid out again (crowded now, some tags move), then the picture painted for it.
        render(renderer, f, image);
        QVERIFY(renderer.settling());
        for (auto [id, slot] : slotOf().asKeyValueRange())
            moved += before.contains(id) && before.value(id) != slot;
        QVERIFY(moved > 0);
        render(renderer, f, image);
        QVERIFY(!renderer.settling());
    }

    void movingCameraKeepsThePicture_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("panNm");
        QTest::addColumn<bool>("glide");
        QTest::addColumn<int>("builds");
        QTest::newRow("pan by input") << 1.0 << QPointF(6, -3) << false << 2;
        QTest::newRow("wheel zoom in") << 1.4 << QPointF() << false << 2;
        QTest::newRow("wheel zoom out") << 1 / 1.4 << QPointF() << false << 2;
        QTest::newRow("glide in") << 1.4 << QPointF() << true << 1;
        QTest::newRow("glide out") << 1 / 1.4 << QPointF() << true << 1;
        QTest::newRow("glide out and across") << 0.5 << QPointF(-20, 10) << true << 2;
        QTest::newRow("glide out, a little across") << 0.5 << QPointF(-2, 1) << true << 1;
        QTest::newRow("glide in and across") << 2.0 << QPointF(10, 5) << true << 2;
    }

    void movingCameraKeepsThePicture()
    {
        QFETCH(double, zoom);
        QFETCH(QPointF, panNm);
        QFETCH(bool, glide);
        QFETCH(int, builds);
        ScopeFrame f = ScopeScene::frame();
        ScopeScene::addTraffic(f, 40, 60);
        // The same frame from a new renderer, its tags placed from the same remembered slots.
        QHash<QString, QRectF> freshTags;
        const auto fresh = [&f, &freshTags](const TagSlots &memory) {
            ScopeFrame g = f;
            g.glideTo.reset();
            g.tagSlots = std::make_shared<TagSlots>(memory);
            ScopeRenderer renderer;
            renderer.setBackground(ScopeTheme::background);
            QImage image = canvas();
            render(renderer, g, image);
            freshTags = renderer.drawnTags();
            return image;
        };
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        QImage image = canvas();
        render(renderer, f, image);
        const int still = renderer.mapBuilds();

        ScopeCamera target = f.camera;
        target.scale *= zoom;
        target.center += panNm;
        const QList<ScopeCamera> path = CameraPath::steps(f.camera, target, 6, glide);
        for (const ScopeCamera &camera : path) {
            f.camera = camera;
            f.glideTo = glide ? std::optional(target) : std::nullopt;
            f.now += 1 / 30.0;
            const TagSlots memory = *f.tagSlots;
            render(renderer, f, image);
            QImage exactFrame = fresh(memory);
            QImage frame = image;
            // While the camera zooms, each tag keeps its slot where a fresh frame lays them out:
            // tags the two place apart are left out.
            if (zoom != 1.0)
                CameraPath::leaveOutTagsApart(frame, exactFrame, renderer.drawnTags(), freshTags);
            const int stray = CameraPath::strayPixels(frame, exactFrame);
            QVERIFY2(stray < image.width() * image.height() / 100, qPrintable(QString::number(stray)));
        }
        // A glide's last step draws without it; a move by input stops when two frames repeat it.
        f.glideTo.reset();
        f.now += 1 / 30.0;
        if (!glide)
            render(renderer, f, image);
        const TagSlots memory = *f.tagSlots;
        render(renderer, f, image);
        QVERIFY2(renderer.mapBuilds() - still <= builds, qPrintable(QString::number(renderer.mapBuilds() - still)));
        QCOMPARE(image, fresh(memory));
        const int settled = renderer.mapBuilds();
        render(renderer, f, image);
        QCOMPARE(renderer.mapBuilds(), settled);
    }

    // A glide in and back out again ends on the view the glide in started from: the picture of
    // that view, painted before, is shown again rather than painted anew, but only while it
    // still shows what the map shows. Whatever happened while zoomed in, the frame the glide out
    // settles on is the very frame a fresh renderer draws there.
    void glideBackShowsTheKeptPicture_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<int>("builds"); // of the glide out
        QTest::newRow("nothing") << QString() << 0;
        QTest::newRow("map dimmed") << QStringLiteral("dim") << 1;
        QTest::newRow("sector handed off") << QStringLiteral("sectors") << 1;
        QTest::newRow("background changed") << QStringLiteral("background") << 1;
        QTest::newRow("panned away and back") << QStringLiteral("pan") << 1;
    }
    void glideBackShowsTheKeptPicture()
    {
        QFETCH(QString, meanwhile);
        QFETCH(int, builds);
        ScopeFrame f = plainFrame();
        f.aircraft = {aircraftAt("OWN", 1, 1)};
        f.map.airports.append({QStringLiteral("KAAA"), QPointF(-8, 5), QStringLiteral("Somewhere Regional")});
        ScopeRenderer renderer;
        renderer.setBackground(ScopeTheme::background);
        QImage image = canvas();
        render(renderer, f, image);
        const double startScale = f.camera.scale;
        const auto glide = [&](double scale) {
            ScopeCamera target = f.camera;
            target.scale = scale;
            for (const ScopeCamera &camera : CameraPath::steps(f.camera, target, 6, true)) {
                f.camera = camera;
                f.glideTo = target;
                f.now += 1 / 30.0;
                render(renderer, f, image);
            }
            f.glideTo.reset(); // the last step draws without it
            render(renderer, f, image);
        };
        const int atRest = renderer.mapBuilds();
        glide(startScale * 1.4);
        QVERIFY(renderer.mapBuilds() > atRest);

        QColor background = ScopeTheme::background;
        if (meanwhile == QLatin1String("dim")) {
            f.style.map = 0.4;
        } else if (meanwhile == QLatin1String("sectors")) {
            f.mySectors.clear();
        } else if (meanwhile == QLatin1String("background")) {
            background = QColor(30, 40, 20);
            renderer.setBackground(background);
        } else if (meanwhile == QLatin1String("pan")) {
            const QPointF start = f.camera.center;
            for (int i = 0; i < 4; ++i) {
                f.camera.center += QPointF(3, -2);
                render(renderer, f, image);
            }
            f.camera.center = start;
        }
        for (int i = 0; i < 3; ++i) // the camera holds: a move by input has stopped
            render(renderer, f, image);
        const int zoomedIn = renderer.mapBuilds();
        glide(startScale);
        QCOMPARE(renderer.mapBuilds() - zoomedIn, builds);

        ScopeRenderer fresh;
        fresh.setBackground(background);
        QImage exact = canvas(background);
        ScopeFrame g = f;
        render(fresh, g, exact);
        QCOMPARE(image, exact);
        render(renderer, f, image);
        QCOMPARE(renderer.mapBuilds() - zoomedIn, builds);
    }

    // The frames of a glide back out scale the kept picture of the view it started from exactly
    // as they scale a picture painted for it just now: what is known of where that picture is
    // blank goes aside and comes back with it.
    void keptPictureScalesAsPainted()
    {
        ScopeFrame f = ScopeScene::frame();
        f.aircraft.clear();
        const ScopeCamera start = f.camera;
        ScopeCamera in = start;
        in.scale *= 1.4;
        const auto glide = [&f](ScopeRenderer &renderer, QImage &image, const ScopeCamera &from,
                                const ScopeCamera &to, const std::function<void()> &each) {
            for (const ScopeCamera &camera : CameraPath::steps(from, to, 6, true)) {
                f.camera = camera;
                f.glideTo = to;
                render(renderer, f, image);
                each();
            }
            f.glideTo.reset();
            render(renderer, f, image);
        };
        ScopeRenderer kept;
        kept.setBackground(ScopeTheme::background);
        QImage image = canvas();
        render(kept, f, image);
        glide(kept, image, start, in, [] {});
        // A turn of the wheel in and back: the zoomed-in picture is scaled too.
        f.camera.scale = in.scale * 1.1;
        render(kept, f, image);
        f.camera = in;
        for (int i = 0; i < 3; ++i)
            render(kept, f, image);
        const int builds = kept.mapBuilds();

        ScopeRenderer painted; // zoomed in from the start: the glide out paints its picture
        painted.setBackground(ScopeTheme::background);
        QImage exact = canvas();
        render(painted, f, exact);
        QList<QImage> frames;
        glide(painted, exact, in, start, [&] { frames.append(exact); });

        f.camera = in;
        qsizetype i = 0;
        glide(kept, image, in, start, [&] { QCOMPARE(image, frames.value(i++)); });
        QCOMPARE(kept.mapBuilds(), builds);
        QCOMPARE(image, exact);
    }

    // Callsigns, coordination notes and seat names come from the core: markup in them is
    // shown as it stands, never read as rich text (the face is monospaced, so the width
    // counts the characters).
    void engineTextIsPlain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold") << QStringLiteral("<b>ok</b>");
        QTest::newRow("font") << QStringLiteral("<font color=red>HOT</font>");
        QTest::newRow("html") << QStringLiteral("<html><body>x</body></html>");
    }
    void engineTextIsPlain()
    {
        QFETCH(QString, text);
        ScopeText texts;
        texts.beginFrame(nullptr);
        const double advance = texts.get(QStringLiteral("M"), ScopeText::Face::MonoRegular, 10).width;
        const ScopeText::Entry &e = texts.get(text, ScopeText::Face::MonoRegular, 10);
        QVERIFY(advance > 0);
        QCOMPARE(qRound(e.width / advance), int(text.size()));
        // What is drawn is laid out as the same characters.
        QCOMPARE(qRound(e.text.size().width() / advance), int(text.size()));
        texts.endFrame();
    }

    void vectorLabelBox()
    {
        ScopeFrame f = plainFrame();
        f.vector = ScopeFrame::Vector{QPointF(100, 500), QPointF(300, 400), QStringLiteral("h270")};
        ScopeRenderer renderer;
        QImage image = canvas(Qt::black);
        render(renderer, f, image);
        QVERIFY(near(at(image, QPointF(300, 400)), f.style.tint(), 10)); // the end dot
        // The label's box sits up and right of the end, filled with the tint.
        QVERIFY(near(at(image, QPointF(315, 380)), f.style.tint(), 10));
    }
};

QTEST_MAIN(ScopeDrawingTest)
#include "tst_scopedrawing.moc"
