#pragma once

#include "voice/AudioCapture.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

// The level meter behind the microphone test in Settings: it listens to the chosen microphone
// and shows a level that jumps up at once and falls back by 0.85 a block. The capture thread
// keeps the meter; the main thread shows it at frame rate.
class MicrophoneTester final : public QObject
{
    Q_OBJECT
public:
    using MakeCapture = std::function<std::unique_ptr<AudioCapture>()>;
    // Default: the microphone chosen in Settings.
    explicit MicrophoneTester(MakeCapture makeCapture = {}, QObject *parent = nullptr);
    ~MicrophoneTester() override;

    bool running() const { return m_running; }
    // Why the last start didn't get going ("No microphone available."); empty once one did.
    QString problem() const { return m_problem; }
    float level() const { return m_level; }
    // Does nothing while running; stays idle without an input or when it won't start.
    void start();
    void stop();
    // Shows the meter's latest value (the timer does this while running).
    void publish();

signals:
    void runningChanged();
    void levelChanged();

private:
    void setLevel(float level);

    MakeCapture m_makeCapture;
    std::unique_ptr<AudioCapture> m_capture;
    std::shared_ptr<std::atomic<float>> m_meter = std::make_shared<std::atomic<float>>(0.0f);
    std::vector<float> m_mono;
    QTimer m_publish;
    bool m_running = false;
    QString m_problem;
    float m_level = 0;
};
