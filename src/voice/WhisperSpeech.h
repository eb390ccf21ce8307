#pragma once

#include "voice/OnDeviceModel.h"
#include "voice/SpeechEngine.h"
#include "voice/WhisperRuntime.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

class SettingsStore;

// The on-device recognizer of the release chain ("whisper-base.en"): its model downloads on
// first use and loads once; each clip is primed with its prompt and the transcript cleaned
// (tags, stock phrases and filler dropped, split numbers joined, spelled letters parted from
// the word before them). Every failure is an empty answer. Main thread; the runtime works on
// a worker of its own.
class WhisperSpeech final : public QObject, public SpeechEngine
{
    Q_OBJECT
public:
    // Shorter clips aren't worth transcribing.
    static constexpr qint64 minDurationMs = 600;
    static constexpr qsizetype promptTokenLimit = 220;
    static constexpr const char *variant = "openai_whisper-base.en";

    using MakeRuntime = std::function<std::unique_ptr<WhisperRuntime>()>;

    WhisperSpeech(MakeRuntime makeRuntime, SettingsStore &store, QString modelsFolder = OnDeviceModel::defaultModelsFolder(),
                  OnDeviceModel::Clock clock = {}, QObject *parent = nullptr);
    ~WhisperSpeech() override;
    // Over this computer's runtime (none can be installed here) and the process-wide store.
    static WhisperSpeech &shared();

    QString name() const override { return QStringLiteral("whisper-base.en"); }
    void transcribe(const SpeechClip &clip, Done done) override;
    // Starts the download or the load when needed; returns at once.
    void warmUp();
    OnDeviceModel &model() { return *m_model; }
    bool loaded() const { return bool(m_kit); }

    static QString clean(const QString &transcript);
    // The prompt's tokens: " " + prompt encoded, special tokens (ids from `firstSpecial`
    // on) dropped, then the first 220.
    static QList<int> promptTokens(const QString &prompt, const std::function<QList<int>(const QString &)> &encode,
                                   int firstSpecial);
    static bool longEnough(qint64 durationMs) { return durationMs >= minDurationMs; }

private:
    std::function<void()> fetch(const QString &models, OnDeviceModel::Progress progress, OnDeviceModel::FetchDone done);
    void run(const SpeechClip &clip, Done done);

    MakeRuntime m_makeRuntime;
    std::unique_ptr<OnDeviceModel> m_model;
    std::shared_ptr<WhisperRuntime> m_kit;
    bool m_loading = false;
    QList<std::pair<SpeechClip, Done>> m_waiting; // clips that came while the model loaded
    QThreadPool m_worker;
};
