#pragma once

#include "voice/AppleVoice.h"
#include "voice/RadioVoiceEngine.h"

#include <QStringList>

// The system voice, noting every line it gave audio for.
class NotingVoice final : public RadioVoiceEngine
{
public:
    AppleVoice apple;
    QStringList voiced; // seed + ": " + text
    QString name() const override { return apple.name(); }
    void stopNow() override { apple.stopNow(); }
    void voice(const VoiceLine &line, Done done) override
    {
        apple.voice(line, [this, line, done = std::move(done)](std::optional<AudioBuffer> out) {
            if (out)
                voiced.append(line.seed + QStringLiteral(": ") + line.text);
            done(std::move(out));
        });
    }
};
