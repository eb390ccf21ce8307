#pragma once

// Small helpers shared by the voice tests: sines, a single-frequency level meter, a
// schedule that runs nothing until told, and a scripted synthesis engine.

#include "voice/AudioBuffer.h"
#include "voice/RadioAudio.h"
#include "voice/RadioVoiceEngine.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace voicekit {

inline AudioBuffer sine(double hz, double seconds, float amplitude = 0.5f, int rate = AudioBuffer::radioRate)
{
    const qsizetype n = qsizetype(rate * seconds);
    AudioBuffer b(rate, 1, n);
    for (qsizetype i = 0; i < n; ++i)
        b.data()[i] = amplitude * float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    b.setFrames(n);
    return b;
}

// The amplitude of one frequency in the samples (a single DFT bin).
inline double levelAt(const float *x, qsizetype n, double hz, int rate = AudioBuffer::radioRate)
{
    double re = 0, im = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double w = 2 * std::numbers::pi * hz * double(i) / rate;
        re += x[i] * std::cos(w);
        im -= x[i] * std::sin(w);
    }
    return 2 * std::hypot(re, im) / double(n);
}

inline double db(double ratio) { return 20 * std::log10(ratio); }

// The share of the samples' energy that lies between `fromHz` and `toHz`, read off the spectrum
// of the whole stretch (zero-padded to a power of two; by Parseval the bins' energies add up to
// the samples'). Unlike a measuring filter it neither rings at the stretch's start nor lets in
// energy from beside the band.
inline double spectralShare(const float *x, qsizetype n, double fromHz, double toHz,
                            int rate = AudioBuffer::radioRate)
{
    if (n <= 0)
        return 0;
    size_t size = 1;
    while (size < size_t(n))
        size <<= 1;
    std::vector<std::complex<double>> a(size);
    for (qsizetype i = 0; i < n; ++i)
        a[size_t(i)] = x[i];
    // Iterative radix-2 FFT.
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= size; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t i = 0; i < size; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    double all = 0, band = 0;
    for (size_t k = 0; k < size; ++k) {
        const double e = std::norm(a[k]);
        const double hz = double(std::min(k, size - k)) * rate / double(size);
        all += e;
        if (hz >= fromHz && hz < toHz)
            band += e;
    }
    return all > 0 ? band / all : 0;
}

inline double energy(const float *x, qsizetype n)
{
    double e = 0;
    for (qsizetype i = 0; i < n; ++i)
        e += double(x[i]) * x[i];
    return e;
}

// Keeps scheduled work until the test runs it.
struct HeldSchedule
{
    struct Item
    {
        std::chrono::milliseconds delay;
        std::function<void()> work;
    };
    QList<Item> items;

    RadioAudio::Schedule function()
    {
        return [this](std::chrono::milliseconds delay, QObject *, std::function<void()> work) {
            items.append({delay, std::move(work)});
        };
    }
    void runAll()
    {
        const QList<Item> now = std::exchange(items, {});
        for (const Item &i : now)
            i.work();
    }
};

// An engine that answers as told: audio, nothing, or holding its answers until released.
class ScriptedEngine final : public RadioVoiceEngine
{
public:
    enum class Mode { audio, nothing, hold };

    explicit ScriptedEngine(QString name, Mode mode = Mode::audio)
        : m_name(std::move(name)), mode(mode)
    {
    }
    QString name() const override { return m_name; }
    void voice(const VoiceLine &line, Done done) override
    {
        lines.append(line);
        if (mode == Mode::hold)
            held.append(std::move(done));
        else if (mode == Mode::nothing)
            done(std::nullopt);
        else
            done(sine(1000, 0.05, 0.3f, 22050));
    }
    void stopNow() override { ++stops; }
    // Answers the oldest held request.
    void answerOldest(bool withAudio = true)
    {
        Done d = held.takeFirst();
        d(withAudio ? std::optional<AudioBuffer>(sine(1000, 0.05, 0.3f, 22050)) : std::nullopt);
    }

    QString m_name;
    Mode mode;
    QList<VoiceLine> lines;
    QList<Done> held;
    int stops = 0;
};

} // namespace voicekit
