#pragma once

#include "voice/KokoroRuntime.h"
#include "voice/OnDeviceModel.h"
#include "voice/RadioVoiceEngine.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <memory>

// The on-device neural voices, once their model is on disk and loaded; until then it yields
// nothing and the system voices speak. Runtime calls run on one worker, in order.
class KokoroVoice final : public QObject, public RadioVoiceEngine
{
    Q_OBJECT
public:
    using MakeRuntime = std::function<std::unique_ptr<KokoroRuntime>()>;

    static const QStringList &controllerVoiceIds();
    static const QStringList &pilotVoiceIds();
    static const QStringList &britishPilotVoiceIds();
    static const QStringList &britishPrefixes();
    static QStringList allVoiceIds();
    // Bytes a full download takes, for the progress while the runtime fetches.
    static constexpr double expectedBytes = 98'000'000.0;

    KokoroVoice(MakeRuntime makeRuntime, SettingsStore &store, QString modelsFolder = OnDeviceModel::defaultModelsFolder(),
                OnDeviceModel::Clock clock = {}, QObject *parent = nullptr);
    ~KokoroVoice() override;

    QString name() const override { return QStringLiteral("kokoro"); }
    void voice(const VoiceLine &line, Done done) override;

    OnDeviceModel &model() { return *m_model; }
    bool canSpeak() const { return bool(m_tts); }

    static QString pickVoice(const QString &seed, const QString &speaker);
    static float speed(double pace, std::uint32_t hash);
    // The download's progress from what is on disk: capped until the runtime says it's done.
    static double fetchFraction(qint64 bytes);

private:
    void warmUp();
    std::function<void()> fetch(const QString &models, OnDeviceModel::Progress progress, OnDeviceModel::FetchDone done);
    // The runtime fills `folder` with what is missing and loads it.
    std::function<void()> prepareIn(const QString &folder, OnDeviceModel::Progress progress, OnDeviceModel::FetchDone done);

    MakeRuntime m_makeRuntime;
    std::unique_ptr<OnDeviceModel> m_model;
    std::shared_ptr<KokoroRuntime> m_tts;
    bool m_loading = false;
    QThreadPool m_worker;
};
