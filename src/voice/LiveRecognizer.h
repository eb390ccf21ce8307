#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One attempt's live recognition: audio goes in as it is captured, texts (partial, then final)
// come out on the main thread, the last one heard winning.
class LiveRequest
{
public:
    virtual ~LiveRequest() = default;
    // Capture thread: one channel of samples at the rate the request was made for. Never
    // blocks or allocates.
    virtual void append(const float *mono, int frames) = 0;
    // No more audio: the final text follows (a final with nothing in it keeps the partial).
    virtual void endAudio() = 0;
    // Nothing more is reported after this returns.
    virtual void cancel() = 0;
    // After the end of audio: every text it will report has been sent on its way.
    virtual bool finished() const { return true; }
    // Once finished: how sure the recognizer is of its final text, 0…1 (none: it can't say).
    virtual std::optional<double> confidence() const { return std::nullopt; }
    // Once finished: every whole reading its passes made of the line, the final text among
    // them (empty when it made one reading only).
    virtual QStringList readings() const { return {}; }
};

// The live recognizer ("apple" in the logs, after the system recognizer it stands for).
class LiveRecognizer
{
public:
    using Heard = std::function<void(const QString &text)>;
    virtual ~LiveRecognizer() = default;
    // A request primed with the expected words and phrases; `heard` runs on `context`'s thread
    // while `context` lives. Nothing when no recognizer can run.
    virtual std::shared_ptr<LiveRequest> request(const QStringList &contextualStrings, int sampleRate, QObject *context,
                                                 Heard heard) = 0;
};
