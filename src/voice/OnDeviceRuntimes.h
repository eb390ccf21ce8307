#pragma once

#include "voice/KokoroRuntime.h"
#include "voice/WhisperRuntime.h"

#include <functional>
#include <memory>

class KokoroVoice;
class OnDeviceModel;

// The neural runtimes this computer has. Neither ships with the program here, so both
// factories start empty: then nothing offers a download that could only fail, and the system
// voice and the built-in recognizer do the work. A build (or a test) that has a runtime
// installs its factory before the first session is made; the program's own wiring then makes
// the engines over it.
struct OnDeviceRuntimes
{
    std::function<std::unique_ptr<WhisperRuntime>()> whisper;
    std::function<std::unique_ptr<KokoroRuntime>()> kokoro;

    static OnDeviceRuntimes &installed();

    bool hasWhisper() const { return bool(whisper); }
    bool hasKokoro() const { return bool(kokoro); }

    // The on-device radio voice, made on first use over the installed runtime; none without one.
    static KokoroVoice *radioVoice();
    // The radio-voice model for Settings, or none.
    static OnDeviceModel *radioVoiceModel();

    // What Settings says when a runtime is missing.
    static QString builtInRecognizerHears() { return QStringLiteral("The built-in recognizer (pocketsphinx) hears you."); }
    static QString noSpeechRuntime()
    {
        return QStringLiteral("This build has no neural speech recognizer (Whisper): Hold to Talk is heard by the "
                              "built-in recognizer, and nothing needs installing for it.");
    }
    static QString systemVoiceSpeaks() { return QStringLiteral("The system voice speaks."); }
};
