// Main thread -> core thread -> main thread round trips through the in-process core host.
#include "engine/JSCoreHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A small core: one trivial method and one answering about 200 KB of JSON.
const char *const kScript = R"JS(
let ticks = 0;
function __atcPump() { ticks++; }
const rows = [];
for (let i = 0; rows.length === 0 || JSON.stringify(rows).length < 200 * 1024; i++)
  rows.push({ callsign: "AAL" + i, lat: 33.9 + i / 1000, lon: -118.4 - i / 1000, altFt: 5000 + i, hdg: i % 360 });
const big = JSON.stringify(rows);
var atcCore = { ping: () => "pong", big: () => big, size: () => String(big.length) };
)JS";

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<JSCoreHost> host;

    Fixture()
    {
        // The script has to be closed before the host gets its path, since QFile buffers what is
        // written.
        QFile file(dir.filePath(QStringLiteral("atc-core.js")));
        if (file.open(QIODevice::WriteOnly))
            file.write(kScript);
        file.close();
        host = std::make_unique<JSCoreHost>(file.fileName());
    }

    // One call, waiting on the main loop for its answer.
    qsizetype roundTrip(const QString &method)
    {
        // The callback holds references to these two locals, so the method may return only after
        // it has run. A size of -1 marks a call that came back without an answer.
        bool done = false;
        qsizetype size = -1;
        host->call(method, {}, [&](CoreAnswer answer) {
            size = answer ? answer->size() : -1;
            done = true;
        });
        // Sleeps until events arrive instead of spinning; other events can wake it too, so the
        // flag is tested after each batch.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return size;
    }
};

Fixture &fixture()
{
    // Built on the first call and shared by both benchmarks, which fetch it before their timed
    // loops, so starting the host is not measured.
    static Fixture f;
    return f;
}

void BM_TrivialCall(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.roundTrip(QStringLiteral("ping")));
}
BENCHMARK(BM_TrivialCall)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Call200KBJson(benchmark::State &state)
{
    Fixture &f = fixture();
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = f.roundTrip(QStringLiteral("big"));
    // Length of the last answer: at least 204,800 when the call succeeds, because the script adds
    // rows until it reaches 200 * 1024.
    state.counters["answer_chars"] = double(bytes);
}
BENCHMARK(BM_Call200KBJson)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The static fixture would outlive the application object, so its host is ended here while the
    // application still exists.
    fixture().host.reset();
    return 0;
}
