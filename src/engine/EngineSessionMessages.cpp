#include "engine/EngineSession.h"

#include "engine/Account.h"
#include "engine/AppSettings.h"
#include "engine/ChartsModel.h"
#include "engine/MissionController.h"
#include "engine/Profile.h"
#include "engine/RadioVoice.h"
#include "engine/ScheduleLibrary.h"
#include "engine/TowerModel.h"
#include "engine/XPlaneProbe.h"
#include "protocol/ShownText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>

// Server messages: decoded one at a time off the main thread, applied on it in arrival order.
// Only one decode is under way at a time, so an engine that sends faster than we decode fills
// the backlog, where a newer bare snapshot replaces the one still waiting. The main thread
// only hands the text over: converting it and telling a bare snapshot are the decoder's.

void EngineSession::receiveServerJSON(const QString &json)
{
    m_decodeBacklog.push(json);
    decodeNext();
}

void EngineSession::decodeNext()
{
    if (m_decoding || m_decodeBacklog.isEmpty())
        return;
    m_decoding = true;
    const QPointer<EngineSession> self(this);
    DecodeInbox *backlog = &m_decodeBacklog;
    m_decodeQueue->start([self, backlog] {
        // The session waits for this queue before it goes, so the backlog and the session
        // are still here; whether the session is still here when the event runs is for the
        // weak reference to say.
        std::optional<std::expected<ServerMessage, QString>> message;
        quint64 generation = 0;
        if (std::optional<DecodeInbox::Taken> taken = backlog->take()) {
            message = ServerMessage::decode(taken->json);
            generation = taken->generation;
        }
        backlog->sort();
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, message = std::move(message)] {
                if (!self)
                    return;
                self->m_decoding = false;
                // Not a server message (dropped without a word), or one of an engine left
                // behind: a stop or switch empties the backlog and starts its next generation.
                if (message && *message && self->m_decodeBacklog.generation() == generation)
                    self->handle(**message);
                if (self)
                    self->decodeNext();
            },
            Qt::QueuedConnection);
    });
}

// Frames from a socket go through the core's reader first, which is as slow as the decoder for a
// big snapshot, so they queue the same way: one at the core, bare snapshots superseded. A socket
// that reads on a thread of its own fills the inbox there (connectSocket); one that hands its
// frames over here comes through receiveFrame. Our engine's frame is a version byte before the
// message's JSON text; a frame that is not is never taken for a snapshot and keeps its place.
void EngineSession::receiveFrame(const QByteArray &bytes, const QPointer<EngineSocket> &from)
{
    if (!m_frames || m_framesFrom != from) {
        m_frames = std::make_shared<FrameInbox>();
        m_framesFrom = from;
    }
    m_frames->push(bytes);
    if (m_frames->overflowing()) {
        // A flood of messages that are never superseded: the connection ends before it holds them all.
        m_frames->clear();
        if (EngineSocket *socket = from.data(); socket && socket == m_socket) {
            socket->close();
            socketClosed(QStringLiteral("Disconnected: ") + FrameInbox::overflowReason(), socket);
        }
        return;
    }
    readNextFrame();
}

void EngineSession::readNextFrame()
{
    if (m_frameAtCore || !m_frames)
        return;
    if (!m_framesFrom || m_framesFrom != m_socket) {
        m_frames->clear();
        return;
    }
    const double now = m_wallNow();
    const double due = m_pictureReadAt + lobbyPictureEverySec;
    const bool hold = m_mySectorIds.isEmpty() && !m_reclaiming && now < due;
    bool picture = false;
    std::optional<QByteArray> next = m_frames->take(hold, &picture);
    if (!next) {
        if (hold && !m_pictureWaiting && m_frames->holdsBareSnapshot()) {
            m_pictureWaiting = true;
            const QPointer<EngineSession> self(this);
            m_schedule(std::chrono::milliseconds(qint64(std::ceil((due - now) * 1000))), this, [self] {
                self->m_pictureWaiting = false;
                self->readNextFrame();
            });
        }
        return;
    }
    if (picture)
        m_pictureReadAt = now;
    m_frameAtCore = true;
    const QPointer<EngineSession> self(this);
    const QPointer<EngineSocket> socket = m_framesFrom;
    const QString base64 = QString::fromLatin1(next->toBase64());
    m_core.call(CoreCall::decodeServer, {base64}, [self, socket](CoreAnswer answer) {
        if (!self)
            return;
        self->m_frameAtCore = false;
        // A frame of a socket replaced meanwhile belongs to an engine gone since.
        if (answer && socket && self->m_socket == socket)
            self->receiveServerJSON(*answer);
        self->readNextFrame();
    });
}

