// The radio chain's hot paths: the mix loop (voice filter, hiss) and converting a
// synthesized line into the radio format.
#include "voice/AudioBuffer.h"
#include "voice/RadioAudio.h"
#include "voice/RadioMixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {
AudioBuffer tone(int rate, double seconds)
{
    const qsizetype n = qsizetype(rate * seconds);
    AudioBuffer b(rate, 1, n);
    for (qsizetype i = 0; i < n; ++i)
        b.data()[i] = 0.4f * float(std::sin(0.05 * double(i)));
    b.setFrames(n);
    return b;
}
} // namespace

// One second of the mix with a line on the air and the hiss running, in device-sized pulls.
static void BM_MixOneSecond(benchmark::State &state)
{
    RadioMixer mixer;
    mixer.setHissOn(true);
    const AudioBuffer line = RadioAudio::vhfSaturate(tone(AudioBuffer::radioRate, 30.0), 2.4f, 0.7f);
    mixer.play(line, 1);
    std::vector<float> out(1024);
    for (auto _ : state) {
        if (mixer.voiceIdle())
            mixer.play(line, 1);
        for (int i = 0; i < AudioBuffer::radioRate / 1024 + 1; ++i)
            mixer.render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMicrosecond);

// A 3 s line from the speech synthesizer (22050 Hz) into the radio format.
static void BM_ConvertThreeSeconds(benchmark::State &state)
{
    const AudioBuffer line = tone(22050, 3.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(RadioAudio::convert(line));
}
BENCHMARK(BM_ConvertThreeSeconds)->Unit(benchmark::kMicrosecond);

// The saturation every played line goes through.
static void BM_SaturateThreeSeconds(benchmark::State &state)
{
    const AudioBuffer line = tone(AudioBuffer::radioRate, 3.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(RadioAudio::vhfSaturate(line, 2.4f, 0.7f));
}
BENCHMARK(BM_SaturateThreeSeconds)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
