#include "engine/EngineSession.h"

#include "engine/Account.h"
#include "engine/AppSettings.h"
#include "engine/ChartsModel.h"
#include "engine/HostedSocket.h"
#include "engine/LocalServer.h"
#include "engine/RadioVoice.h"
#include "engine/ScheduleLibrary.h"
#include "engine/SettingsStore.h"
#include "engine/TowerModel.h"
#include "engine/XPlaneProbe.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcLifecycle, "quillfield.session.lifecycle")

// Starting, stopping and reconnecting the engine the session talks to.

namespace {
const QString clientName = QStringLiteral("Mac");
}

void EngineSession::setUpLifecycle(SessionParts &parts)
{
    m_makeSocket = parts.socket ? std::move(parts.socket)
                                : [](const QUrl &url) -> EngineSocket * { return new HostedSocket(url); };
    m_localServer = parts.localServer ? parts.localServer() : nullptr;
    if (!m_localServer) {
        // The session's own settings, not the process-wide ones.
        LocalServer::Options options;
        SettingsStore *store = m_store;
        AppSettings *app = m_appSettings;
        options.overrideUrl = [store] { return EngineEndpoint::overrideURL(store->stringValue(QStringLiteral("engineURL"))); };
        options.trafficLevel = [app] { return app->trafficLevel(); };
        m_localServer = new LocalServer(std::move(options));
    }
    m_localServer->setParent(this);
    m_xplane = parts.xplane ? parts.xplane() : nullptr;
    if (!m_xplane)
        m_xplane = new XPlaneProbe;
    m_xplane->setParent(this);
    m_uploadCareer = std::move(parts.uploadCareer);
    m_restartDelay = parts.restartDelay;
    m_reconnectEvery = parts.reconnectEvery;

    // One thread, first in first out: messages apply in arrival order.
    m_decodeQueue = new QThreadPool(this);
    m_decodeQueue->setObjectName(QStringLiteral("atc.decode"));
    m_decodeQueue->setMaxThreadCount(1);

    // Each launch of the local engine flies the schedule active at that moment.
    ScheduleLibrary *schedules = m_schedules;
    m_localServer->setCustomScheduleProvider([schedules] { return schedules->activeScheduleJson(); });

    const QPointer<EngineSession> self(this);
    m_core.onServerJSON = [self](const QString &json) {
        // The in-process core simulates only on its own endpoint; what it posts after a
        // switch belongs to the world just left.
        if (self && self->m_endpoint == EngineEndpoint::onDevice)
            self->receiveServerJSON(json);
    };
    m_account->onChange = [self] {
        if (self)
            self->accountChanged();
    };
}

void EngineSession::tearDownLifecycle()
{
    m_core.onServerJSON = {};
    // Nothing decodes (or posts here) once the session begins to go.
    m_decodeQueue->clear();
    m_decodeQueue->waitForDone();
    if (m_socket)
        m_socket->close();
}

void EngineSession::startOnDevice(qint64 prewarmMinutes)
{
    stopEngine();
    setLastFailure(std::nullopt);
    setEndpoint(EngineEndpoint::onDevice);
    setPhase(Phase::warming(0, prewarmMinutes));
    m_core.post(CoreCall::startLocal,
                {prewarmMinutes, m_appSettings->trafficLevel(), m_schedules->activeScheduleJson()});
    const quint64 epoch = m_engineEpoch;
    m_core.callAsync(CoreCall::hello, {clientName, QString()}, this, [this, epoch](CoreAnswer answer) {
        if (!answer || epoch != m_engineEpoch || m_endpoint != EngineEndpoint::onDevice)
            return;
        m_core.post(CoreCall::sendLocal, {*answer});
    });
}

void EngineSession::startThisMac()
{
    stopEngine();
    // Only the automatic restart carries the last failure on.
    if (!std::exchange(m_restarting, false))
        setLastFailure(std::nullopt);
    setEndpoint(EngineEndpoint::thisMac);
    setPhase(Phase::startingEngine());
    const quint64 epoch = m_engineEpoch;
    // Messages sent from now on wait for this engine's hello.
    m_socketComing = true;
    m_localServer->start(this, [this, epoch](const LocalServer::StartResult &result) {
        // Another start or a stop came meanwhile: that one decides.
        if (epoch != m_engineEpoch || m_endpoint != EngineEndpoint::thisMac)
            return;
        m_socketComing = false;
        if (result) {
            connectSocket(*result, QString());
        } else {
            // Not retried by itself: the player starts it again.
            setEngineDown(result.error());
            setPhase(Phase::failed(result.error()));
        }
    });
}

void EngineSession::connectOnline()
{
    stopEngine();
    setLastFailure(std::nullopt);
    setEndpoint(EngineEndpoint::online);
    const QUrl url = EngineEndpoint::serverURL(m_store->stringValue(QStringLiteral("engineURL")));
    m_onlineToken = m_account->token().value_or(QString());
    connectSocket(url, *m_onlineToken);
}

