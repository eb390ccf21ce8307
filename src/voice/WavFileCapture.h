#pragma once

#include "voice/AudioCapture.h"

#include <atomic>
#include <thread>
#include <vector>

// A sound file played into Hold to Talk as if the player spoke it, block by block on a thread
// of its own, in real time or as fast as it can; its end ends the capture like an unplugged
// microphone.
class WavFileCapture final : public AudioCapture
{
public:
    explicit WavFileCapture(QString path, bool realTime = true);
    ~WavFileCapture() override;

    Format format() const override { return m_format; }
    std::expected<void, QString> start(Sink sink, std::function<void()> ended) override;
    void stop() override;

private:
    QString m_path;
    bool m_realTime;
    Format m_format;
    std::vector<float> m_samples; // read at construction
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
