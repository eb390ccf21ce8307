/*
 * Turns the player's actions into client messages and passes them to the engine. send picks the
 * route: the in-process core takes the JSON directly, while a socket gets frames the core has
 * encoded, or the message is queued until the hello has gone out. Commands and coordinate messages
 * take a sequence number from takeSeq first. Typed text is read by the core on two paths:
 * previewCommand and previewLine only report the result, whereas runTypedCommand hands it to
 * applyParsed.
 */
#include "engine/EngineSession.h"

#include "engine/AppSettings.h"
#include "engine/EngineSocket.h"
#include "engine/ParsedCommands.h"
#include "engine/ScheduleLibrary.h"
#include "engine/SettingsStore.h"
#include "protocol/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSend, "quillfield.session")

namespace {

// The core's instruction-reader answer as an object; none when missing or not an object.
std::optional<QJsonObject> readParseAnswer(const CoreAnswer &answer)
{
    if (!answer)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer->toUtf8(), &error);
    // Valid JSON of another shape, such as an array, is refused like a syntax error.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Uses the core's own wording when "error" is a string, and the general could-not-read text
// otherwise.
QString errorOrDefault(const QJsonObject &answer)
{
    const QJsonValue error = answer.value(QLatin1String("error"));
    return error.isString() ? error.toString() : ParsedCommands::couldNotRead();
}

// jsonText gives "null" for a value it cannot write; say so rather than send it unnoticed.
QString payloadText(const QJsonValue &payload, const char *what)
{
    const QString text = jsonText(payload);
    // A payload that is itself null also reads "null"; that is a true value and gets no warning.
    if (text == QLatin1String("null") && !payload.isNull())
        qCWarning(lcSend) << what << "payload could not be written as JSON; the engine gets null";
    return text;
}

} // namespace

// force skips the wait for the hello, but not the need for a socket: without one the message is
// still queued or dropped.
void EngineSession::send(const QString &json, bool force)
{
    if (m_endpoint == EngineEndpoint::onDevice) {
        m_core.post(CoreCall::sendLocal, {json});
        return;
    }
    if (!m_socket) {
        // The local engine is still starting (whatever the phase says meanwhile, a chosen
        // start time's warm-up too): its socket, and the hello, come soon.
        if (m_socketComing || m_phase.is(Phase::Kind::startingEngine)) {
            queueBeforeHello(json);
            return;
        }
        qCInfo(lcSend) << "no engine connection; message dropped";
        return;
    }
    if (force || m_helloSent) {
        // Encoding may finish after this socket is gone. The QPointer then turns null, and the
        // frame isn't sent over a successor held in m_socket.
        const QPointer<EngineSocket> socket(m_socket);
        m_core.call(CoreCall::encodeClient, {json}, [socket](CoreAnswer answer) { sendFrame(answer, socket); });
        return;
    }
    queueBeforeHello(json);
}

void EngineSession::queueBeforeHello(const QString &json)
{
    // A hello that never comes must not let the queue grow without end.
    if (m_beforeHello.size() >= beforeHelloLimit) {
        // The new message is the one dropped, so those already waiting keep their order. The log
        // shows its first 120 characters.
        qCWarning(lcSend) << "waiting for the engine's hello with" << m_beforeHello.size()
                          << "messages queued; message dropped:" << json.left(120);
        return;
    }
    m_beforeHello.append(json);
    emit beforeHelloChanged();
}

void EngineSession::sendFrame(const CoreAnswer &answer, const QPointer<EngineSocket> &socket)
{
    if (!answer)
        return;
    // The abort option makes a malformed character fail the decoding. By default Qt skips such
    // characters, and a damaged frame would go out.
    auto bytes = QByteArray::fromBase64Encoding(answer->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) {
        qCWarning(lcSend) << "the core's frame was not Base64; message lost";
        return;
    }
    if (!socket)
        return;
    socket->send(*bytes);
}

void EngineSession::sendCoordinate(const QJsonValue &payload)
{
    const qint64 seq = takeSeq();
    send(ClientMessage::coordinate(seq, payloadText(payload, "coordinate")));
}

