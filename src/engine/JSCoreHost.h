#pragma once

#include "engine/CoreRuntime.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class JSCoreThread;

// The in-process core: the core script in a JavaScriptCore context on its own "atc-core"
// thread. Answers, posts, progress and log lines reach the main thread in the order the core
// produced them; what the core posts during a call arrives before that call's answer.
class JSCoreHost : public QObject, public CoreRuntime
{
    Q_OBJECT

public:
    // How long construction may wait for the script's top level before giving up on it.
    static constexpr std::chrono::milliseconds defaultReadyBound { 15000 };

    // Reads and evaluates the script; returns once its top level has run, or once `readyBound`
    // has passed (the core then answers nothing and problem() says why).
    explicit JSCoreHost(const QString &scriptPath, QObject *parent = nullptr);
    JSCoreHost(const QString &scriptPath, std::chrono::milliseconds readyBound, QObject *parent = nullptr);
    ~JSCoreHost() override;

    void call(const QString &method, const CoreArgs &args, CoreCompletion completion = {}) override;

    // True while the core thread runs the script's calls.
    bool isRunning() const { return m_running; }
    // Why the core is not usable, for the player; empty when it loaded.
    QString problem() const { return m_problem; }

    // Stops the core thread and joins it (also done at quit and on destruction). Calls in
    // flight are dropped; later calls answer nothing.
    void shutdown();

private:
    void report(const QString &line);

    std::unique_ptr<JSCoreThread> m_thread;
    bool m_running = false;
    QString m_problem;
};
