#pragma once

#include <QString>

#include <expected>
#include <functional>

// Where Hold to Talk's audio comes from: the microphone, or (in tests) a sound file played as
// if spoken. Blocks of `blockFrames` interleaved float frames arrive on the capture's own
// thread until stop(); start, stop and format are called on the main thread.
class AudioCapture
{
public:
    static constexpr int blockFrames = 1024;

    struct Format
    {
        int sampleRate = 0; // 0: no input
        int channels = 0;
    };
    // Capture thread; must not block or allocate.
    using Sink = std::function<void(const float *interleaved, int frames)>;

    virtual ~AudioCapture() = default;
    virtual Format format() const = 0;
    // `ended` runs on the main thread when the input goes away by itself (unplugged, end of
    // file); blocks already given stay given.
    virtual std::expected<void, QString> start(Sink sink, std::function<void()> ended) = 0;
    // After it returns no block arrives any more. Safe to call twice.
    virtual void stop() = 0;
};
