#pragma once

// A line spoken by the system synthesizer (its plain US English voice unless another is named),
// kept as samples or as a WAV file, for feeding the recognizers as if the player said it.

#include "voice/EspeakSynth.h"
#include "voice/HearBench.h"

#include <QString>
#include <QtTest>


#include <optional>
#include <vector>

namespace spoken {

inline std::optional<AudioBuffer> say(const QString &text, const QString &voice = QStringLiteral("en-us"),
                                      int wordsPerMinute = 130)
{
    std::optional<AudioBuffer> out;
    bool done = false;
    QObject context;
    EspeakSynth::instance().synthesize({text, voice, wordsPerMinute, 50}, &context,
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
    return HearBench::writeWav(path, samples, rate);
}

} // namespace spoken
