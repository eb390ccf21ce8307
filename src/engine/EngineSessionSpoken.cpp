/*
 * Carries a push-to-talk turn from key press to the command sent, and takes other free-worded
 * lines by a shorter way through parseSpoken. beginTalking asks the core for callsign forms and
 * starts the capture; finishTalking asks for a prompt, ends the capture and passes the text to
 * finishHeard, where SpokenCheck decides whether commands go out. Late core answers look at
 * m_ptt->keyed() to see whether the turn still stands, and m_mySectorIds is compared across the
 * wait for a reading. A sent line stays in m_spokenSent until spokenAnswered gets the answer with
 * its sequence number.
 */
#include "engine/EngineSession.h"

#include "engine/ParsedCommands.h"
#include "engine/PushToTalk.h"
#include "engine/RadioVoice.h"
#include "engine/SpokenCheck.h"
#include "engine/VoiceContext.h"
#include "protocol/JsonText.h"

#include <QPointer>

// Hold to Talk and free-worded lines: candidates, recognizer context, the core's reading.

namespace {

const QString kNothingHeard = QStringLiteral("Didn't catch that — hold the button while you speak.");
const QString kSent = QStringLiteral("Sent");

} // namespace

QString EngineSession::ownerName(const QString &sectorId) const
{
    if (sectorId.isEmpty())
        return {};
    return VoiceContext::withoutFacilityPrefix(labelForSector(sectorId));
}

QString EngineSession::voiceField(const std::optional<AircraftState> &selected) const
{
    // Without a catalog a null pointer is passed, as an empty optional must not be dereferenced.
    return VoiceContext::voiceField(selected, m_mySectorIds, m_catalog ? &*m_catalog : nullptr);
}

QJsonObject EngineSession::voiceContext(const std::optional<AircraftState> &selected, const QString &field,
                                        const QList<AircraftState> &candidates) const
{
    const auto position = myPosition();
    return VoiceContext::build(selected, field, candidates, myFields(), seatField(), position ? position->label : QString());
}

QList<AircraftState> EngineSession::onFrequency(const std::optional<AircraftState> &selected) const
{
    // The aircraft the player talks to: the one chosen and those of the player's sectors. An
    // airborne aircraft of another sector is not listened for (its callsign in the grammar
    // only gave a misheard line somewhere to go); with none of the player's own, every
    // candidate is.
    const QList<AircraftState> all = talkCandidates(selected);
    QList<AircraftState> out;
    // The selected aircraft is matched by callsign and passes even when it isn't the player's; the
    // order of talkCandidates is kept.
    for (const AircraftState &a : all)
        if ((selected && a.callsign == selected->callsign) || isMine(a))
            out.append(a);
    return out.isEmpty() ? all : out;
}

void EngineSession::beginTalking(const std::optional<AircraftState> &selected, std::function<void()> done)
{
    // Keyed before the core is asked: the callback below takes an unkeyed m_ptt for a turn already
    // over and would start no capture.
    m_ptt->setKeyed(true);
    m_radioVoice->setKeyed(true);
    const QStringList callsigns = VoiceContext::callsigns(onFrequency(selected), VoiceContext::spokenCallsignLimit);
    // The seat's side decides which clearances the recognizer listens for.
    const std::optional<bool> towerSeat = myPosition() ? std::optional(seatField().has_value()) : std::nullopt;
    // A runway is heard as one of the player's fields has (a tower's own field among them).
    const QStringList runways = m_map ? VoiceContext::runwayPhrases(m_map->runwayIdents, myFields()) : QStringList();
    m_core.callAsync(CoreCall::spokenCallsigns, {jsonText(callsigns)}, this, [this, done, towerSeat, runways](CoreAnswer answer) {
        // Released or cancelled while the core worked: a capture started now would never end.
        if (!m_ptt->keyed()) {
            if (done)
                done();
            return;
        }
        const QStringList context = VoiceContext::recognizerContext(answer, towerSeat) + runways;
        // Rebuilt from the very context the recognizer gets, keeping the entries isPhrase turns
        // down; finishHeard later gives them to SpokenCheck with the line.
        m_talkCallsignForms.clear();
        for (const QString &s : context)
            if (!VoiceContext::isPhrase(s))
                m_talkCallsignForms.append(s);
        m_ptt->begin(context, done);
    });
}

