// An open dock's work per snapshot with 300 aircraft: its aircraft looked up by id, the reload
// key, the now line, the strip and the tab texts. The snapshots only move the aircraft, so the
// key stays: no row is built again and the core is not asked (checked after the run).
#include "BenchSession.h"
#include "instructions/Dock.h"
#include "radar/ScopeInput.h"

#include <QApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QList<AircraftState> traffic(double drift)
{
    return benchFleet(300, [drift](AircraftState &a, int i) {
        a.origin = QStringLiteral("KLAS");
        a.ownerSectorId = QStringLiteral("SCT1");
        a.lat = 33.5 + i * 0.01 + drift;
        a.lon = -118.0 - drift;
        a.altFt = 11000 - drift * 1000;
        a.hdgDeg = 250 + drift * 10;
        a.iasKts = 250 - drift * 10;
        a.assignedAltFt = 9000;
        a.assignedKts = 230;
        a.procedureLabel = QStringLiteral("ANJLL4");
    });
}

void BM_DockSnapshot(benchmark::State &state)
{
    BenchSession bench;
    FakeCoreRuntime &core = bench.core;
    core.answer(CoreCall::dock, QStringLiteral(R"({"chips":["9,000","230 kt"],"spoken":"descend and maintain niner thousand"})"));
    EngineSession &session = *bench;
    session.setMySectorIds({QStringLiteral("SCT1")});
    session.setMap(std::make_shared<MapGeometry>());
    const QList<AircraftState> a = traffic(0), b = traffic(0.05);
    session.setAircraft(a);
    ScopeInput input;
    Dock dock(&session, &input, a.at(150), {});
    dock.model().toggleTab(Dock::Tab::alt);
    dock.model().stageMove({QJsonObject{{"kind", "altitude"}, {"feet", 7000}}, QJsonObject{{"kind", "speed"}, {"knots", 210}}});
    dock.show();
    QCoreApplication::processEvents();

    const qint64 rebuilds = dock.rebuilds();
    const int calls = core.count(CoreCall::dock);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        session.setAircraft(flip ? b : a);
    }
    if (dock.rebuilds() != rebuilds || core.count(CoreCall::dock) != calls)
        state.SkipWithError("a snapshot that only moved the aircraft rebuilt a row or asked the core");
    state.counters["rebuilt"] = double(dock.rebuilds() - rebuilds);
    state.counters["coreCalls"] = double(core.count(CoreCall::dock) - calls);
}
BENCHMARK(BM_DockSnapshot)->Unit(benchmark::kMicrosecond);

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
