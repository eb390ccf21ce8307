#pragma once

#include "voice/AudioBuffer.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// One radio line rendered without a sound card: through the same chain the program plays
// (saturation, voice filter, hiss bed, volume, limiter), pulled in device-sized blocks, until
// the line and its hiss tail are over. For the benchmark tool and the tests.
namespace RadioRender {

struct Options
{
    bool vhf = true;
    float volume = 1.0f;
    qsizetype block = 512; // frames per pull, as a sound card asks
    // Runs between pulls (a test disturbs the chain from here); may be empty.
    std::function<void()> betweenPulls;
};

// The chain's output, at the radio rate.
std::vector<float> render(const AudioBuffer &line, const Options &options = {});

// `text` in the system voice, in the radio format; none without the synthesizer.
std::optional<AudioBuffer> speak(const QString &text, const QString &voice = QStringLiteral("en-us"));

// The longest run of silence (|x| below -90 dBFS) inside [from, to), in frames.
qsizetype longestGap(const std::vector<float> &samples, qsizetype from, qsizetype to);

} // namespace RadioRender
