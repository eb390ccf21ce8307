#pragma once

// Fakes for the session tests: a core with canned answers that delivers them only when told,
// a socket that records frames, and a manual clock for the session's timers.

#include "engine/AppSettings.h"
#include "engine/CoreRuntime.h"
#include "engine/EngineSession.h"
#include "engine/EngineSocket.h"
#include "engine/ScheduleLibrary.h"
#include "engine/SettingsStore.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

class FakeCore : public CoreRuntime
{
public:
    struct Call
    {
        QString method;
        CoreArgs args;
        bool awaited = false;
    };

    QList<Call> calls;
    // Canned answers by method; a missing entry answers nothing. "encodeClient" answers the
    // Base64 of its argument unless given an answer, so a socket receives the JSON itself.
    QHash<QString, CoreAnswer> answers;

    void call(const QString &method, const CoreArgs &args, CoreCompletion completion) override
    {
        calls.append({method, args, bool(completion)});
        if (!completion)
            return;
        CoreAnswer answer = answers.value(method);
        if (method == CoreCall::encodeClient && !answers.contains(method) && !args.isEmpty())
            answer = QString::fromLatin1(std::get<QString>(args.first()).toUtf8().toBase64());
        m_pending.append({std::move(completion), answer});
    }

    // Delivers every answer asked for so far, and those asked for while delivering, in order.
    void deliver()
    {
        while (!m_pending.isEmpty()) {
            auto [completion, answer] = m_pending.takeFirst();
            completion(answer);
        }
    }
    qsizetype pendingCount() const { return m_pending.size(); }

    QStringList methods() const
    {
        QStringList out;
        for (const Call &c : calls)
            out.append(c.method);
        return out;
    }
    QList<Call> callsOf(const QString &method) const
    {
        QList<Call> out;
        for (const Call &c : calls) {
            if (c.method == method)
                out.append(c);
        }
        return out;
    }
    // The JSON objects posted through "sendLocal", in order.
    QList<QJsonObject> sentLocal() const
    {
        QList<QJsonObject> out;
        for (const Call &c : callsOf(CoreCall::sendLocal))
            out.append(QJsonDocument::fromJson(std::get<QString>(c.args.first()).toUtf8()).object());
        return out;
    }

private:
    QList<std::pair<CoreCompletion, CoreAnswer>> m_pending;
};

class FakeSocket : public EngineSocket
{
public:
    QList<QByteArray> sent;
    bool closed = false;
    void open() override {}
    void send(const QByteArray &bytes) override
    {
        if (!closed)
            sent.append(bytes);
    }
    void close() override { closed = true; }

    QList<QJsonObject> sentObjects() const
    {
        QList<QJsonObject> out;
        for (const QByteArray &b : sent)
            out.append(QJsonDocument::fromJson(b).object());
        return out;
    }
};

// Virtual time for the session's timers and its monotonic clock.
class ManualClock
{
public:
    double seconds = 1000.0;

    void advance(std::chrono::milliseconds by)
    {
        const double end = seconds + by.count() / 1000.0;
        for (;;) {
            auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                         [](const Timer &a, const Timer &b) { return a.due < b.due; });
            if (next == m_timers.end() || next->due > end)
                break;
            Timer timer = *next;
            m_timers.erase(next);
            seconds = timer.due;
            if (!timer.hasContext || timer.context)
                timer.work();
        }
        seconds = end;
    }

    void install(SessionParts &parts)
    {
        parts.wallNow = [this] { return seconds; };
        parts.schedule = [this](std::chrono::milliseconds delay, QObject *context, std::function<void()> work) {
            m_timers.append({seconds + delay.count() / 1000.0, QPointer<QObject>(context), context != nullptr,
                             std::move(work)});
        };
    }

private:
    struct Timer
    {
        double due;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> work;
    };
    QList<Timer> m_timers;
};

// A settings store, app settings and schedule library of the test's own.
struct SessionEnv
{
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("settings.json"))};
    AppSettings appSettings{store};
    ScheduleLibrary schedules;
    FakeCore core;
    ManualClock clock;

    SessionParts parts()
    {
        SessionParts p;
        p.store = &store;
        p.appSettings = &appSettings;
        p.schedules = &schedules;
        clock.install(p);
        return p;
    }
    std::unique_ptr<EngineSession> makeSession() { return std::make_unique<EngineSession>(core, parts()); }
};

inline AircraftState aircraftNamed(const QString &callsign, const QString &id = {})
{
    AircraftState a;
    a.id = id.isEmpty() ? callsign : id;
    a.callsign = callsign;
    return a;
}

inline QJsonObject jsonObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
