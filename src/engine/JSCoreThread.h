#pragma once

#include "engine/CoreRuntime.h"

#include <QSemaphore>
#include <QString>
#include <QThread>

class QTimer;

#include <atomic>
#include <chrono>
#include <functional>

typedef const struct OpaqueJSContext *JSContextRef;
typedef struct OpaqueJSContext *JSGlobalContextRef;
typedef const struct OpaqueJSValue *JSValueRef;

// The "atc-core" thread. It alone touches the script context: top-level evaluation, the pump
// and every call run here, one at a time. The script's `__atcPump` returns the milliseconds until
// it is next due and the thread sleeps until then (a pump that returns no number runs every 4 ms);
// shortly after every call the pump runs again. Its callbacks are invoked on this thread; the
// owner hands their results to wherever it wants them.
class JSCoreThread : public QThread
{
    Q_OBJECT

public:
    explicit JSCoreThread(QString source, QObject *parent = nullptr);
    ~JSCoreThread() override; // stops and joins

    // Set before startAndWait(); called on the core thread.
    std::function<void(const QString &)> onPost;
    std::function<void(qint64, qint64)> onProgress;
    std::function<void(const QString &)> onLog;

    // Starts the thread and waits until the script's top level has run, at most `bound`.
    // False when it did not finish in time: the evaluation is then cut short, the thread
    // ends and the core never runs anything again.
    bool startAndWait(std::chrono::milliseconds bound);

    // Queues a call behind whatever the core is doing; `answered` runs on the core thread.
    // Dropped unanswered once the thread is stopping.
    void enqueue(const QString &method, const CoreArgs &args, std::function<void(CoreAnswer)> answered);

    // Asks the loop to end, cuts any running script short and joins. Calls still queued are dropped.
    void stop();

protected:
    void run() override;

private:
    enum class State { Evaluating, Running, Abandoned };

    friend struct JSCoreNatives;

    void makeContext();
    int pump(); // the milliseconds until the next pump
    void pumpSoonAfterCall();
    void invoke(const QString &method, const CoreArgs &args, const std::function<void(CoreAnswer)> &answered);
    void reportException(JSValueRef exception, bool fromPump);
    bool shouldTerminate() const;
    double elapsedMs() const;

    QString m_source;
    QTimer *m_pumpTimer = nullptr; // on the core thread while its loop runs
    QObject *m_inbox = nullptr; // lives on the core thread; queued calls are posted to it
    JSGlobalContextRef m_context = nullptr;
    std::chrono::steady_clock::time_point m_start;
    QSemaphore m_ready;
    std::atomic<State> m_state { State::Evaluating };
    std::atomic<bool> m_stopping { false };
    QString m_lastPumpError; // a pump that throws on every tick is logged once, not 250 times a second
};
