#pragma once

#include "voice/SpeechEngine.h"

// Stands for a hosted recognition service this program doesn't have: it never hears anything.
class HostedSpeech final : public SpeechEngine
{
public:
    QString name() const override { return QStringLiteral("hosted"); }
    void transcribe(const SpeechClip &clip, Done done) override;
};
