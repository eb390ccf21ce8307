// Radar data: building the map geometry, the focus area and its cache, and stroking the
// prebuilt map paths through the camera as a frame would.
#include "protocol/MapData.h"
#include "protocol/MapGeometry.h"
#include "radar/FocusCache.h"
#include "radar/ScopeCamera.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A map the size of a busy TRACON: 40 sectors of 60-point outlines, 30 rings, 300 fixes.
MapData syntheticMap()
{
    const NMProjection p = NMProjection::radarMap();
    // Offsets are in nautical miles from the projection's origin, returned latitude first. A
    // minute of latitude is one mile, so y = 30 adds half a degree; dividing by cosLat0 widens the
    // longitude step to match.
    auto latLon = [&](double x, double y) { return QList<double>{p.lat0 + y / 60, p.lon0 + x / (60 * p.cosLat0)}; };
    auto circle = [&](double cx, double cy, double r, int n) {
        QList<QList<double>> pts;
        // Stops one step short of a full turn, so the first point is not repeated at the end.
        for (int i = 0; i < n; ++i)
            pts.append(latLon(cx + r * std::cos(i * 2 * M_PI / n), cy + r * std::sin(i * 2 * M_PI / n)));
        return pts;
    };
    MapData m;
    for (int i = 0; i < 40; ++i) {
        MapData::Sector s{QStringLiteral("S%1").arg(i), QStringLiteral("S%1").arg(i), "124.3", "approach", {}, latLon(i * 10, 0), {}};
        // Centres step 12 miles east while the radius is 25, so neighbours overlap; i = 39 lands
        // at x = 228, y = 30.
        s.shapes.append({0, 10000, circle(i * 12 - 240, (i % 7) * 30 - 90, 25, 60)});
        s.shapes.append({10000, 20000, circle(i * 12 - 240, (i % 7) * 30 - 90, 35, 60)});
        m.sectors.append(s);
    }
    for (int i = 0; i < 30; ++i)
        m.rings.append({QStringLiteral("R%1").arg(i), i % 3 ? "C" : "B", 0, 4000, circle(i * 15 - 200, 0, 5 + i % 4, 48)});
    // Integer division makes the rows: 30 columns by 10 rows, ten miles apart, from (-150, -50) to
    // (140, 40).
    for (int i = 0; i < 300; ++i)
        m.fixes.append({QStringLiteral("FIX%1").arg(i, 2, 10, QLatin1Char('0')), latLon(i % 30 * 10 - 150, i / 30 * 10 - 50)});
    for (int i = 0; i < 20; ++i) {
        m.airports.append({QStringLiteral("KA%1").arg(i, 2, 10, QLatin1Char('0')), "Field", latLon(i * 20 - 200, 0), 100, 12});
        // Reads the airport appended just above, so the two appends must keep this order.
        m.runways.append({m.airports.last().icao, "09", latLon(i * 20 - 200, 0), 90, 10000});
    }
    return m;
}

const MapGeometry &geometry()
{
    // Built on the first call, then shared read-only by the benchmarks that call it.
    static const MapGeometry g(syntheticMap());
    return g;
}

void BM_MapGeometryBuild(benchmark::State &state)
{
    const MapData data = syntheticMap();
    for (auto _ : state)
        benchmark::DoNotOptimize(MapGeometry(data));
}
BENCHMARK(BM_MapGeometryBuild)->Unit(benchmark::kMicrosecond);

void BM_FocusBuild(benchmark::State &state)
{
    const QSet<QString> ids{"S3", "S4", "S5"};
    for (auto _ : state)
        benchmark::DoNotOptimize(ScopeFocus::build(geometry(), ids, FocusRingInfo{34, -118.4, 40}));
}
BENCHMARK(BM_FocusBuild)->Unit(benchmark::kMicrosecond);

void BM_FocusCacheHit(benchmark::State &state)
{
    FocusCache cache;
    const QStringList ids{"S5", "S3", "S4"};
    // An untimed call with the same arguments the loop repeats, so the cache is already filled
    // when timing starts.
    cache.focus(geometry(), ids, FocusRingInfo{34, -118.4, 40});
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.focus(geometry(), ids, FocusRingInfo{34, -118.4, 40}));
}
BENCHMARK(BM_FocusCacheHit);

// Every sector, ring and runway stroked through the camera with cosmetic pens.
void BM_StrokeMapPaths(benchmark::State &state)
{
    QImage image(1400, 900, QImage::Format_ARGB32_Premultiplied);
    // At 2.5 pixels a mile the image spans 560 by 360 miles, enough to hold the outermost sectors,
    // which reach x = -275.
    const ScopeCamera camera{{0, 0}, 2.5, 80};
    QPen pen(QColor(150, 168, 192, 140), 1);
    // Keeps the line one pixel wide; otherwise the camera's scale would thicken it to 2.5.
    pen.setCosmetic(true);
    for (auto _ : state) {
        // The pen is translucent, so without clearing, strokes would build up from pass to pass.
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(camera.transform(image.size()));
        p.setPen(pen);
        for (const auto &s : geometry().sectors)
            p.drawPath(s.path);
        p.drawPath(geometry().classB);
        p.drawPath(geometry().classCD);
        p.drawPath(geometry().runways);
    }
}
BENCHMARK(BM_StrokeMapPaths)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
