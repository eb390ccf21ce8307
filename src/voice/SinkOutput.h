#pragma once

#include "voice/RadioOutput.h"

#include <QPointer>

class QAudioSink;
class QThread;
class SinkPull;

// The sound card: a QAudioSink (float, 44100 Hz, mono) on a thread of its own, pulling the
// mix. The main thread never sits in the pull.
class SinkOutput final : public RadioOutput
{
    Q_OBJECT
public:
    explicit SinkOutput(QObject *parent = nullptr);
    ~SinkOutput() override;

    std::expected<void, QString> start(RadioMixer &mixer) override;
    void stop() override;
    void drop() override;

private:
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread
    QAudioSink *m_sink = nullptr; // lives on m_thread
    SinkPull *m_pull = nullptr;   // lives on m_thread
};
