#pragma once

// Helpers for the session tests: a socket that records frames, a manual clock for the
// session's timers, and an isolated settings store and schedule library.

#include "common/FakeCoreRuntime.h"
#include "engine/AppSettings.h"
#include "engine/CoreRuntime.h"
#include "engine/EngineSession.h"
#include "engine/EngineSocket.h"
#include "engine/ScheduleLibrary.h"
#include "engine/SettingsStore.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Delivers the fake core's queued answers, and those asked for while delivering.
inline void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The JSON objects posted through "sendLocal", in order.
inline QList<QJsonObject> sentLocal(const FakeCoreRuntime &core)
{
    QList<QJsonObject> out;
    for (const CoreArgs &args : core.argsOf(CoreCall::sendLocal))
        out.append(QJsonDocument::fromJson(FakeCoreRuntime::text(args, 0).toUtf8()).object());
    return out;
}

// The schedule texts sent with "setCustomSchedule", in order.
inline QStringList sentSchedules(const FakeCoreRuntime &core)
{
    QStringList out;
    for (const QJsonObject &m : sentLocal(core)) {
        const QJsonObject lc = m.value(QStringLiteral("localControl")).toObject();
        if (lc.contains(QStringLiteral("setCustomSchedule")))
            out.append(lc.value(QStringLiteral("setCustomSchedule")).toString());
    }
    return out;
}

// "encodeClient" answering the Base64 of its argument, so a socket receives the JSON itself.
inline void encodeAsItself(FakeCoreRuntime &core)
{
    core.answer(CoreCall::encodeClient, [](const CoreArgs &args) -> CoreAnswer {
        return QString::fromLatin1(FakeCoreRuntime::text(args, 0).toUtf8().toBase64());
    });
}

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
    FakeCoreRuntime core;
    ManualClock clock;

    SessionEnv() { encodeAsItself(core); }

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
