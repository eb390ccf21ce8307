#pragma once

#include "voice/AudioBuffer.h"
#include "voice/SystemVoice.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

class QThread;

// The process's one speech synthesizer (espeak-ng, which isn't thread-safe): every call runs
// on one thread of its own, in order; results come back on the main thread.
class EspeakSynth final : public QObject, public SystemVoiceList
{
    Q_OBJECT
public:
    static constexpr int sampleRate = 22050;
    // Variants that sound like people; the rest (whisper, croak, robots …) stay out.
    static const QStringList &humanVariants();

    struct Request
    {
        QString text;
        QString voice; // identifier as in SystemVoice
        int wordsPerMinute = 175;
        int pitch = 50; // 0…100
    };

    static EspeakSynth &instance();

    // Synthesizes `request.text` as plain text (no markup, no phoneme input). `done` runs on
    // the main thread with the audio, or nothing when the synthesizer failed or was stopped,
    // and never once `context` is gone.
    void synthesize(const Request &request, QObject *context, std::function<void(std::optional<AudioBuffer>)> done);
    // Abandons every request made so far, mid-sentence.
    void stopAll() { m_stopped.fetch_add(1); }

    // English voices × the human variants; empty when the synthesizer can't start.
    QList<SystemVoice> voices() const override;
    std::optional<SystemVoice> voiceFor(const QString &language) const override;

private:
    EspeakSynth();
    ~EspeakSynth() override;

    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on m_thread
    std::atomic<quint64> m_stopped{0};
};
