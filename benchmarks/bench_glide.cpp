/*
 * Measures the per-aircraft cost of gliding traffic between snapshots and of keeping its trails.
 * Made-up lists of the same aircraft, one shifted north, play the previous and the current
 * snapshot. The frame benchmark prepares the starts once and times only the positions, while the
 * others time the work done per snapshot.
 */
#include "engine/Glide.h"

#include <benchmark/benchmark.h>

namespace {

QList<AircraftState> traffic(int count, double shift)
{
    QList<AircraftState> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        AircraftState a;
        a.id = QStringLiteral("ac%1").arg(i);
        a.callsign = QStringLiteral("AAL%1").arg(i);
        a.lat = 33.0 + i * 0.001 + shift;
        a.lon = -118.0 - i * 0.001;
        list.append(a);
    }
    return list;
}

// One redraw: every aircraft placed at the display time.
void BM_GlidePositionFrame(benchmark::State &state)
{
    const auto before = traffic(int(state.range(0)), 0);
    const auto after = traffic(int(state.range(0)), 0.01);
    // Prepared outside the loop and reused; t then grows by 0.001 a pass and passes 0.2 after
    // about 200 passes.
    const Glide::Starts starts = Glide::startsFor(before, after, {}, 0, 0.2, 0);
    double t = 0;
    for (auto _ : state) {
        double sum = 0;
        for (const AircraftState &a : after)
            sum += Glide::position(starts, a, 0, 0.2, t).lat;
        benchmark::DoNotOptimize(sum);
        t += 0.001;
    }
    // Counts aircraft, not passes, so the rates of different fleet sizes compare: 1000 passes over
    // 300 aircraft are 300,000 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GlidePositionFrame)->Arg(50)->Arg(300)->Arg(1000);

// The snapshot step: glide starts from the previous snapshot.
void BM_GlideStarts(benchmark::State &state)
{
    const auto before = traffic(int(state.range(0)), 0);
    const auto after = traffic(int(state.range(0)), 0.01);
    for (auto _ : state)
        benchmark::DoNotOptimize(Glide::startsFor(before, after, {}, 0, 0.2, 0.1));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GlideStarts)->Arg(300)->Arg(1000);

void BM_SampleTrails(benchmark::State &state)
{
    const auto aircraft = traffic(int(state.range(0)), 0);
    Glide::Trails trails;
    // Six untimed samples give the trails some history; the timed call drops its result, so each
    // pass starts from the same trails.
    for (int i = 0; i < 6; ++i)
        trails = Glide::sampleTrails(trails, aircraft);
    for (auto _ : state)
        benchmark::DoNotOptimize(Glide::sampleTrails(trails, aircraft));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SampleTrails)->Arg(300)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