// Returns the text to show when refused. No value means the message was handed to send, not that
// the engine received it.
std::optional<QString> EngineSession::sendTowerCab(const QJsonObject &payload)
{
    if (inReliefBriefing())
        return QStringLiteral("You're still taking the briefing.");
    sendCoordinate(QJsonObject{{QStringLiteral("towerCab"), payload}});
    return std::nullopt;
}

void EngineSession::sendInstruction(const QList<QJsonObject> &instructions, const AircraftState &aircraft)
{
    // An empty list takes no sequence number and sends nothing.
    if (instructions.isEmpty())
        return;
    QJsonArray list;
    for (QJsonObject instruction : instructions) {
        // Works on a copy, so the caller's objects stay unchanged. insert replaces a callsign
        // already there, which ties each instruction to this aircraft.
        instruction.insert(QStringLiteral("callsign"), aircraft.callsign);
        list.append(instruction);
    }
    // One number covers the whole list, as it travels in a single command message.
    const qint64 seq = takeSeq();
    send(ClientMessage::command(seq, payloadText(list, "command")));
}

void EngineSession::handOff(const AircraftState &aircraft)
{
    sendInstruction({QJsonObject{{QStringLiteral("kind"), QStringLiteral("handoff")},
                                 {QStringLiteral("to"), QStringLiteral("next")}}},
                    aircraft);
}

void EngineSession::setVFRTraffic(bool on)
{
    setVfrTrafficField(on);
    m_store->setValue(QStringLiteral("vfrTraffic"), on);
    // Goes last because sendVFRTraffic reads the field, not the argument.
    sendVFRTraffic();
}

void EngineSession::sendVFRTraffic()
{
    const qint64 seq = takeSeq();
    send(ClientMessage::coordinate(seq, m_vfrTraffic ? QStringLiteral("{\"vfrTraffic\":true}")
                                                     : QStringLiteral("{\"vfrTraffic\":false}")));
}

void EngineSession::setSimSpeed(double speed)
{
    // Online, the call has no effect at all: neither the field nor the engine sees the new speed.
    if (m_endpoint == EngineEndpoint::online)
        return;
    setSimSpeedField(speed);
    send(ClientMessage::setSpeed(speed));
}

void EngineSession::setTrafficLevel(const QString &level)
{
    // The choice is stored for the online endpoint too; only the message is held back.
    m_appSettings->setTrafficLevel(level);
    if (m_endpoint != EngineEndpoint::online)
        send(ClientMessage::setTrafficLevel(level));
}

void EngineSession::saveSchedule(const CustomSchedule &schedule)
{
    // Saving happens for each endpoint. The engine is told only when this is the active schedule
    // and the session isn't online, so editing another schedule doesn't disturb the running one.
    m_schedules->save(schedule);
    if (m_endpoint == EngineEndpoint::online)
        return;
    if (m_schedules->activeId() == schedule.id)
        send(ClientMessage::setCustomSchedule(schedule.json()));
}

void EngineSession::restartSession(qint64 startMinuteOfDay, qint64 prewarmMinutes)
{
    if (m_endpoint == EngineEndpoint::online)
        return;
    // An engine given up on is started afresh; the reset waits for its hello.
    if (m_endpoint == EngineEndpoint::thisMac && m_engineDown)
        startAgain();
    // Set after startAgain, so the phase left standing is warming at 0 of prewarmMinutes.
    setPhase(Phase::warming(0, prewarmMinutes));
    // The local engine reports warm-up by prewarm messages; the in-process core by progress.
    setServerWarming(m_endpoint == EngineEndpoint::thisMac);
    // Right after startAgain there may be no socket yet; send can then queue the reset.
    send(ClientMessage::resetSession(startMinuteOfDay, prewarmMinutes));
    emit restarted(startMinuteOfDay);
}

void EngineSession::missionSend(const QString &action, const QString &missionId)
{
    send(ClientMessage::mission(action, missionId));
}

bool EngineSession::canPlay() const
{
    return m_endpoint != EngineEndpoint::online;
}

// Releases the player's position and nothing else; without a position no message goes out.
void EngineSession::leaveToFreePlay()
{
    // The engine ended the mission on "quit" and its world goes on as the live one, at its own
    // clock and filling again: a restart would throw it away and set the clock back.
    if (const auto position = myPosition())
        send(ClientMessage::release(position->id));
}