void EngineSession::stopEngine()
{
    ++m_engineEpoch;
    // What still waits to be read belongs to the engine being stopped.
    m_decodeBacklog.clear();
    m_socketComing = false;
    m_greetingSeatDue = false;
    setEngineDown(std::nullopt);
    if (m_socket) {
        m_socket->close();
        setSocket(nullptr);
    }
    setHelloSent(false);
    setBeforeHello({});
    setServerWarming(false);
    if (m_endpoint == EngineEndpoint::onDevice)
        m_core.post(CoreCall::stopLocal);
    setPhase(Phase::idle());
    setHello(std::nullopt);
    setAircraft({});
    m_radioVoice->flush();
    setTrails({});
    setTrailAt(-std::numeric_limits<double>::infinity());
    // A position being taken back keeps its seat, radio and relief across the restart.
    if (!m_reclaiming) {
        leaveSeat();
        setRadio({});
        setMyRadio({});
        setPositions({});
        setSectors({});
        setReliefUntilSec(0);
        setCheckedIn({});
    }
}

void EngineSession::connectSocket(const QUrl &url, const QString &token)
{
    setPhase(Phase::connecting());
    setSocketURL(url);
    EngineSocket *socket = m_makeSocket(url);
    setSocket(socket);

    const QPointer<EngineSession> self(this);
    const QPointer<EngineSocket> weakSocket(socket);
    const auto current = [self, weakSocket] { return self && weakSocket && self->m_socket == weakSocket; };
    socket->onOpen = [self, current, token, weakSocket] {
        if (!current())
            return;
        self->sayHello(token, [self] {
            if (self && self->m_reclaiming)
                self->send(ClientMessage::claim(*self->m_reclaiming));
        });
        // A server that answers the ping but never says hello ends like one never reached.
        self->m_schedule(helloWait, self.data(), [self, current, weakSocket] {
            // Answered, or already ended (a closed socket stays current until the restart).
            if (!current() || self->m_hello || self->m_phase.is(Phase::Kind::failed))
                return;
            EngineSocket *socket = weakSocket.data();
            socket->close();
            self->socketClosed(QStringLiteral("Couldn't reach the server: it didn't say hello within %1 seconds.")
                                   .arg(helloWait.count() / 1000),
                               socket);
        });
    };
    // Read on the socket's own thread where it has one: superseded snapshots are dropped there.
    auto inbox = std::make_shared<FrameInbox>();
    if (socket->readInto(inbox, [self, current] {
            if (current())
                self->readNextFrame();
        })) {
        m_frames = std::move(inbox);
        m_framesFrom = weakSocket;
    }
    socket->onFrame = [self, current, weakSocket](const QByteArray &bytes) {
        if (!current())
            return;
        self->receiveFrame(bytes, weakSocket);
    };
    socket->onClose = [self, socket](const QString &reason) {
        if (self)
            self->socketClosed(reason, socket);
    };
    socket->open();
}

void EngineSession::sayHello(const QString &token, std::function<void()> after)
{
    const quint64 epoch = m_engineEpoch;
    const QPointer<EngineSocket> socket(m_socket);
    m_core.callAsync(CoreCall::hello, {clientName, token}, this,
                     [this, epoch, socket, after = std::move(after)](CoreAnswer answer) {
                         if (!answer)
                             return; // queued messages wait for a later hello
                         if (epoch != m_engineEpoch || !socket || m_socket != socket)
                             return;
                         send(*answer, true);
                         setHelloSent(true);
                         const QStringList waiting = m_beforeHello;
                         setBeforeHello({});
                         for (const QString &json : waiting)
                             send(json);
                         if (after)
                             after();
                     });
}

void EngineSession::socketClosed(const QString &reason, const EngineSocket *closed)
{
    if (!m_socket || m_socket != closed)
        return;
    setLastFailure(reason);
    // Only the engine on this computer is restarted, a limited number of times in a row.
    const bool restart = m_endpoint == EngineEndpoint::thisMac && m_macRetries < maxMacRetries;
    if (!restart)
        setEngineDown(m_endpoint == EngineEndpoint::thisMac ? QStringLiteral("The engine stopped answering.") : reason);
    setPhase(Phase::failed(reason));
    if (!restart) {
        if (m_engineDown && !m_reclaiming && !m_mySectorIds.isEmpty()) {
            // Still on the scope: the position is the one to take back on a new start.
            const std::optional<OpenPosition> mine = myPosition();
            setReclaiming(mine ? std::optional(mine->id) : m_lastClaim);
        }
        scheduleReconnect(closed);
        return;
    }
    setMacRetries(m_macRetries + 1);
    if (!m_reclaiming && !m_mySectorIds.isEmpty()) {
        const std::optional<OpenPosition> mine = myPosition();
        setReclaiming(mine ? std::optional(mine->id) : m_lastClaim);
    }
    const quint64 epoch = m_engineEpoch;
    qCInfo(lcLifecycle) << "engine socket closed:" << reason << "- restart" << m_macRetries << "of" << maxMacRetries;
    m_schedule(m_restartDelay, this, [this, epoch, closed] {
        if (epoch != m_engineEpoch || m_endpoint != EngineEndpoint::thisMac || m_socket != closed)
            return;
        m_restarting = true;
        startThisMac();
    });
}

