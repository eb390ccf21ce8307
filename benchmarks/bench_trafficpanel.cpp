// One refresh of the traffic panel with 300 aircraft in the snapshot: the sections, the inbound
// list and the strip updates of the 40 strips the board shows (25 the player's, 15 inbound).
// The snapshots only move the aircraft, so no strip is made or destroyed (checked after the run).
#include "BenchSession.h"
#include "panels/TrafficPanel.h"
#include "panels/TrafficStrip.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

QList<AircraftState> traffic(double drift)
{
    return benchFleet(300, [drift](AircraftState &a, int i) {
        // 25 the player's, 15 coming in, the rest elsewhere.
        a.ownerSectorId = i < 25 ? QStringLiteral("SCT1") : QStringLiteral("SCT%1").arg(2 + i % 5);
        a.nextSectorId = i < 25 ? QStringLiteral("SCT2") : i < 40 ? QStringLiteral("SCT1") : QStringLiteral("SCT3");
        a.nextInNm = 40 - i * 0.5 + drift;
        a.handoffDue = i % 7 == 0;
        a.altFt = 11000 - drift * 1000 + i;
        a.assignedAltFt = 9000;
        a.procedureLabel = QStringLiteral("ANJLL4");
    });
}

void BM_TrafficPanelRefresh(benchmark::State &state)
{
    BenchSession bench;
    EngineSession &session = *bench;
    OpenPosition mine;
    mine.id = QStringLiteral("P1");
    mine.label = QStringLiteral("SoCal Approach Coast");
    mine.sectorIds = {QStringLiteral("SCT1")};
    OpenPosition next;
    next.id = QStringLiteral("P2");
    next.label = QStringLiteral("Los Angeles Center 20");
    next.sectorIds = {QStringLiteral("SCT2")};
    session.setPositions({mine, next});
    session.setMySectorIds({QStringLiteral("SCT1")});
    const QList<AircraftState> a = traffic(0), b = traffic(0.3);
    session.setAircraft(a);
    TrafficPanel panel(session, {}, {});
    panel.resize(360, 900);
    panel.show();
    QCoreApplication::processEvents();
    const QList<TrafficStrip *> strips = panel.strips();

    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        session.setAircraft(flip ? b : a); // the panel refreshes on the change
    }
    if (panel.strips() != strips || strips.size() != 40)
        state.SkipWithError("a snapshot that only moved the aircraft changed the strips");
    state.counters["strips"] = double(strips.size());
}

} // namespace

BENCHMARK(BM_TrafficPanelRefresh)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
