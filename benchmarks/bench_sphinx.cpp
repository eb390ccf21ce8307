// The live recognizer's decoding: about 3 s of a spoken instruction through the 20-callsign
// grammar Hold to Talk builds; it has to run well ahead of real time so partials keep up.
#include "voice/SpokenWav.h"

#include "engine/VoiceContext.h"
#include "voice/SphinxRecognizer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {
QStringList twentyCallsigns()
{
    QStringList out;
    const QStringList airlines{QStringLiteral("alaska"), QStringLiteral("united"), QStringLiteral("american"),
                               QStringLiteral("delta"), QStringLiteral("southwest")};
    const QStringList numbers{QStringLiteral("three forty one"), QStringLiteral("one niner six zero"),
                              QStringLiteral("twelve"), QStringLiteral("five"), QStringLiteral("two two eight")};
    for (int i = 0; i < 20; ++i)
        out.append(airlines[i % 5] + QLatin1Char(' ') + numbers[(i / 5 + i) % 5]);
    return out + VoiceContext::fixedPhrases();
}
} // namespace

static void BM_DecodeThreeSeconds(benchmark::State &state)
{
    const auto audio = spoken::say(QStringLiteral("alaska three forty one, turn left heading one eight zero"));
    if (!audio) {
        state.SkipWithError("no speech synthesizer");
        return;
    }
    std::vector<float> samples(audio->data(), audio->data() + audio->frames());
    const double seconds = double(samples.size()) / audio->sampleRate();
    SphinxRecognizer sphinx;
    const QStringList strings = twentyCallsigns();
    sphinx.decode(strings, samples, audio->sampleRate()); // loads the model and the grammar
    for (auto _ : state)
        benchmark::DoNotOptimize(sphinx.decode(strings, samples, audio->sampleRate()));
    state.counters["audio_s"] = seconds;
}
BENCHMARK(BM_DecodeThreeSeconds)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