void EngineSession::scheduleReconnect(const EngineSocket *closed)
{
    // Only an engine at "engineURL", on the scope and in the lobby alike: nobody here can start
    // it, so the session keeps knocking until it answers. The live network waits for the player.
    if (m_endpoint != EngineEndpoint::thisMac || runsLocalEngine() || !m_engineDown)
        return;
    const quint64 epoch = m_engineEpoch;
    m_schedule(m_reconnectEvery, this, [this, epoch, closed] {
        // Anything started, stopped or left meanwhile decides instead.
        if (epoch != m_engineEpoch || m_endpoint != EngineEndpoint::thisMac || m_socket != closed || !m_engineDown
            || runsLocalEngine())
            return;
        qCInfo(lcLifecycle) << "trying the engine at engineURL again";
        // The restart budget stays spent: a refused attempt gives up at once and waits again.
        m_restarting = true;
        startThisMac();
    });
}

bool EngineSession::reachesEngineElsewhere() const
{
    return m_endpoint == EngineEndpoint::online || (m_endpoint == EngineEndpoint::thisMac && !runsLocalEngine());
}

QString EngineSession::startAgainText() const
{
    return reachesEngineElsewhere() ? QStringLiteral("Connect again") : QStringLiteral("Start the engine again");
}

void EngineSession::startAgain()
{
    // The player's own new attempt: a fresh budget of automatic restarts.
    setMacRetries(0);
    if (m_endpoint == EngineEndpoint::online)
        connectOnline();
    else if (m_endpoint == EngineEndpoint::onDevice)
        startOnDevice(15);
    else
        startThisMac();
}

void EngineSession::leaveLostSeat()
{
    if (!m_reclaiming && m_mySectorIds.isEmpty())
        return;
    QString reason = m_engineDown.value_or(QStringLiteral("The engine stopped answering"));
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    if (!m_reclaiming) {
        const std::optional<OpenPosition> mine = myPosition();
        setReclaiming(mine ? mine->id : m_lastClaim.value_or(QString()));
    }
    abandonReclaim(reason);
}

bool EngineSession::runsLocalEngine() const
{
    return m_endpoint == EngineEndpoint::thisMac
        && !EngineEndpoint::overrideURL(m_store->stringValue(QStringLiteral("engineURL")));
}

std::optional<QString> EngineSession::retryNote() const
{
    if (!m_lastFailure || m_macRetries == 0 || m_phase.is(Phase::Kind::failed) || m_phase.is(Phase::Kind::live))
        return std::nullopt;
    return QStringLiteral("Trying again (%1 of %2) after: %3").arg(m_macRetries).arg(maxMacRetries).arg(*m_lastFailure);
}

std::optional<double> EngineSession::silentSec() const
{
    if (!m_phase.is(Phase::Kind::live) || m_aircraft.isEmpty())
        return std::nullopt;
    const double quiet = m_wallNow() - m_snapshotAt;
    return quiet >= silenceLimitSec ? std::optional(quiet) : std::nullopt;
}

void EngineSession::accountChanged()
{
    if (m_endpoint != EngineEndpoint::online)
        return;
    std::optional<QString> pending;
    if (m_account->token() && m_claimAfterSignIn) {
        pending = m_claimAfterSignIn;
        setClaimAfterSignIn(std::nullopt);
    }
    // After the caller (the account, mid-change) has returned.
    const QPointer<EngineSession> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, pending] {
            if (!self || self->m_endpoint != EngineEndpoint::online)
                return;
            self->connectOnline();
            if (pending) {
                self->setLastClaim(pending);
                self->send(ClientMessage::claim(*pending)); // waits for the new hello
            }
        },
        Qt::QueuedConnection);
}

std::optional<QString> EngineSession::reclaimNotice() const
{
    if (!m_reclaiming)
        return m_engineDown ? m_engineDown : m_lastMessage;
    const std::optional<OpenPosition> mine = myPosition();
    const QString label = mine ? mine->label : QStringLiteral("your position");
    // Nothing reconnects by itself: say so, never that the player is being reconnected.
    if (m_engineDown)
        return QStringLiteral("Couldn't take ") + label + QStringLiteral(" back: ") + *m_engineDown;
    if (m_phase.is(Phase::Kind::live))
        return QStringLiteral("Taking ") + label + QStringLiteral(" back\u2026");
    return QStringLiteral("The engine restarted \u2014 reconnecting you to ") + label + QStringLiteral("\u2026");
}

void EngineSession::refreshPanels()
{
    if (m_mySectorIds.isEmpty())
        return;
    // A world time no engine sends has no second to ask about: skip this refresh.
    if (!std::isfinite(m_worldTimeSec) || std::abs(m_worldTimeSec) > 9.0e15)
        return;
    const qint64 second = qint64(std::trunc(m_worldTimeSec));
    const auto seat = seatField();
    m_charts->update(m_core, fieldsOfMySectors(), seat ? QString() : m_surfaceSelected, second);
    std::optional<QString> icao;
    if (seat && seat->second == SeatKind::tower)
        icao = seat->first;
    m_tower->update(m_core, icao, second);
}
