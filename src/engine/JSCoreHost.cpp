/*
 * Runs the core script on a JSCoreThread and carries its output back to this object's thread as
 * queued events. Construction blocks until the script has loaded or the bound has passed; after
 * that call() only queues work and returns. m_running decides whether a call goes to the core or
 * is answered with nullopt, and shutdown() clears it before joining the thread.
 */
#include "engine/JSCoreHost.h"

#include "engine/JSCoreThread.h"

#include <QCoreApplication>
#include <QFile>

JSCoreHost::JSCoreHost(const QString &scriptPath, QObject *parent)
    : JSCoreHost(scriptPath, defaultReadyBound, parent)
{
}

JSCoreHost::JSCoreHost(const QString &scriptPath, std::chrono::milliseconds readyBound, QObject *parent)
    : QObject(parent)
{
    onLog = &CoreRuntime::writeLogLine;

    QString source;
    QFile file(scriptPath);
    if (file.open(QIODevice::ReadOnly)) {
        source = QString::fromUtf8(file.readAll());
    } else {
        m_problem = tr("The core script couldn't be read: %1").arg(scriptPath);
        report(m_problem);
    }

    // The callbacks below must be in place before startAndWait(), because the script can already
    // post, log or report progress while it loads.
    m_thread = std::make_unique<JSCoreThread>(source);
    // The thread's callbacks run on the core thread; everything is handed to the main thread
    // through this object's queue, which keeps the core's order. The thread is joined before
    // this object goes, so `this` is valid whenever they run.
    m_thread->onPost = [this](const QString &json) {
        // onServerJSON is looked up on delivery, not when the core posts, so a handler set after
        // construction still gets what was posted during loading.
        QMetaObject::invokeMethod(this, [this, json] { if (onServerJSON) onServerJSON(json); }, Qt::QueuedConnection);
    };
    m_thread->onProgress = [this](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(this, [this, done, total] { if (onProgress) onProgress(done, total); },
                                  Qt::QueuedConnection);
    };
    m_thread->onLog = [this](const QString &line) { report(line); };

    m_running = m_thread->startAndWait(readyBound);
    if (!m_running) {
        // A bound of 15000 ms reads as "15 s".
        m_problem = tr("The core script didn't finish loading within %1 s; the simulation core is stopped.")
                        .arg(double(readyBound.count()) / 1000.0);
        report(m_problem);
        m_thread->stop();
    }

    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &JSCoreHost::shutdown);
}

JSCoreHost::~JSCoreHost()
{
    shutdown();
}

void JSCoreHost::shutdown()
{
    // Cleared first, so later calls are answered at once instead of being queued to a thread that
    // has ended. A second run is harmless, which the destructor relies on after a quit.
    m_running = false;
    if (m_thread)
        m_thread->stop();
}

void JSCoreHost::report(const QString &line)
{
    QMetaObject::invokeMethod(this, [this, line] { deliverLog(line); }, Qt::QueuedConnection);
}

void JSCoreHost::call(const QString &method, const CoreArgs &args, CoreCompletion completion)
{
    noteSecrets(method, args);
    if (!m_running) {
        // Queued even though the answer is known, so a completion never runs inside call() itself.
        if (completion)
            QMetaObject::invokeMethod(this, [completion = std::move(completion)] { completion(std::nullopt); },
                                      Qt::QueuedConnection);
        return;
    }
    std::function<void(CoreAnswer)> answered;
    if (completion) {
        // Runs on the core thread and passes through the same queue as the posts, which keeps a
        // call's posts ahead of its answer. The completion is moved out, so this works for one
        // answer only.
        answered = [this, completion = std::move(completion)](CoreAnswer answer) mutable {
            QMetaObject::invokeMethod(
                this,
                [completion = std::move(completion), answer = std::move(answer)]() mutable {
                    completion(std::move(answer));
                },
                Qt::QueuedConnection);
        };
    }
    m_thread->enqueue(method, args, std::move(answered));
}
