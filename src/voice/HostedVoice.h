#pragma once

#include "voice/RadioVoiceEngine.h"

// The hosted service's place in the order; it never yields audio here.
class HostedVoice final : public RadioVoiceEngine
{
public:
    QString name() const override { return QStringLiteral("hosted"); }
    void voice(const VoiceLine &, Done done) override { done(std::nullopt); }
};
