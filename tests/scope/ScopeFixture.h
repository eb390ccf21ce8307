#pragma once

// A scope screen over a session with a scripted core, its own settings store, style and
// shared selection, and a map built from the radar test fixture.

#include "engine/PushToTalk.h"
#include "common/TestPaths.h"
#include "engine/SessionTestKit.h"
#include "protocol/MapData.h"
#include "protocol/MapGeometry.h"
#include "radar/ScopeShared.h"
#include "radar/ScopeStyleModel.h"
#include "scope/ScopeScreen.h"

#include <QFile>
#include <QTest>

#include <memory>

inline std::shared_ptr<const MapGeometry> fixtureMap()
{
    QFile f((qfSourceDir() + QStringLiteral("/tests/radar/data/map.json")));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing map fixture");
    const auto data = MapData::fromJson(f.readAll());
    if (!data)
        qFatal("map fixture does not decode: %s", qPrintable(data.error()));
    return std::make_shared<const MapGeometry>(*data);
}

inline AircraftState ownedBy(const QString &callsign, const QString &sector)
{
    AircraftState a = aircraftNamed(callsign);
    a.ownerSectorId = sector;
    return a;
}

// Hold to Talk whose state the test sets, as the voice subsystem's controller would; a turn
// hears `heard` (nothing when empty).
class StatedTalk : public PushToTalk
{
public:
    using PushToTalk::setLevel;
    using PushToTalk::setLiveText;
    using PushToTalk::setState;
    QString heard;

    void finish(const QString &, const QString &, const QStringList &,
                std::function<void(std::optional<QString>)> done) override
    {
        if (done)
            done(heard.isEmpty() ? std::nullopt : std::optional(heard));
    }
};

struct ScopeFixture
{
    SessionEnv env;
    std::unique_ptr<EngineSession> session = [this] {
        SessionParts parts = env.parts();
        parts.pushToTalk = [] { return new StatedTalk; };
        return std::make_unique<EngineSession>(env.core, std::move(parts));
    }();
    ScopeShared shared;
    ScopeStyleModel style{env.store};
    std::unique_ptr<ScopeScreen> screen;
    std::function<bool(const QString &icao)> tower3dAvailable; // default: the real rule

    ScopeScreen &make(QSize size = {1400, 900}, bool animate = false)
    {
        ScopeScreen::Parts parts;
        parts.store = &env.store;
        parts.style = &style;
        parts.shared = &shared;
        parts.animate = animate;
        parts.tower3dAvailable = tower3dAvailable;
        parts.speechModel = [] { return nullptr; };
        screen = std::make_unique<ScopeScreen>(*session, std::move(parts));
        screen->resize(size);
        screen->show();
        if (!QTest::qWaitForWindowExposed(screen.get()))
            qWarning("scope screen not exposed");
        return *screen;
    }

    // Holds SCT1 with the aircraft given, the relief over.
    StatedTalk &talk() { return static_cast<StatedTalk &>(session->ptt()); }

    void work(const QList<AircraftState> &aircraft, const QStringList &sectors = {QStringLiteral("SCT1")})
    {
        session->setMap(fixtureMap());
        session->setMySectorIds(sectors);
        session->setWorldTimeSec(100);
        session->setReliefUntilSec(0);
        session->setAircraft(aircraft);
    }
};