void EngineSession::handle(const ServerMessage &message)
{
    if (message.hello)
        handleHello(*message.hello);
    if (message.snapshot)
        handleSnapshot(*message.snapshot);
    if (message.sectorState) {
        setSectors(message.sectorState->sectors);
        setPositions(message.sectorState->positions);
        refreshSeatMarks();
    }
    if (message.prewarm)
        handlePrewarm(*message.prewarm);
    if (message.seat)
        handleSeat(*message.seat);
    if (message.transmission)
        handleTransmission(*message.transmission);
    if (message.advice) {
        QMap<QString, QString> coach = m_coach;
        if (message.advice->json.isEmpty())
            coach.remove(message.advice->callsign);
        else
            coach.insert(message.advice->callsign, message.advice->json);
        setCoach(coach);
    }
    if (message.landline) {
        const Landline &line = *message.landline;
        // The engine sends the player's own answer to a neighbour's ask from the player's
        // sector: it belongs in the thread with that neighbour, as the player's line.
        const bool own = line.outcome != QLatin1String("call") && line.outcome != QLatin1String("request")
            && !line.fromSectorId.isEmpty() && m_mySectorIds.contains(line.fromSectorId)
            && !m_mySectorIds.contains(line.toSectorId);
        const QString peer = line.outcome == QLatin1String("call") || own ? line.toSectorId : line.fromSectorId;
        m_messages->add(line, abbreviateFacilityName(labelForSector(peer)), own);
    }
    if (message.commandResult) {
        const QString reason = ShownText::cut(message.commandResult->reason);
        if (!message.commandResult->ok)
            setLastMessage(reason);
        spokenAnswered(message.commandResult->seq, message.commandResult->ok, reason);
        emit commandAnswered(message.commandResult->seq, message.commandResult->ok, reason);
    }
    if (message.notice)
        handleNotice(*message.notice);
    emit serverMessageHandled();
}

void EngineSession::handleHello(const ServerHello &hello)
{
    // The engine greets each hello with the connection's own (empty) seat.
    m_greetingSeatDue = true;
    // Another world than the one the logs heard (an engine that restarted, a new day): its
    // clock stands before their lines, or is another clock. The logs start afresh.
    const auto laterThanNow = [&](const Transmission &t) { return t.worldTimeSec > hello.worldTimeSec; };
    if ((!m_radio.isEmpty() || !m_myRadio.isEmpty())
        && (m_logDay != hello.startMinuteOfDay || std::any_of(m_radio.begin(), m_radio.end(), laterThanNow)
            || std::any_of(m_myRadio.begin(), m_myRadio.end(), laterThanNow))) {
        setRadio({});
        setMyRadio({});
        setCheckedIn({});
        m_messages->reset();
    }
    m_logDay = hello.startMinuteOfDay;
    setHello(hello);
    setSimSpeedField(hello.simSpeed);
    setWorldTimeSec(hello.worldTimeSec);
    if (m_endpoint == EngineEndpoint::online || hello.serverMode != QLatin1String("local"))
        return;
    // The player's settings win over what the engine runs.
    const QString level = m_appSettings->trafficLevel();
    if (level != hello.trafficLevel)
        send(ClientMessage::setTrafficLevel(level));
    const std::optional<CustomSchedule> active = m_schedules->activeSchedule();
    const QString activeId = active ? active->id : QString();
    if (activeId != hello.customScheduleId)
        send(ClientMessage::setCustomSchedule(active ? active->json() : QString()));
}

void EngineSession::handleSnapshot(const WorldSnapshot &snapshot)
{
    const double now = m_wallNow();
    // Shift time counts small forward steps only: not a jump, a repeat or a step back.
    const double step = snapshot.worldTimeSec - m_worldTimeSec;
    applySnapshotMotion(snapshot.aircraft, snapshot.airports, now);
    if (!m_mySectorIds.isEmpty() && step > 0 && step < 60)
        setShiftSec(m_shiftSec + step);
    setWorldTimeSec(snapshot.worldTimeSec);
    refreshAlerts();
    refreshSurface();
    refreshPanels();
    if (!m_phase.is(Phase::Kind::live) && !m_serverWarming)
        setPhase(Phase::live());
    if (m_macRetries != 0)
        setMacRetries(0);
    setLastFailure(std::nullopt);
}

