// One push of the 3D tower with 300 aircraft (a busy field and its surroundings): picking those
// within range, building their items and handing the messages to the page. Must stay far under
// a 30 Hz frame.
#include "engine/SettingsStore.h"
#include "tower/Tower3D.h"
#include "tower/Tower3DController.h"
#include "tower/Tower3DFiles.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

void BM_Tower3DPush(benchmark::State &state)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    Tower3DController c(QStringLiteral("KSAN"), store);
    const Tower3D::Field f = *Tower3D::fieldPosition(QStringLiteral("KSAN"));
    QList<AircraftState> aircraft;
    for (int i = 0; i < state.range(0); ++i) {
        AircraftState a;
        a.id = QStringLiteral("a%1").arg(i);
        a.callsign = QStringLiteral("SWA%1").arg(i);
        a.type = QStringLiteral("B738");
        a.lat = f.lat + (i % 20 - 10) * 0.02; // about half within 14 nm
        a.lon = f.lon + (i / 20 - 7) * 0.03;
        a.altFt = 1000 + i * 10;
        a.phase = QStringLiteral("approach");
        a.runway = (i % 3) ? QString() : QStringLiteral("27");
        aircraft << a;
    }
    double hour = 12;
    for (auto _ : state) {
        // The page said "ready": the way is free and the selection and hour go along.
        c.receive(QJsonObject{{QStringLiteral("type"), QStringLiteral("ready")}});
        hour += 0.02;
        c.push(aircraft, QStringLiteral("SWA1"), hour);
        benchmark::DoNotOptimize(c.inFlight());
    }
}
void BM_Items(benchmark::State &state)
{
    QList<AircraftState> aircraft;
    for (int i = 0; i < 300; ++i) {
        AircraftState a;
        a.callsign = QStringLiteral("SWA%1").arg(i);
        aircraft << a;
    }
    for (auto _ : state) {
        QJsonArray items;
        for (const AircraftState &a : aircraft)
            items.append(Tower3DController::trafficItem(a));
        if (state.range(0))
            benchmark::DoNotOptimize(QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(QJsonDocument::Compact));
    }
}
BENCHMARK(BM_Items)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tower3DPush)->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArrayLiteral("--disable-gpu"));
    Tower3DFiles::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
