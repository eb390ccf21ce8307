// Snapshot decoding against a bare JSON parse of the same text. Aim: the tolerant decode
// costs no more than twice the parse. Also what telling a bare snapshot costs the main
// thread for a message that has to wait (a 20,000-aircraft flood), against decoding it.

#include "common/ProtocolFixtures.h"
#include "protocol/ServerMessage.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

const QByteArray &snapshot300()
{
    static const QByteArray text = fixtures::snapshotMessage(300);
    return text;
}

void BM_SnapshotBareParse(benchmark::State &state)
{
    const QByteArray &text = snapshot300();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_SnapshotBareParse)->Unit(benchmark::kMicrosecond);

void BM_SnapshotDecode(benchmark::State &state)
{
    const QByteArray &text = snapshot300();
    for (auto _ : state) {
        auto message = ServerMessage::decode(text);
        if (!message || message->snapshot->aircraft.size() != 300)
            state.SkipWithError("snapshot did not decode");
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_SnapshotDecode)->Unit(benchmark::kMicrosecond);

// The record reading alone, on an already parsed tree.
void BM_SnapshotRecordsOnly(benchmark::State &state)
{
    const QJsonObject tree = QJsonDocument::fromJson(snapshot300()).object();
    for (auto _ : state) {
        auto message = ServerMessage::fromJson(tree);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_SnapshotRecordsOnly)->Unit(benchmark::kMicrosecond);

const QByteArray &snapshot20000()
{
    static const QByteArray text = fixtures::snapshotMessage(20'000);
    return text;
}

void BM_BareSnapshotCheck20000(benchmark::State &state)
{
    const QByteArray &text = snapshot20000();
    for (auto _ : state) {
        if (!ServerMessage::isBareSnapshot(text))
            state.SkipWithError("not taken for a bare snapshot");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_BareSnapshotCheck20000)->Unit(benchmark::kMillisecond);

// Bounded to the first aircraft the snapshot may hold, the rest skipped.
void BM_SnapshotDecode20000(benchmark::State &state)
{
    const QByteArray &text = snapshot20000();
    for (auto _ : state) {
        auto message = ServerMessage::decode(text);
        if (!message || message->snapshot->aircraft.size() != WorldSnapshot::kMaxAircraft)
            state.SkipWithError("snapshot did not decode to its bound");
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_SnapshotDecode20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