void EngineSession::finishTalking(const std::optional<AircraftState> &selected, std::function<void()> done)
{
    // Unkeyed first, so a beginTalking still waiting for the core starts no capture. m_radioVoice
    // stays keyed until closeTalk, through the recognition and the core's reading.
    m_ptt->setKeyed(false);
    // List and field are fixed at release and carried through both waits, so finishHeard builds
    // its voice context from them and not from whatever newer snapshots bring.
    const QList<AircraftState> candidates = talkCandidates(selected);
    const QString field = voiceField(selected);
    const QStringList shortList = VoiceContext::callsigns(candidates, VoiceContext::promptCallsignLimit);
    const auto position = myPosition();
    const QString promptLabel = position ? position->label : VoiceContext::fallbackPositionLabel();

    m_core.callAsync(CoreCall::speechPrompt, {promptLabel, jsonText(shortList), field}, this,
                     [this, selected, field, candidates, shortList, done](CoreAnswer prompt) {
                         // Looked up again, since the position may have changed while the core
                         // worked. Without one the label is empty here, whereas the prompt used
                         // the fallback label.
                         const auto positionNow = myPosition();
                         // The recognition callback is given no context object, unlike the core
                         // call, so it checks for itself that the session still exists; if not,
                         // `done` isn't run.
                         const QPointer<EngineSession> self(this);
                         m_ptt->finish(prompt.value_or(QString()), positionNow ? positionNow->label : QString(), shortList,
                                       [self, selected, field, candidates, done](std::optional<QString> heard) {
                                           if (self)
                                               self->finishHeard(heard, selected, field, candidates, done);
                                       });
                     });
}

// On each path closeTalk runs before `done`, so the caller hears of the end with the radio already
// unkeyed and the heard count raised.
void EngineSession::finishHeard(const std::optional<QString> &heard, const std::optional<AircraftState> &selected,
                                const QString &field, const QList<AircraftState> &candidates, std::function<void()> done)
{
    const auto closeLog = [this](const std::optional<QString> &logId, const std::optional<QString> &parsed,
                                 const QString &result, bool sent) {
        if (onVoiceLogClose)
            onVoiceLogClose(logId, parsed, result, sent);
    };
    // No text and text of blanks only are treated alike, and the core isn't asked.
    if (!heard || heard->trimmed().isEmpty()) {
        setLastHeard(Heard{QString(), kNothingHeard, false});
        closeLog(m_ptt->lastLogId(), std::nullopt, QStringLiteral("nothing heard"), false);
        closeTalk();
        if (done)
            done();
        return;
    }

    // Copied before the wait: m_ptt may have moved on to another turn by the time the decision
    // comes.
    const std::optional<QString> logId = m_ptt->lastLogId();
    const QString text = *heard;
    // Compared as a whole list in the callback, so the same sectors in another order count as a
    // change too.
    const QStringList asked = m_mySectorIds;
    SpokenCheck::Line line;
    line.heard = text;
    line.confidence = m_ptt->lastConfidence();
    line.callsignForms = m_talkCallsignForms;
    line.onFrequency = onFrequency(selected);
    // Forgets an earlier line still waiting for its answer; a late refusal of it is then ignored
    // and can't replace what is shown for this one.
    m_spokenSent.reset();
    SpokenCheck::decide(
        m_core, this, jsonText(voiceContext(selected, field, candidates)), line, m_ptt->lastReadings(),
        [this, logId, text, asked, closeLog, done](const SpokenCheck::Decision &decision) {
            if (m_mySectorIds != asked) {
                // Commands read for another position must not go out under this one.
                const QString error = ParsedCommands::positionChanged();
                closeLog(logId, decision.answer, error, false);
                setLastHeard(Heard{text, error, false});
            } else if (!decision.commandsJson) {
                // A refusal by the check is logged with its bare reason behind a prefix, while the
                // player gets the sayAgain wording. Other failures show the same reason in both
                // places.
                closeLog(logId, decision.answer,
                         decision.refusedByCheck ? QStringLiteral("refused: ") + decision.reason : decision.reason, false);
                setLastHeard(Heard{text, decision.refusedByCheck ? SpokenCheck::sayAgain(decision.reason) : decision.reason, false});
                // Not sent: the line waits in the command line to be put right.
                emit spokenLineRefused(text);
            } else {
                const qint64 seq = takeSeq();
                send(ClientMessage::command(seq, *decision.commandsJson));
                closeLog(logId, decision.answer, QStringLiteral("sent"), true);
                // Sent; what the world answers for it is shown when it comes.
                m_spokenSent = SpokenSent{seq, text, m_mySectorIds, logId};
                setLastHeard(Heard{text, kSent, true});
            }
            closeTalk();
            if (done)
                done();
        });
}

