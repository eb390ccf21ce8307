#pragma once

#include "voice/RadioVoiceEngine.h"
#include "voice/SystemVoice.h"

#include <QObject>

#include <optional>

// The system synthesizer's voices, always there. Each seed gets its voice, rate and pitch
// from its hash; controllers share the first three voices. Named "apple" in pins and logs.
class AppleVoice final : public QObject, public RadioVoiceEngine
{
    Q_OBJECT
public:
    // Renders through `synth` (the process's espeak-ng unless a test gives another); the
    // voice list is read once, from `voices` (the synthesizer's own by default).
    using Render = std::function<void(const QString &text, const QString &voice, int wordsPerMinute, int pitch,
                                      QObject *context, Done done)>;
    explicit AppleVoice(const SystemVoiceList *voices = nullptr, Render render = {}, QObject *parent = nullptr);

    QString name() const override { return QStringLiteral("apple"); }
    void voice(const VoiceLine &line, Done done) override;
    void stopNow() override;

    // English, not novelty; the enhanced ones when there are at least 4 of them; sorted by
    // identifier.
    static QList<SystemVoice> englishVoices(const QList<SystemVoice> &installed);
    std::optional<SystemVoice> pickVoice(std::uint32_t hash, const QString &speaker) const;
    // 175 words a minute at the system's normal rate of 0.5.
    static int wordsPerMinute(double pace, std::uint32_t hash);
    static int pitch(std::uint32_t hash);

private:
    const QList<SystemVoice> &english() const;

    const SystemVoiceList *m_list;
    Render m_render;
    mutable std::optional<QList<SystemVoice>> m_english;
};
