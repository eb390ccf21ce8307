#pragma once

// A scripted stand-in for the simulation core, for tests of everything that talks to it.
//
//   FakeCoreRuntime core;
//   core.answer(CoreCall::catalog, QStringLiteral("{...}"));                  // fixed text
//   core.answer(CoreCall::parseCommand, [](const CoreArgs &a) -> CoreAnswer {  // computed
//       return FakeCoreRuntime::text(a, 0) == "x" ? CoreAnswer("{}") : std::nullopt; });
//   core.neverAnswer(CoreCall::surfaceFrame);   // completions held until release(...)
//   ... exercise the code ...
//   QCOMPARE(core.count(CoreCall::catalog), 1);
//   core.postServerJSON(R"({"hello":{...}})");  // as if the core had posted it
//
// Like the real hosts, answers arrive asynchronously on the main thread, in call order
// (unless `synchronous` is set). Methods with nothing configured answer nothing.

#include "engine/CoreRuntime.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <utility>

class FakeCoreRuntime : public CoreRuntime
{
public:
    using Responder = std::function<CoreAnswer(const CoreArgs &)>;

    struct Call
    {
        QString method;
        CoreArgs args;
    };

    // Answer delivery: false (default) queues each answer on the main loop like the real
    // hosts; true calls completions inside call().
    bool synchronous = false;

    // Every call made, in order.
    QList<Call> calls;

    void answer(const QString &method, const QString &text)
    {
        m_responders.insert(method, [text](const CoreArgs &) -> CoreAnswer { return text; });
    }
    void answer(const QString &method, Responder responder) { m_responders.insert(method, std::move(responder)); }
    void answerNothing(const QString &method) { m_responders.remove(method); }
    // Calls of this method are logged and their completions held (see release()).
    void neverAnswer(const QString &method)
    {
        m_responders.remove(method);
        m_held.insert(method, {});
    }

    // Answers the held calls of `method` (oldest first) with `answer` and stops holding it.
    int release(const QString &method, const CoreAnswer &answer = std::nullopt)
    {
        const QList<CoreCompletion> held = m_held.take(method);
        for (const CoreCompletion &done : held)
            deliver(done, answer);
        return int(held.size());
    }
    // Answers only the newest held call of `method` and keeps holding the others, so an older
    // question can be answered after a newer one.
    bool releaseNewest(const QString &method, const CoreAnswer &answer)
    {
        auto it = m_held.find(method);
        if (it == m_held.end() || it->isEmpty())
            return false;
        deliver(it->takeLast(), answer);
        return true;
    }
    int heldCount(const QString &method) const { return int(m_held.value(method).size()); }

    void call(const QString &method, const CoreArgs &args, CoreCompletion completion = {}) override
    {
        calls.append({ method, args });
        noteSecrets(method, args);
        if (m_held.contains(method)) {
            if (completion)
                m_held[method].append(std::move(completion));
            return;
        }
        const auto it = m_responders.constFind(method);
        CoreAnswer answer = it != m_responders.cend() ? (*it)(args) : std::nullopt;
        if (completion)
            deliver(std::move(completion), std::move(answer));
    }

    // The calls made to one method, in order.
    QList<CoreArgs> argsOf(const QString &method) const
    {
        QList<CoreArgs> out;
        for (const Call &c : calls)
            if (c.method == method)
                out.append(c.args);
        return out;
    }
    int count(const QString &method) const { return int(argsOf(method).size()); }
    QStringList methods() const
    {
        QStringList out;
        for (const Call &c : calls)
            out.append(c.method);
        return out;
    }
    void clearCalls() { calls.clear(); }

    // What the core would push, delivered the same way as answers.
    void postServerJSON(const QString &json)
    {
        later([this, json] { if (onServerJSON) onServerJSON(json); });
    }
    void postProgress(qint64 done, qint64 total)
    {
        later([this, done, total] { if (onProgress) onProgress(done, total); });
    }
    void postLog(const QString &line)
    {
        later([this, line] { deliverLog(line); });
    }

    // Argument helpers for responders: the text / number at `i`, or a default.
    static QString text(const CoreArgs &args, qsizetype i)
    {
        const auto *s = i < args.size() ? std::get_if<QString>(&args.at(i)) : nullptr;
        return s ? *s : QString();
    }
    static std::optional<double> number(const CoreArgs &args, qsizetype i)
    {
        if (i >= args.size())
            return std::nullopt;
        if (const auto *n = std::get_if<qint64>(&args.at(i)))
            return double(*n);
        if (const auto *d = std::get_if<double>(&args.at(i)))
            return *d;
        return std::nullopt;
    }

private:
    void deliver(CoreCompletion done, CoreAnswer answer)
    {
        later([done = std::move(done), answer = std::move(answer)] { done(answer); });
    }

    void later(std::function<void()> work)
    {
        if (synchronous)
            work();
        else
            QMetaObject::invokeMethod(&m_queue, std::move(work), Qt::QueuedConnection);
    }

    QObject m_queue; // deliveries are dropped with the fake
    QHash<QString, Responder> m_responders;
    QHash<QString, QList<CoreCompletion>> m_held;
};
