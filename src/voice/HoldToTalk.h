#pragma once

#include "engine/PushToTalk.h"
#include "voice/AudioCapture.h"
#include "voice/ClipWriter.h"

#include <QTimer>

#include <functional>
#include <memory>

class LiveRecognizer;
class SpeechEngine;
class VoiceLog;

// Hold to Talk for real: while the talk control is held the chosen capture feeds the live
// recognizer and a clip; on release the clip goes through the recognizer chain (first text
// wins), else the live text is used. Every press makes its own attempt record, so a cancel
// or a tear-down only ever touches the attempt it belongs to. Main thread.
class HoldToTalk final : public PushToTalk
{
    Q_OBJECT
public:
    static constexpr int defaultLiveCatchUpMs = 3000;

    struct Parts
    {
        // A fresh capture per press (the chosen microphone, or a sound file in tests).
        std::function<std::unique_ptr<AudioCapture>()> capture;
        LiveRecognizer *live = nullptr; // not owned; none: no live text
        // The release chain in the order asked; not owned.
        std::function<QList<SpeechEngine *>()> engines;
        VoiceLog *log = nullptr;
        std::function<QString()> microphoneName;
        // A steady clock in milliseconds, and a wait on it.
        std::function<qint64()> clockMs;
        std::function<void(int ms, QObject *context, std::function<void()> then)> wait;
        // Run at every press that gets going (model warm-up, the radio chain).
        std::function<void()> warmUp;
        QString tempFolder;
        std::function<bool(const ClipWriter::Settings &)> refuseClip; // tests
        // How long past the fixed wait a decoder that fell behind is waited for.
        int liveCatchUpMs = defaultLiveCatchUpMs;
    };

    static constexpr qint64 quietAfterMs = 600;
    static constexpr float quietBelow = 0.12f;
    static constexpr int liveWaitMs = 350;
    // Shorter than this holds no word: no clip is kept or logged for it.
    static constexpr qint64 shortestSpeechMs = 250;
    static QString quietProblem(const QString &microphone);

    explicit HoldToTalk(Parts parts, QObject *parent = nullptr);
    // The program's own: the chosen microphone, the live recognizer, the release chain, the
    // voice log.
    static HoldToTalk *create(QObject *parent = nullptr);
    ~HoldToTalk() override;

    // No permission to ask for on this platform.
    bool authorize() { return true; }
    void begin(const QStringList &contextualStrings, std::function<void()> done) override;
    void finish(const QString &prompt, const QString &positionLabel, const QStringList &callsigns,
                std::function<void(std::optional<QString>)> done) override;
    void cancel() override;

    QStringList contextualStrings() const { return m_contextualStrings; }
    // The clip of the attempt capturing now (empty when none was opened).
    QString clipPath() const;

    struct Attempt;

signals:
    // The input of the attempt being held went away by itself (unplugged, end of a file).
    void inputEnded();

private:
    void publishLevels();
    void waitForLive(const std::shared_ptr<Attempt> &a, std::function<void()> then);
    void awaitFinal(const std::shared_ptr<Attempt> &a, std::function<void()> then, qint64 until);
    void runChain(const std::shared_ptr<Attempt> &a, QList<SpeechEngine *> engines, qsizetype i,
                  std::function<void(std::optional<QString>, QString)> chosen);
    void conclude(const std::shared_ptr<Attempt> &a, std::optional<QString> chosen, QString engine,
                  std::function<void(std::optional<QString>)> done);
    void tearDown(Attempt &a);

    Parts m_parts;
    QStringList m_contextualStrings;
    std::shared_ptr<Attempt> m_current; // the attempt the state belongs to
    QTimer m_meter;
    quint64 m_serial = 0;
};
