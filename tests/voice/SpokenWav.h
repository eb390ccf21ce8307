#pragma once

// A line spoken by the system synthesizer's plain US English voice, kept as samples or as a
// WAV file, for feeding the recognizers as if the player said it.

#include "voice/EspeakSynth.h"

#include <QString>
#include <QtTest>

#include <sndfile.h>

#include <optional>
#include <vector>

namespace spoken {

inline std::optional<AudioBuffer> say(const QString &text)
{
    std::optional<AudioBuffer> out;
    bool done = false;
    QObject context;
    EspeakSynth::instance().synthesize({text, QStringLiteral("en-us"), 130, 50}, &context,
                                       [&](std::optional<AudioBuffer> b) {
                                           out = std::move(b);
                                           done = true;
                                       });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return std::nullopt;
    return out;
}

// Half a second of quiet either side, as a person keys the radio before speaking.
inline std::vector<float> padded(const AudioBuffer &b)
{
    const size_t pad = size_t(b.sampleRate() / 2);
    std::vector<float> x(pad, 0.0f);
    x.insert(x.end(), b.data(), b.data() + b.frames());
    x.insert(x.end(), pad, 0.0f);
    return x;
}

inline bool writeWav(const QString &path, const std::vector<float> &samples, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t n = sf_writef_float(f, samples.data(), sf_count_t(samples.size()));
    sf_close(f);
    return n == sf_count_t(samples.size());
}

} // namespace spoken