void EngineSession::previewCommand(const QString &text, const AircraftState &aircraft, std::function<void(Preview)> done)
{
    // The aircraft is captured by value because the callback may run after the caller's reference
    // has ended.
    previewLine(text, aircraft, [aircraft, done = std::move(done)](LinePreview preview) {
        if (!done)
            return;
        // A reading error is passed on unchanged, before the callsign is looked at.
        if (!preview)
            return done(std::unexpected(preview.error()));
        // The line names another aircraft: its instructions are not this one's.
        if (preview->callsign.compare(aircraft.callsign, Qt::CaseInsensitive) != 0)
            return done(std::unexpected(ParsedCommands::forAnother(preview->callsign, aircraft.callsign)));
        done(preview->instructions);
    });
}

// Reports one callsign with its instructions, or an error text. Unlike previewCommand, it accepts
// a line that names another aircraft and leaves that decision to its caller.
void EngineSession::previewLine(const QString &text, const AircraftState &aircraft, std::function<void(LinePreview)> done)
{
    m_core.callAsync(CoreCall::parseCommand, {text, aircraft.callsign, aircraft.destination}, this,
                     [aircraft, done = std::move(done)](CoreAnswer answer) {
                         if (!done)
                             return;
                         const auto object = readParseAnswer(answer);
                         if (!object)
                             return done(std::unexpected(ParsedCommands::couldNotRead()));
                         const QJsonValue commands = object->value(QLatin1String("commands"));
                         // "ok" must be the JSON value true; 1 or "true" leads to the error path.
                         // An empty array succeeds with no instructions.
                         if (object->value(QLatin1String("ok")) == QJsonValue(true) && commands.isArray()) {
                             // The given aircraft is the default when no command names one.
                             // `named` tells that default from a callsign the core gave: with ABC1
                             // passed in, commands for XYZ2 and for nobody give XYZ2, while XYZ2
                             // followed by QRS3 fails.
                             LineCommands read{aircraft.callsign, {}};
                             bool named = false;
                             for (const QJsonValue &c : commands.toArray()) {
                                 // One entry that isn't an object fails the whole line, so a
                                 // partly read line is never reported as complete.
                                 if (!c.isObject())
                                     return done(std::unexpected(errorOrDefault(*object)));
                                 QJsonObject instruction = c.toObject();
                                 // One line is for one aircraft: commands for two can't be sent as one.
                                 const QString callsign = instruction.value(QLatin1String("callsign")).toString();
                                 if (!callsign.isEmpty()) {
                                     if (named && callsign.compare(read.callsign, Qt::CaseInsensitive) != 0)
                                         return done(std::unexpected(ParsedCommands::couldNotRead()));
                                     read.callsign = callsign;
                                     named = true;
                                 }
                                 // The callsign is kept once, beside the list; sendInstruction
                                 // puts it back into each instruction.
                                 instruction.remove(QLatin1String("callsign"));
                                 read.instructions.append(instruction);
                             }
                             return done(read);
                         }
                         done(std::unexpected(errorOrDefault(*object)));
                     });
}

// The message given to `done` comes from applyParsed, or says that the position changed.
void EngineSession::runTypedCommand(const QString &text, const AircraftState &aircraft,
                                    std::function<void(std::optional<QString>)> done)
{
    // The core's commands go out as it made them, callsigns included; not under a seat the
    // player took or lost while the core was reading.
    const QStringList asked = m_mySectorIds;
    m_core.callAsync(CoreCall::parseCommand, {text, aircraft.callsign, aircraft.destination}, this,
                     [this, asked, done = std::move(done)](CoreAnswer answer) {
                         // The lists are compared whole, order included. If they differ, the
                         // answer isn't applied.
                         const std::optional<QString> message =
                             m_mySectorIds == asked ? applyParsed(answer) : ParsedCommands::positionChanged();
                         // An empty `done` loses only the message: the commands have been handled
                         // by then, whereas the previews stop early without a callback.
                         if (done)
                             done(message);
                     });
}
