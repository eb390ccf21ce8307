#pragma once

#include "voice/AppleVoice.h"
#include "voice/RadioVoiceEngine.h"

#include <QStringList>

#include <functional>

// The system voice, noting every line it gave audio for.
class NotingVoice final : public RadioVoiceEngine
{
public:
    AppleVoice apple;
    QStringList voiced; // seed + ": " + text
    // Told of each line's audio just before the dispatcher gets it.
    std::function<void(const QString &noted, const AudioBuffer &audio)> onVoiced;
    QString name() const override { return apple.name(); }
    void stopNow() override { apple.stopNow(); }
    void voice(const VoiceLine &line, Done done) override
    {
        apple.voice(line, [this, line, done = std::move(done)](std::optional<AudioBuffer> out) {
            if (out) {
                voiced.append(line.seed + QStringLiteral(": ") + line.text);
                if (onVoiced)
                    onVoiced(voiced.last(), *out);
            }
            done(std::move(out));
        });
    }
};
