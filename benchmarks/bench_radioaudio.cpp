// The radio chain's hot paths: the mix loop (voice filter, hiss) and converting a
// synthesized line into the radio format.
#include "voice/AudioBuffer.h"
#include "voice/RadioAudio.h"
#include "voice/RadioMixer.h"
#include "voice/RadioRender.h"

#include <QCoreApplication>

#include <sndfile.h>

#include <cstdio>
#include <cstring>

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

// `bench_radioaudio --render "text" out.wav`: one line in the system voice through the whole
// chain into a WAV file (32-bit float), with its peak; otherwise the benchmarks.
int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--render") == 0) {
        QCoreApplication app(argc, argv);
        if (argc < 4) {
            std::fprintf(stderr, "bench_radioaudio --render \"text\" out.wav\n");
            return 2;
        }
        const auto line = RadioRender::speak(QString::fromLocal8Bit(argv[2]));
        if (!line) {
            std::fprintf(stderr, "the system voice said nothing\n");
            return 1;
        }
        const std::vector<float> out = RadioRender::render(*line);
        SF_INFO info{};
        info.samplerate = AudioBuffer::radioRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE *f = sf_open(argv[3], SFM_WRITE, &info);
        if (!f || sf_writef_float(f, out.data(), sf_count_t(out.size())) != sf_count_t(out.size())) {
            std::fprintf(stderr, "can't write %s\n", argv[3]);
            return 1;
        }
        sf_close(f);
        float peak = 0;
        for (float x : out)
            peak = std::max(peak, std::abs(x));
        std::printf("%s\t%.3f s\tpeak %.2f dBFS\n", argv[3], double(out.size()) / AudioBuffer::radioRate,
                    20.0 * std::log10(std::max(1e-9f, peak)));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
