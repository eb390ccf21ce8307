#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a recognizer of the release chain gets: the recorded clip (it exists while the chain
// runs), how long the capture lasted, the prompt and the expected words.
struct SpeechClip
{
    QString file;
    qint64 durationMs = 0;
    QString prompt;
    QStringList contextualStrings;
};

// A recognizer of the release chain. Failures are an empty answer, never an error; `done`
// runs once, on the main thread, never inside transcribe().
class SpeechEngine
{
public:
    using Done = std::function<void(std::optional<QString>)>;
    virtual ~SpeechEngine() = default;
    virtual QString name() const = 0;
    virtual void transcribe(const SpeechClip &clip, Done done) = 0;
};