void EngineSession::handlePrewarm(const Prewarm &prewarm)
{
    setServerWarming(prewarm.doneMin < prewarm.totalMin);
    if (m_serverWarming)
        setPhase(Phase::warming(prewarm.doneMin, prewarm.totalMin));
    else if (!m_aircraft.isEmpty())
        setPhase(Phase::live());
}

void EngineSession::handleSeat(const SeatState &seat)
{
    const bool greeting = std::exchange(m_greetingSeatDue, false);
    // While the position is being taken back, the empty seat that greets the new connection
    // is no answer to the claim: the player keeps the seat until the claim's own answer.
    if (m_reclaiming && greeting && seat.sectorIds.isEmpty() && seat.error.isEmpty())
        return;
    if (m_reclaiming) {
        if (seat.sectorIds.isEmpty() || !seat.error.isEmpty()) {
            abandonReclaim(seat.error.isEmpty() ? QStringLiteral("it was released") : seat.error);
        } else {
            setReclaiming(std::nullopt);
            // The engine opened a relief window for the retaken seat: claim it outright.
            if (seat.reliefUntilSec > m_worldTimeSec) {
                const std::optional<OpenPosition> mine = myPosition();
                const std::optional<QString> id = mine ? std::optional(mine->id) : m_lastClaim;
                if (id)
                    send(ClientMessage::claim(*id));
            }
            if (seat.vfrTraffic != m_vfrTraffic)
                sendVFRTraffic();
        }
    }
    const qsizetype held = m_mySectorIds.size();
    const qsizetype now = seat.sectorIds.size();
    if (held > 0 && now == 0)
        setLastShiftSec(m_shiftSec);
    // A pause belongs to the shift: with the seat given back (or a new one taken) the world
    // runs again at its speed.
    if ((held > 0) != (now > 0) && m_simSpeed == 0 && m_endpoint != EngineEndpoint::online)
        setSimSpeed(m_runSpeed);
    if (held == 0 && now > 0)
        setShiftSec(0);
    if (seat.sectorIds != m_mySectorIds)
        refreshFocusRing(seat.sectorIds);
    setMySectorIds(seat.sectorIds);
    refreshSeatMarks();
    setReliefUntilSec(seat.reliefUntilSec);
    if (now > 0 && seat.reliefUntilSec > m_worldTimeSec)
        setMineSinceSec(seat.reliefUntilSec);
    else if (now > 0) {
        if (!m_mineSinceSec || *m_mineSinceSec > m_worldTimeSec)
            setMineSinceSec(m_worldTimeSec);
    } else {
        setMineSinceSec(std::nullopt);
    }

    if (!seat.error.isEmpty()) {
        setLastMessage(seat.error);
        // The refusal is about the token the connection said hello with: after a sign-in since,
        // the account's change reconnects with the new one.
        const QString held = m_account->token().value_or(QString());
        if (m_endpoint == EngineEndpoint::online && seat.error.contains(QLatin1String("sign in required"), Qt::CaseInsensitive)
            && m_onlineToken.value_or(held) == held) {
            setClaimAfterSignIn(m_lastClaim);
            if (m_account->token()) {
                m_account->expireToken(held);
            } else {
                m_account->setNotice(std::nullopt);
                m_account->setSheetShown(true);
            }
        }
    }

    if (now > 0 && held == 0 && seat.vfrTraffic != m_vfrTraffic)
        sendVFRTraffic();
    if (now == 0) {
        m_messages->reset();
        m_charts->reset();
        m_tower->reset();
        setCoach({});
        setCheckedIn({});
        setMyRadio({});
        m_radioVoice->flush();
    } else {
        // A picture held while in the lobby is read at once for the seat.
        readNextFrame();
    }
}

namespace {

// Appends, dropping the oldest entries beyond the limit.
QList<Transmission> appended(QList<Transmission> list, const Transmission &t, qsizetype limit)
{
    list.append(t);
    if (list.size() > limit)
        list.remove(0, list.size() - limit);
    return list;
}

// A shift's score: an object with a "breakdown" member. A text merely mentioning the word
// (a callsign, a reason) would otherwise count a shift.
bool carriesBreakdown(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() && doc.object().contains(QLatin1String("breakdown"));
}

} // namespace

