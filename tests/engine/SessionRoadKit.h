#pragma once

// End-to-end helpers: a session over the real core script, the local engine process and the
// engine's hosted mode, all from the build's bin folder. Nothing is faked.

#include "common/SteadyDay.h"
#include "common/TestPaths.h"
#include "engine/Account.h"
#include "engine/AppSettings.h"
#include "engine/EngineSession.h"
#include "engine/JSCoreHost.h"
#include "engine/LocalServer.h"
#include "engine/ScheduleLibrary.h"
#include "engine/SettingsStore.h"
#include "protocol/CustomSchedule.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <memory>

inline const QString coreScript = (qfBinDir() + QStringLiteral("/atc-core.js"));
inline const QString engineDir = (qfBinDir() + QStringLiteral("/engine"));

inline bool runtimeBuilt()
{
    return QFileInfo::exists(coreScript) && QFileInfo::exists(engineDir + QStringLiteral("/sim-server.mjs"))
        && QFileInfo::exists(engineDir + QStringLiteral("/node"));
}

// Waits on the event loop until `done` holds or `ms` passed.
template<typename F>
bool waitFor(F done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// In the air: an aircraft on its take-off roll is fast but still answers "on the ground".
inline bool flying(const AircraftState &a)
{
    return a.phase.isEmpty() && a.iasKts > 60;
}

struct Road
{
    QTemporaryDir dir;
    SettingsStore store{dir.filePath(QStringLiteral("settings.json"))};
    AppSettings appSettings{store};
    ScheduleLibrary schedules;
    std::unique_ptr<JSCoreHost> core;
    std::unique_ptr<EngineSession> session;
    QStringList messages; // every lastMessage text, in order
    QStringList notices;  // every reclaimNotice seen at a phase change
    QList<EngineSession::Phase> phases;

    explicit Road(std::function<void(SessionParts &)> tweak = {})
    {
        const CustomSchedule steady = steadyDay();
        schedules.save(steady);
        schedules.setActive(steady.id);
        core = std::make_unique<JSCoreHost>(coreScript);
        SessionParts p;
        p.store = &store;
        p.appSettings = &appSettings;
        p.schedules = &schedules;
        p.restartDelay = std::chrono::milliseconds(150);
        p.localServer = [this] {
            LocalServer::Options o;
            o.engineDir = engineDir;
            o.supportDir = dir.filePath(QStringLiteral("support"));
            o.overrideUrl = [] { return std::optional<QUrl>(); };
            o.trafficLevel = [this] { return appSettings.trafficLevel(); };
            return new LocalServer(o);
        };
        if (tweak)
            tweak(p);
        session = std::make_unique<EngineSession>(*core, std::move(p));
        QObject::connect(session.get(), &EngineSession::lastMessageChanged, session.get(), [this] {
            if (session->lastMessage())
                messages.append(*session->lastMessage());
        });
        QObject::connect(session.get(), &EngineSession::phaseChanged, session.get(), [this] {
            phases.append(session->phase());
            if (auto n = session->reclaimNotice())
                notices.append(*n);
        });
    }
    ~Road()
    {
        session.reset();
        core.reset();
    }
    EngineSession *operator->() const { return session.get(); }

    // The in-process core after `warmMinutes` of warm-up, live with traffic, its catalogue and map.
    bool liveInApp(qint64 warmMinutes = 20, int ms = 60000)
    {
        session->setEndpoint(EngineEndpoint::onDevice);
        session->loadCatalog();
        session->loadMap();
        session->startOnDevice(warmMinutes);
        return live(ms) && waitFor([this] { return session->catalog().has_value() && session->map(); });
    }

    bool live(int ms = 30000)
    {
        return waitFor([this] { return session->phase().is(EngineSession::Phase::Kind::live) && !session->aircraft().isEmpty()
                                    && !session->positions().isEmpty(); },
                       ms);
    }

    // The first open position of that kind whose first field is `icao`.
    std::optional<OpenPosition> positionAt(SeatKind kind, const QString &icao) const
    {
        if (!session->catalog())
            return std::nullopt;
        for (const OpenPosition &p : session->positions())
            if (session->catalog()->seatKind(p) == kind && session->catalog()->fields(p).value(0) == icao)
                return p;
        return std::nullopt;
    }

    // The position working most flying aircraft right now.
    std::optional<OpenPosition> busiestPosition() const
    {
        std::optional<OpenPosition> best;
        qsizetype bestCount = 0;
        for (const OpenPosition &p : session->positions()) {
            qsizetype n = 0;
            for (const AircraftState &a : session->aircraft())
                n += p.sectorIds.contains(a.ownerSectorId) && flying(a) ? 1 : 0;
            if (n > bestCount) {
                best = p;
                bestCount = n;
            }
        }
        return best;
    }

    // Claims the position and waits for the seat (in its relief briefing).
    bool claim(const OpenPosition &position)
    {
        session->setLastClaim(position.id);
        session->send(ClientMessage::claim(position.id));
        // From another seat the old sectors are still there: wait for this position's own.
        const auto seated = [&] {
            const QStringList &mine = session->mySectorIds();
            return !mine.isEmpty() && std::all_of(position.sectorIds.begin(), position.sectorIds.end(),
                                                  [&](const QString &id) { return mine.contains(id); });
        };
        return waitFor(seated);
    }
    // A second claim ends the relief briefing. Returns once a traffic picture sent after the relief ended has
    // arrived: the one before it doesn't yet mark what the relieved controller still finishes.
    bool endRelief(const OpenPosition &position)
    {
        session->send(ClientMessage::claim(position.id));
        if (!waitFor([&] { return !session->inReliefBriefing() && !session->mySectorIds().isEmpty(); }))
            return false;
        int pictures = 0;
        const QMetaObject::Connection counted =
            QObject::connect(session.get(), &EngineSession::aircraftChanged, session.get(), [&pictures] { ++pictures; });
        const bool fresh = waitFor([&] { return pictures > 0; });
        QObject::disconnect(counted);
        return fresh;
    }

    // The first position of that kind at `icao`, claimed with its relief over.
    std::optional<OpenPosition> seatedAt(SeatKind kind, const QString &icao)
    {
        std::optional<OpenPosition> position = positionAt(kind, icao);
        if (!position || !claim(*position) || !endRelief(*position))
            return std::nullopt;
        return position;
    }

    // A seat of that kind claimed with its relief over: the tower or ground of KLAX, or the radar
    // position of the kind working the most aircraft in the air.
    std::optional<OpenPosition> seatedAs(SeatKind kind)
    {
        if (kind == SeatKind::tower || kind == SeatKind::ground)
            return seatedAt(kind, QStringLiteral("KLAX"));
        std::optional<OpenPosition> best;
        qsizetype most = -1;
        for (const OpenPosition &p : session->positions()) {
            if (!session->catalog() || session->catalog()->seatKind(p) != kind)
                continue;
            qsizetype n = 0;
            for (const AircraftState &a : session->aircraft())
                n += p.sectorIds.contains(a.ownerSectorId) && flying(a) ? 1 : 0;
            if (n > most) {
                best = p;
                most = n;
            }
        }
        if (!best || !claim(*best) || !endRelief(*best))
            return std::nullopt;
        return best;
    }

    // The position that works `sectorId`, claimed with its relief over.
    std::optional<OpenPosition> seatedIn(const QString &sectorId)
    {
        std::optional<OpenPosition> position;
        for (const OpenPosition &p : session->positions())
            if (p.sectorIds.contains(sectorId)) {
                position = p; // a copy: the list is replaced while the claim is waited for
                break;
            }
        if (!position || !claim(*position) || !endRelief(*position))
            return std::nullopt;
        return position;
    }

    // The engine on this computer, and the busiest position claimed with its relief over.
    std::optional<OpenPosition> seatedAtTheBusiest()
    {
        session->loadCatalog();
        session->startThisMac();
        if (!live(60000))
            return std::nullopt;
        std::optional<OpenPosition> position = busiestPosition();
        if (!position || !claim(*position) || !endRelief(*position))
            return std::nullopt;
        return position;
    }

    // Takes the aircraft from the relieved controller; true once it is the player's, with `aircraft`
    // brought up to date.
    bool takeFromRelieved(AircraftState &aircraft)
    {
        session->sendCoordinate(QJsonObject{{QStringLiteral("takeAircraft"), aircraft.callsign}});
        return waitFor([&] {
            for (const AircraftState &a : session->aircraft())
                if (a.id == aircraft.id && a.inheritedBy.isEmpty() && session->mySectorIds().contains(a.ownerSectorId)) {
                    aircraft = a;
                    return true;
                }
            return false;
        });
    }

    std::optional<AircraftState> oneOfMine() const
    {
        // Flying ones first: parked aircraft don't move.
        std::optional<AircraftState> any;
        for (const AircraftState &a : session->aircraft()) {
            if (!session->mySectorIds().contains(a.ownerSectorId))
                continue;
            if (flying(a))
                return a;
            if (!any)
                any = a;
        }
        return any;
    }
};

// The engine in its hosted mode on a loopback port of its own.
struct HostedEngine
{
    QProcess process;
    quint16 port = 0;
    // Further variables of the engine (its test account, code, files).
    QHash<QString, QString> extraEnv;

    // On `port` when one is set (an engine started again where the last one was), else on a free one.
    bool start()
    {
        if (port == 0) {
            const auto free = LocalServer::findFreePort();
            if (!free)
                return false;
            port = *free;
        }
        QProcessEnvironment env;
        env.insert(QStringLiteral("SIM_MODE"), QStringLiteral("online"));
        env.insert(QStringLiteral("SIM_HOST"), QStringLiteral("127.0.0.1"));
        env.insert(QStringLiteral("SIM_PORT"), QString::number(port));
        env.insert(QStringLiteral("SIM_WARMUP_MIN"), QStringLiteral("5"));
        env.insert(QStringLiteral("SIM_CUSTOM_SCHEDULE"), steadyDay().json());
        env.insert(QStringLiteral("SIM_ROUTES_DIR"), engineDir + QStringLiteral("/routes"));
        for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(engineDir);
        process.start(engineDir + QStringLiteral("/node"), {engineDir + QStringLiteral("/sim-server.mjs")});
        if (!process.waitForStarted(5000))
            return false;
        // The local mode takes its key on standard input, as from the game that starts it (a
        // key set beforehand: an engine started again as it was).
        if (env.value(QStringLiteral("SIM_MODE")) != QLatin1String("local"))
            key.clear();
        else if (key.isEmpty())
            key = QUuid::createUuid().toByteArray(QUuid::Id128);
        if (!key.isEmpty())
            process.write(key + '\n');
        process.closeWriteChannel();
        return waitFor([&] { return output().contains(QStringLiteral("listening on")); }, 15000);
    }
    QString output()
    {
        m_out += process.readAll();
        return QString::fromUtf8(m_out);
    }
    QByteArray m_out;
    QByteArray key; // the local mode's; a game reaches it with "?key=" in the address
    QUrl url() const
    {
        return QUrl(key.isEmpty() ? QStringLiteral("ws://127.0.0.1:%1").arg(port)
                                  : QStringLiteral("ws://127.0.0.1:%1/?key=%2").arg(port).arg(QString::fromLatin1(key)));
    }
    ~HostedEngine()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(1000);
        }
    }
};
