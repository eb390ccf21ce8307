// The scope screen's frame loop: one tick builds the frame from the session (300 aircraft,
// trails, the focus area) and paints it at 1920 x 1080. The busy fraction of the main thread
// at 30 frames a second is the tick time x 30.
#include "BenchSession.h"
#include "common/TestPaths.h"
#include "protocol/MapData.h"
#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "radar/ScopeRenderer.h"
#include "scope/ScopeCanvas.h"
#include "scope/ScopeScreen.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

#include <benchmark/benchmark.h>

namespace {

const QSize kCanvas(1920, 1080);

struct Busy
{
    double now = 1000;
    BenchSession bench{{.synchronous = false, .wallNow = [this] { return now; }}};
    ScopeShared shared;
    std::unique_ptr<ScopeStyleModel> style;
    std::unique_ptr<ScopeScreen> screenPtr;

    Busy()
    {
        EngineSession &session = *bench;
        QFile f((qfSourceDir() + QStringLiteral("/tests/radar/data/map.json")));
        f.open(QIODevice::ReadOnly);
        session.setMap(std::make_shared<const MapGeometry>(*MapData::fromJson(f.readAll())));
        session.setMySectorIds({QStringLiteral("SCT1")});
        QRandomGenerator rng(7);
        Glide::Trails trails;
        const QList<AircraftState> aircraft = benchFleet(300, [&](AircraftState &a, int i) {
            a.id = a.callsign;
            a.lat = 33.9 + rng.bounded(1.2) - 0.6;
            a.lon = -118.4 + rng.bounded(1.4) - 0.7;
            a.altFt = 3000 + rng.bounded(20000);
            a.assignedAltFt = a.altFt + 2000;
            a.hdgDeg = rng.bounded(360.0);
            a.iasKts = 250;
            a.ownerSectorId = i % 3 == 0 ? QStringLiteral("SCT1") : QStringLiteral("ZLA2");
            QList<LatLon> trail;
            for (int k = 0; k < 6; ++k)
                trail.append({a.lat - 0.01 * k, a.lon - 0.01 * k});
            trails.insert(a.id, trail);
        });
        session.applySnapshotMotion(aircraft, {}, now);
        session.setAircraft(aircraft);
        session.setTrails(trails);
        fleet = aircraft;

        style = std::make_unique<ScopeStyleModel>(bench.store);
        ScopeScreen::Parts scopeParts;
        scopeParts.store = &bench.store;
        scopeParts.style = style.get();
        scopeParts.shared = &shared;
        scopeParts.animate = false;
        screenPtr = std::make_unique<ScopeScreen>(session, scopeParts);
        screenPtr->resize(kCanvas);
        screenPtr->setCamera({{0, 0}, 7, 80});
        screenPtr->setSelectedId(aircraft.first().id);
    }

    // The next second's snapshot, as the engine sends it: every aircraft one second further
    // along its heading, from where the targets glide on over the next second.
    QList<AircraftState> fleet;
    void nextSnapshot()
    {
        for (AircraftState &a : fleet) {
            const double nm = a.iasKts / 3600.0, h = a.hdgDeg * M_PI / 180;
            a.lat += nm * std::cos(h) / 60.0;
            a.lon += nm * std::sin(h) / (60.0 * std::cos(a.lat * M_PI / 180));
        }
        bench->applySnapshotMotion(fleet, {}, now);
    }
};

// Frame build only: what the screen gathers from the session for one tick.
void BM_ScopeScreenBuild(benchmark::State &state)
{
    Busy b;
    for (auto _ : state) {
        b.now += 1.0 / 30;
        benchmark::DoNotOptimize(b.screenPtr->buildFrame(QSizeF(kCanvas), b.now));
    }
}
BENCHMARK(BM_ScopeScreenBuild)->Unit(benchmark::kMicrosecond);

void BM_ScopeScreenTick(benchmark::State &state)
{
    Busy b;
    ScopeScreen &screen = *b.screenPtr;
    double &now = b.now;
    // The format and resolution of a window's backing store, so texts come out at the size the
    // widget draws them (a bare image is 72 dpi, and its tags would be a quarter smaller).
    QImage image(kCanvas, QImage::Format_RGB32);
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    {
        // The map picture is painted once when the screen first shows; a tick draws from it.
        QPainter p(&image);
        screen.render(p, QSizeF(kCanvas), now);
    }
    for (auto _ : state) {
        now += 1.0 / 30; // one whole frame painted each time, whatever moved
        QPainter p(&image);
        screen.render(p, QSizeF(kCanvas), now);
    }
    state.counters["targets"] = double(screen.hits().hits.size());
    state.counters["mapBuilds"] = double(screen.renderer().mapBuilds());
    state.counters["busyAt30fps"] = benchmark::Counter(double(state.iterations()) / 30.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScopeScreenTick)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole widget tick as the timer runs it: the screen shown (offscreen), the tick deciding
// what to paint, then the window painting it; the traffic list open. A snapshot a second moves
// every aircraft and the targets glide on between them, so most ticks move one of the 300 by a
// pixel and the radar is painted; the panels over it are painted only when something under
// them changed. The snapshots themselves are not timed.
void BM_ScopeScreenWidgetTick(benchmark::State &state)
{
    Busy b;
    ScopeScreen &screen = *b.screenPtr;
    screen.show();
    QCoreApplication::processEvents();
    b.nextSnapshot();
    const qint64 before = screen.framesDrawn();
    int tick = 0;
    for (auto _ : state) {
        if (++tick % 30 == 0) {
            state.PauseTiming();
            b.nextSnapshot();
            state.ResumeTiming();
        }
        b.now += 1.0 / 30;
        screen.frameTick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    state.counters["painted"] = double(screen.framesDrawn() - before) / double(state.iterations());
    state.counters["busyAt30fps"] = benchmark::Counter(double(state.iterations()) / 30.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScopeScreenWidgetTick)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same screen held still: no target moves between ticks and nothing else changes, so a
// tick only looks and paints nothing.
void BM_ScopeScreenStillTick(benchmark::State &state)
{
    Busy b;
    ScopeScreen &screen = *b.screenPtr;
    screen.show();
    QCoreApplication::processEvents();
    screen.frameTick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const qint64 before = screen.framesDrawn();
    for (auto _ : state) {
        screen.frameTick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    state.counters["targets"] = double(b.bench->aircraft().size());
    state.counters["painted"] = double(screen.framesDrawn() - before);
}
BENCHMARK(BM_ScopeScreenStillTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
