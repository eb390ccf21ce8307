#pragma once

// What the panel, dock and scope benchmarks stand on: a session over a fake core with a settings
// file of its own, and a fleet that each benchmark places as it needs.
#include "common/FakeCoreRuntime.h"
#include "engine/AppSettings.h"
#include "engine/EngineSession.h"
#include "engine/ScheduleLibrary.h"
#include "engine/SettingsStore.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

struct BenchSession
{
    struct Options
    {
        // Core answers within the call, so a measured loop never waits on the event loop.
        bool synchronous = true;
        std::function<double()> wallNow;
    };

    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("settings.json"))};
    AppSettings appSettings{store};
    ScheduleLibrary schedules;
    FakeCoreRuntime core;
    std::unique_ptr<EngineSession> session;

    BenchSession()
        : BenchSession(Options{})
    {
    }
    explicit BenchSession(Options options)
    {
        core.synchronous = options.synchronous;
        SessionParts parts;
        parts.store = &store;
        parts.appSettings = &appSettings;
        parts.schedules = &schedules;
        if (options.wallNow)
            parts.wallNow = std::move(options.wallNow);
        session = std::make_unique<EngineSession>(core, parts);
    }

    EngineSession &operator*() const { return *session; }
    EngineSession *operator->() const { return session.get(); }
};

// `count` B738s bound for KLAX, "TST<i>" with the id "id<i>", each then placed by `place`.
inline QList<AircraftState> benchFleet(int count, const std::function<void(AircraftState &, int)> &place)
{
    QList<AircraftState> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        AircraftState a;
        a.id = QStringLiteral("id%1").arg(i);
        a.callsign = QStringLiteral("TST%1").arg(i);
        a.type = QStringLiteral("B738");
        a.destination = QStringLiteral("KLAX");
        place(a, i);
        out.append(a);
    }
    return out;
}
