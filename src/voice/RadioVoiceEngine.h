#pragma once

#include "voice/AudioBuffer.h"
#include "voice/VoiceLine.h"

#include <QString>

#include <functional>
#include <optional>

// A synthesis engine of the radio voice. Failure is an empty result, never an error: the
// dispatcher then asks the next engine.
class RadioVoiceEngine
{
public:
    using Done = std::function<void(std::optional<AudioBuffer>)>;

    virtual ~RadioVoiceEngine() = default;
    // "hosted", "kokoro", "apple" …
    virtual QString name() const = 0;
    // Renders the line in any PCM format; `done` runs once, on the main thread.
    virtual void voice(const VoiceLine &line, Done done) = 0;
    // Abandons whatever is being rendered, at once (the talk key went down).
    virtual void stopNow() {}
};