void EngineSession::handleTransmission(const Transmission &t)
{
    setRadio(appended(m_radio, t, radioLimit));
    if (m_mySectorIds.contains(t.sectorId)) {
        setMyRadio(appended(m_myRadio, t, radioLimit));
        noteCheckIn(t);
        const bool relief = m_reliefUntilSec > m_worldTimeSec;
        if (t.speaker == QLatin1String("pilot") || (relief && m_appSettings->controllerVoices()))
            m_radioVoice->say(t);
    } else if (m_mySectorIds.isEmpty() && isXPlaneWatching(t.sectorId)) {
        m_radioVoice->say(t);
    }
}

void EngineSession::noteCheckIn(const Transmission &t)
{
    if (!m_mySectorIds.contains(t.sectorId))
        return;
    QSet<QString> checkedIn = m_checkedIn;
    if (t.speaker == QLatin1String("pilot")) {
        // The last entry is t itself.
        for (qsizetype i = 0; i + 1 < m_myRadio.size(); ++i) {
            const Transmission &earlier = m_myRadio.at(i);
            if (earlier.speaker == QLatin1String("controller") && earlier.callsign == t.callsign)
                return;
        }
        checkedIn.insert(t.callsign);
    } else {
        checkedIn.remove(t.callsign);
    }
    setCheckedIn(checkedIn);
}

void EngineSession::handleNotice(const Notice &notice)
{
    const QString &kind = notice.kind;
    if (kind == QLatin1String("mission")) {
        m_missions->applyStatus(notice.text);
        return;
    }
    if (kind == QLatin1String("mission_error")) {
        m_missions->endOnError();
    } else if (kind == QLatin1String("xplane_ptt")) {
        remoteTalkKey(notice.text == QLatin1String("down"), notice.callsign);
        return;
    } else if (kind == QLatin1String("score_sync")) {
        if (!carriesBreakdown(notice.text))
            return;
        const double seconds = m_mySectorIds.isEmpty() ? m_lastShiftSec : m_shiftSec;
        Profile::shared().recordShift(notice.text, m_missions->takeShiftMissionId(), seconds);
        emit shiftScored();
        if (m_uploadCareer) {
            // Its own task, after the handler has returned.
            QMetaObject::invokeMethod(this, [upload = m_uploadCareer] { upload(); }, Qt::QueuedConnection);
        }
        return;
    } else if (kind == QLatin1String("tower_cab")) {
        m_tower->applyCabJson(notice.text);
        return;
    }
    if (notice.text.isEmpty())
        return;
    if (kind == QLatin1String("score_event")) {
        if (const auto line = scoreEventText(notice.text))
            setLastMessage(*line);
        return;
    }
    setLastMessage(notice.callsign.isEmpty() ? notice.text : notice.callsign + QStringLiteral(": ") + notice.text);
}

std::optional<QString> EngineSession::scoreEventText(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue event = doc.object().value(QLatin1String("event"));
    if (!event.isObject())
        return std::nullopt;
    const QJsonValue delta = event.toObject().value(QLatin1String("delta"));
    if (!delta.isDouble())
        return std::nullopt;
    const double d = delta.toDouble();
    const double magnitude = std::trunc(std::fabs(d));
    // Beyond a 64-bit integer there is no sensible line.
    if (!std::isfinite(magnitude) || magnitude >= 9.2e18)
        return std::nullopt;
    const QJsonValue reason = event.toObject().value(QLatin1String("reason"));
    return (d >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(qint64(magnitude))
        + QStringLiteral(" pts \u00B7 ") + (reason.isString() ? reason.toString() : QString());
}

void EngineSession::leaveSeat()
{
    if (m_mySectorIds.isEmpty())
        return;
    // The ring and marks of the seat go with it, and answers still on their way for it are dropped.
    refreshFocusRing({});
    setMySectorIds({});
    refreshSeatMarks();
}

bool EngineSession::isXPlaneWatching(const QString &sectorId) const
{
    const std::optional<QString> &watched = m_xplane->watchedSectorId();
    if (!watched || *watched != sectorId)
        return false;
    return m_xplane->isRunning();
}

void EngineSession::abandonReclaim(const QString &reason)
{
    if (!m_reclaiming)
        return;
    QString label = QStringLiteral("your position");
    for (const OpenPosition &p : m_positions) {
        if (p.id == *m_reclaiming || p.sectorIds.contains(*m_reclaiming)) {
            label = p.label;
            break;
        }
    }
    setReclaiming(std::nullopt);
    leaveSeat();
    m_messages->reset();
    setCoach({});
    setCheckedIn({});
    setMyRadio({});
    setLastMessage(QStringLiteral("Couldn't take ") + label + QStringLiteral(" back: ") + reason + QStringLiteral("."));
}
