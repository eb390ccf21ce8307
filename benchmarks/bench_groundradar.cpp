// The ground radar: one whole frame of the LAX surface (the stand-in core's own layout) with 60
// aircraft and their tags, fitted to the window and zoomed in to where labels, spots and the
// selected route show.
#include "theme/Theme.h"
#include "common/TestPaths.h"
#include "engine/JSCoreHost.h"
#include "protocol/SurfaceGeometry.h"
#include "protocol/SurfaceMapData.h"
#include "radar/SurfaceFrame.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Asks a host of its own for the layout and waits on the main loop for the answer; the host ends
// with this function, and the caller keeps only the decoded geometry.
std::shared_ptr<const SurfaceGeometry> laxLayout()
{
    JSCoreHost host((qfBinDir() + QStringLiteral("/atc-core.js")));
    bool done = false;
    CoreAnswer answer;
    host.call(QStringLiteral("surfaceMap"), {QStringLiteral("KLAX")}, [&](CoreAnswer a) {
        answer = std::move(a);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto data = SurfaceMapData::fromJson(answer.value_or(QString()).toUtf8());
    // Nothing can be drawn without a layout, so the process ends here with status 1 and names the
    // script it asked.
    if (!data) {
        std::fprintf(stderr, "no LAX surface from %s\n", qPrintable(qfBinDir() + QStringLiteral("/atc-core.js")));
        std::exit(1);
    }
    return std::make_shared<const SurfaceGeometry>(*data, NMProjection::radarMap());
}

// 60 aircraft: on the stands (parked, some ready to push), along the taxiways and a few airborne
// near the field; every one with a surface entry of two or three tag lines.
SurfaceFrame laxFrame()
{
    SurfaceFrame f;
    f.surface = laxLayout();
    f.projection = NMProjection::radarMap();
    const NMProjection &p = f.projection;
    // Turns a point in nautical miles around the projection's centre back into degrees: 60 NM make
    // one degree of latitude, and a degree of longitude is shorter by cosLat0. With cosLat0 at
    // 0.83, the point (6, 6) lies 0.1 degrees north and about 0.12 degrees east.
    const auto latLon = [&p](QPointF nm) { return LatLon{p.lat0 + nm.y() / 60, p.lon0 + nm.x() / (60 * p.cosLat0)}; };
    QList<QPointF> spots;
    for (const auto &stand : f.surface->stands)
        spots << stand.at;
    const QRectF b = f.surface->bounds;
    // Runs only when the field has fewer than 60 stands. The steps 37 and 61 share no factor with
    // 100, so the points scatter over the bounds without repeating: i = 1 gives 37 % across and 61
    // % down, i = 3 gives 11 % and 83 %.
    for (int i = 0; spots.size() < 60; ++i)
        spots << QPointF(b.left() + b.width() * ((i * 37) % 100) / 100.0, b.top() + b.height() * ((i * 61) % 100) / 100.0);
    for (int i = 0; i < 60; ++i) {
        AircraftState a;
        a.id = QStringLiteral("id%1").arg(i);
        a.callsign = QStringLiteral("AAL%1").arg(100 + i * 7);
        // Stepping by 13 spreads neighbours in the list over the field; with exactly 60 spots each
        // aircraft gets one of its own, as 13 and 60 share no factor.
        const LatLon at = latLon(spots[(i * 13) % spots.size()]);
        a.lat = at.lat;
        a.lon = at.lon;
        a.hdgDeg = (i * 47) % 360;
        f.aircraft << a;
        SurfaceFrameInfo::Traffic t;
        t.callsign = a.callsign;
        t.lines = {a.callsign, QStringLiteral("B738 24L"), i % 3 ? QStringLiteral("TAXI B C") : QString()};
        // Aircraft 0, 3, 6 and so on got an empty third line, which is removed to leave them two.
        if (t.lines.last().isEmpty())
            t.lines.removeLast();
        t.arrival = i % 2;
        // Multiples of 8 are multiples of 4 as well, so the 8 aircraft ready to push are all among
        // the 15 parked ones.
        t.parked = i % 4 == 0;
        t.readyPush = i % 8 == 0;
        t.onSurface = i % 10 != 0;
        f.info.traffic << t;
    }
    f.selectedId = QStringLiteral("id5");
    for (const QPointF &q : {b.topLeft(), b.center(), b.bottomRight()}) {
        const LatLon at = latLon(q);
        // The path is one flat list of latitude and longitude in turn, so these three points add
        // six numbers.
        f.info.selectedPath << at.lat << at.lon;
    }
    if (!f.surface->runways.isEmpty())
        f.info.runways.insert(f.surface->runways.first().ref, QStringLiteral("occupied"));
    // Splits the fleet by the length of the id: "id0" to "id9" have three characters and give
    // false, "id10" to "id59" have four and give true. The selected "id5" is therefore among the
    // ten that are not worked.
    f.works = [](const AircraftState &a) { return a.id.size() % 2 == 0; };
    return f;
}

// Built on the first call, which main makes before the runs, so that asking the core for the
// layout falls outside every benchmark.
SurfaceFrame &frame()
{
    static SurfaceFrame f = laxFrame();
    return f;
}

// How the camera moves from frame to frame: panning a point a frame (a drag, back 39 points
// every 40 frames), or zooming 1 % a frame by the wheel (back to the start every 20 frames).
enum class Move { Still, Panning, Zooming };

void drawFrames(benchmark::State &state, QSize size, double zoom, Move move = Move::Still)
{
    // A copy, so moving the camera leaves the shared frame as it was for the next benchmark.
    SurfaceFrame f = frame();
    const QRectF b = f.surface->bounds;
    // Points per nautical mile, taken from the tighter side with 5 % to spare. Bounds of 4 by 2 NM
    // in a 1000 by 700 window give min(250, 350) * 0.95 = 237.5, and zoom 4 makes that 950.
    const double fitted = zoom * 0.95 * std::min(size.width() / b.width(), size.height() / b.height());
    f.camera = ScopeCamera{b.center(), fitted, 9000};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    qsizetype drawn = 0;
    int frameIndex = 0;
    // The build count runs on across benchmarks, so only the difference from here belongs to this
    // run.
    const int builds = SurfaceFrame::layoutPictureBuilds();
    for (auto _ : state) {
        // The offset runs from -20 to 19 points and is divided by the scale to get nautical miles,
        // so the picture moves one point a frame at any zoom.
        if (move == Move::Panning)
            f.camera.center = b.center() + QPointF((frameIndex++ % 40 - 20) / f.camera.scale, 0);
        // Worked out from the fitted scale each time, from 1.00 to 1.19 times it, so no rounding
        // error builds up.
        if (move == Move::Zooming)
            f.camera.scale = fitted * (1 + 0.01 * (frameIndex++ % 20));
        QPainter painter(&image);
        drawn = f.draw(painter, size).size();
    }
    state.counters["aircraft_drawn"] = double(drawn);
    state.counters["layoutPictures"] = double(SurfaceFrame::layoutPictureBuilds() - builds);
    // The scale of the last frame; in a zooming run it depends on where in the 20-frame cycle the
    // loop stopped.
    state.counters["scale"] = f.camera.scale;
}

void BM_LaxFitted1000x700(benchmark::State &state)
{
    drawFrames(state, {1000, 700}, 1);
}
BENCHMARK(BM_LaxFitted1000x700)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LaxFitted1920x1080(benchmark::State &state)
{
    drawFrames(state, {1920, 1080}, 1);
}
BENCHMARK(BM_LaxFitted1920x1080)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LaxZoomed1920x1080(benchmark::State &state)
{
    // At zoom 4 the tighter side shows 1 / (4 * 0.95), about 26 %, of the bounds.
    drawFrames(state, {1920, 1080}, 4);
}
BENCHMARK(BM_LaxZoomed1920x1080)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LaxPanning1920x1080(benchmark::State &state)
{
    drawFrames(state, {1920, 1080}, 1, Move::Panning);
}
BENCHMARK(BM_LaxPanning1920x1080)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LaxZoomedPanning1920x1080(benchmark::State &state)
{
    drawFrames(state, {1920, 1080}, 4, Move::Panning);
}
BENCHMARK(BM_LaxZoomedPanning1920x1080)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LaxZooming1920x1080(benchmark::State &state)
{
    drawFrames(state, {1920, 1080}, 1, Move::Zooming);
}
BENCHMARK(BM_LaxZooming1920x1080)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LaxZoomedZooming1920x1080(benchmark::State &state)
{
    drawFrames(state, {1920, 1080}, 4, Move::Zooming);
}
BENCHMARK(BM_LaxZoomedZooming1920x1080)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Needs the application object, and comes before the first drawing so that the labels can use
    // these fonts.
    Theme::registerFonts((qfBinDir() + QStringLiteral("/fonts")));
    benchmark::Initialize(&argc, argv);
    frame();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
