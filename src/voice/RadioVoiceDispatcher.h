#pragma once

#include "engine/RadioVoice.h"
#include "voice/RadioVoiceEngine.h"

#include <QHash>
#include <QList>

#include <deque>
#include <memory>

class AppSettings;
class RadioAudio;

// Speaks the session's transmissions one at a time, each pilot and sector in a voice of its
// own: asks the core for the spoken form, tries the engines in order and plays the first
// audio through the radio chain. Remembers which engine first voiced a seed (other than the
// system voice) and tries it first for that seed's later lines.
class RadioVoiceDispatcher final : public RadioVoice
{
    Q_OBJECT
public:
    struct Engines
    {
        std::unique_ptr<RadioVoiceEngine> hosted;
        std::unique_ptr<RadioVoiceEngine> onDevice; // none without an on-device runtime
        std::unique_ptr<RadioVoiceEngine> apple;
    };

    static constexpr qsizetype waitingLimit = 3;

    RadioVoiceDispatcher(CoreRuntime &core, RadioAudio &audio, AppSettings &settings, Engines engines,
                         QObject *parent = nullptr);
    ~RadioVoiceDispatcher() override;

    // The program's dispatcher: the sound card's chain, the app settings, the hosted place
    // holder and the system voices (no on-device voice runtime exists on this platform).
    static RadioVoiceDispatcher *create(CoreRuntime &core);

    void say(const Transmission &transmission) override;
    void flush() override;
    void pump() override;
    void setKeyed(bool keyed) override;

    bool speaking() const { return m_speaking; }
    QStringList queuedTexts() const;
    QHash<QString, QString> pinned() const { return m_pinned; }
    // The engine order for a line (before the seed's pin is moved first).
    QList<RadioVoiceEngine *> engines() const;

signals:
    void speakingChanged();

private:
    struct Line
    {
        QString text;
        QString speaker;
        QString seed;
    };

    void speak(const Line &line, quint64 generation);
    void tryEngine(std::shared_ptr<QList<RadioVoiceEngine *>> order, qsizetype index, VoiceLine line,
                   quint64 generation);
    void lineOver(quint64 generation);
    void setSpeaking(bool on);

    RadioAudio &m_audio;
    AppSettings &m_settings;
    Engines m_engines;
    QHash<QString, QString> m_pinned;
    std::deque<Line> m_queue;
    bool m_speaking = false;
    // Advanced by every flush and key press: a line started before then plays nothing and
    // its ending changes nothing.
    quint64 m_generation = 0;
};