void EngineSession::spokenAnswered(qint64 seq, bool ok, const QString &reason)
{
    // Answers to other commands pass through here untouched: with 12 pending, an answer to 11
    // leaves 12 pending.
    if (!m_spokenSent || m_spokenSent->seq != seq)
        return;
    // Taken out before anything else, so an answer is handled once. Success needs no more, as the
    // line is already shown as sent.
    const SpokenSent sent = *std::exchange(m_spokenSent, std::nullopt);
    if (ok)
        return;
    const QString why = reason.isEmpty() ? ParsedCommands::couldNotRead() : reason;
    // Not flown: its log entry says so.
    if (sent.logId && onVoiceLogRefused)
        onVoiceLogRefused(*sent.logId, why);
    // The log entry is corrected whatever the position, but a line spoken for other sectors isn't
    // offered again under the present ones.
    if (m_mySectorIds != sent.sectorIds)
        return;
    // The world refused it: shown so, and it waits in the command line like any refused line.
    setLastHeard(Heard{sent.text, why, false});
    emit spokenLineRefused(sent.text);
}

void EngineSession::closeTalk()
{
    m_radioVoice->setKeyedFlag(false);
    m_radioVoice->pump();
    // Goes up for each finished turn, also when nothing was heard or the line was refused;
    // cancelTalking leaves it alone.
    setHeardCount(m_heardCount + 1);
}

void EngineSession::cancelTalking()
{
    // Unkeyed before the cancel, so a core answer still on its way can't begin a capture
    // afterwards.
    m_ptt->setKeyed(false);
    m_ptt->cancel();
    m_radioVoice->setKeyedFlag(false);
    m_radioVoice->pump();
}

void EngineSession::remoteTalkKey(bool down, const QString &callsign)
{
    // Copied now, as the turn runs later. An unknown callsign leaves it empty and the turn goes on
    // with no aircraft selected.
    std::optional<AircraftState> selected;
    for (const AircraftState &a : m_aircraft) {
        if (a.callsign == callsign) {
            selected = a;
            break;
        }
    }
    if (down == m_ptt->keyed())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, down, selected] {
            // Two presses (or releases) reported before the first ran make one turn, not two.
            if (down == m_ptt->keyed())
                return;
            if (down)
                beginTalking(selected);
            else
                finishTalking(selected);
        },
        Qt::QueuedConnection);
}

// Has the core read the text and sends the result without SpokenCheck. `done` gets nullopt once
// the command was handed to send(), otherwise the reason it wasn't.
void EngineSession::parseSpoken(const QString &text, const std::optional<AircraftState> &selected, MessageDone done,
                                CommandsCheck check)
{
    const QString field = voiceField(selected);
    const QList<AircraftState> candidates = talkCandidates(selected);
    const QStringList asked = m_mySectorIds;
    m_core.callAsync(CoreCall::parseVoice, {text, jsonText(voiceContext(selected, field, candidates))}, this,
                     [this, asked, done, check = std::move(check)](CoreAnswer answer) {
                         const std::optional<QString> result =
                             m_mySectorIds == asked ? applyParsed(answer, check) : ParsedCommands::positionChanged();
                         if (done)
                             done(result);
                     });
}

std::optional<QString> EngineSession::applyParsed(const CoreAnswer &answer, const CommandsCheck &check)
{
    const auto commands = ParsedCommands::read(answer);
    if (!commands)
        return commands.error();
    // The caller's check comes before takeSeq, so a refused line uses up no sequence number.
    if (check) {
        if (auto refused = check(*commands))
            return refused;
    }
    const qint64 seq = takeSeq();
    send(ClientMessage::command(seq, *commands));
    return std::nullopt;
}
