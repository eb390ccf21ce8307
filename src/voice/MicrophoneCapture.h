#pragma once

#include "voice/AudioCapture.h"

#include <QAudioDevice>
#include <QAudioFormat>

class QThread;
class MicrophoneReader;

// The microphone through QAudioSource on a thread of its own, re-chunked into blocks of
// `blockFrames`. The device is the one chosen in Settings, else the system default.
class MicrophoneCapture final : public AudioCapture
{
public:
    explicit MicrophoneCapture(const QAudioDevice &device);
    ~MicrophoneCapture() override;

    Format format() const override;
    std::expected<void, QString> start(Sink sink, std::function<void()> ended) override;
    void stop() override;

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    QThread *m_thread = nullptr;
    MicrophoneReader *m_reader = nullptr; // lives on m_thread
};
