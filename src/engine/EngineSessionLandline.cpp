/*
 * Turns what the player types or clicks into coordination messages for neighbouring positions,
 * passed on through sendCoordinate. A typed line is first sorted into landline talk, a release
 * request or an ordinary instruction; landline text is then tried as a reply to a waiting request
 * before the core parses it. Core calls are asynchronous, so each one remembers the player's
 * sectors when it starts and drops the answer if they have changed by the time it arrives.
 * Outcomes come back as an optional message, where an empty one means there is nothing to tell the
 * player.
 */
#include "engine/EngineSession.h"

#include "engine/LandlineReply.h"
#include "engine/ParsedCommands.h"
#include "protocol/JsonText.h"

#include <QJsonDocument>

// Landline lines and quick actions: what the player says to the neighbouring positions.

namespace {

const QString kStillBriefing = QStringLiteral("You're still taking the briefing.");
const QString kWhichAircraft = QStringLiteral("Request a release for which aircraft? Select it or say its callsign.");
const QString kNoTarget = QStringLiteral("No position to message — pick one at the top.");
const QString kWhichRequest = QStringLiteral("Several requests are waiting — pick who to answer first.");

std::optional<QJsonObject> jsonObjectOf(const CoreAnswer &answer)
{
    if (!answer)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(answer->toUtf8());
    // Malformed JSON and a top-level array both end here, so callers have a single failure case to
    // handle.
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QJsonValue textOrNull(const std::optional<QString> &text)
{
    // An explicit null keeps the key in the context; inserting an undefined value into a
    // QJsonObject would remove it.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// What the core needs to read a landline line: the positions it may name and the aircraft.
QJsonObject landlineContext(const EngineSession &session, const std::optional<AircraftState> &selected)
{
    QJsonArray positions;
    for (const QJsonObject &p : session.landlinePositions())
        positions.append(p);
    QJsonArray candidates;
    for (const QJsonObject &c : session.landlineCandidates(selected))
        candidates.append(c);
    return QJsonObject{{QStringLiteral("positions"), positions}, {QStringLiteral("candidates"), candidates}};
}

} // namespace

LandlineNeighbours EngineSession::neighbours() const
{
    // The adjacency is reused between calls and rebuilt when there is none yet, the map has been
    // replaced, or it no longer fits the player's sectors.
    if (!m_adjacency || m_adjacencyMap != m_map || !m_adjacency->isFor(m_map.get(), m_mySectorIds)) {
        m_adjacency.emplace(m_map.get(), m_mySectorIds);
        m_adjacencyMap = m_map;
    }
    // The result holds raw pointers into this session and lambdas capturing it. Use it at once and
    // don't keep it: a later call may rebuild the adjacency it points to.
    return LandlineNeighbours{
        m_mySectorIds,
        m_sectors,
        m_positions,
        m_map.get(),
        m_catalog ? &*m_catalog : nullptr,
        seatField(),
        [this](const AircraftState &a) { return isMine(a); },
        [this](const QString &id) { return labelForSector(id); },
        &*m_adjacency,
    };
}

// The outer optional says whether the text was handled as a reply at all; the inner one is the
// message for the player. Outer empty means try another reading, inner empty means the reply was
// sent.
std::optional<std::optional<QString>> EngineSession::sendLandlineReply(const QString &text,
                                                                       const std::optional<QString> &defaultTo)
{
    if (m_messages->waiting().isEmpty())
        return std::nullopt;
    const auto reply = LandlineReply::read(text);
    if (!reply)
        return std::nullopt;

    // The answer names the request it answers: one of the chosen target's, else the only one.
    QStringList targetSectors;
    // The target widens to all sectors of the open position that holds it, so a request from a
    // sibling sector still matches. With target A and a position covering A and B, the list
    // becomes A, A, B; if no open position holds A, it is just A.
    if (defaultTo) {
        targetSectors.append(*defaultTo);
        for (const OpenPosition &p : m_positions) {
            if (p.sectorIds.contains(*defaultTo)) {
                targetSectors += p.sectorIds;
                break;
            }
        }
    }
    const auto request = m_messages->requestToAnswer(targetSectors);
    // Still counts as handled: the player is asked to choose, and the text doesn't go on to the
    // core parser.
    if (!request)
        return std::optional<QString>(kWhichRequest);
    sendCoordinate(LandlineReply::body(*request, *reply));
    return std::optional<QString>();
}

void EngineSession::sendLandline(const QString &text, const std::optional<QString> &defaultTo,
                                 const std::optional<AircraftState> &selected, MessageDone done)
{
    const auto finish = [done](std::optional<QString> message) {
        if (done)
            done(std::move(message));
    };
    if (inReliefBriefing())
        return finish(kStillBriefing);
    // Tests the outer optional only, so a reply sent without any message also stops here.
    if (const auto replied = sendLandlineReply(text, defaultTo))
        return finish(*replied);

    QJsonObject context = landlineContext(*this, selected);
    context.insert(QStringLiteral("selectedCallsign"), textOrNull(selected ? std::optional(selected->callsign) : std::nullopt));
    context.insert(QStringLiteral("defaultTo"), textOrNull(defaultTo));

    const QStringList asked = m_mySectorIds;
    m_core.callAsync(CoreCall::parseLandline, {text, jsonText(context)}, this, [this, asked, finish](CoreAnswer answer) {
        // The line was parsed against the old position's neighbours, so sending it now would speak
        // for the wrong sectors.
        if (m_mySectorIds != asked)
            return finish(ParsedCommands::positionChanged());
        const auto object = jsonObjectOf(answer);
        if (!object)
            return finish(ParsedCommands::couldNotRead());
        // Needs a real boolean true as well as a call; anything else falls through to the error
        // text.
        if (object->value(QLatin1StringView("ok")) == QJsonValue(true) && object->contains(QLatin1StringView("call"))) {
            sendCoordinate(object->value(QLatin1StringView("call")));
            return finish(std::nullopt);
        }
        const QJsonValue error = object->value(QLatin1StringView("error"));
        QString message = error.isString() ? error.toString() : ParsedCommands::couldNotRead();
        // Only this phrase is swapped, and the rest of the core's message stays as it is.
        message.replace(QStringLiteral("Say who you're calling first"), QStringLiteral("Pick who to message first"));
        finish(message);
    });
}

// Doesn't check for a relief briefing itself, so callers must do that first.
void EngineSession::sendReleaseRequest(const QString &callsign)
{
    sendCoordinate(QJsonObject{{QStringLiteral("requestRelease"), callsign}});
}

void EngineSession::classifyTypedLine(const QString &text, const std::optional<AircraftState> &selected,
                                      std::function<void(TypedLineResult)> done)
{
    const auto finish = [done](TypedLineResult result) {
        if (done)
            done(std::move(result));
    };
    // The chosen target is read when this runs, which may be after the core has answered, not when
    // the line was typed.
    const auto asLandline = [this, text, selected, finish] {
        sendLandline(text, m_messages->to(), selected,
                     [finish](std::optional<QString> message) { finish(TypedLineResult::handledWith(std::move(message))); });
    };

    const auto seat = seatField();
    // A plain reply to a waiting request needs no classification, so it skips the first core call.
    if (!seat && !m_messages->waiting().isEmpty() && LandlineReply::read(text))
        return asLandline();

    const QJsonObject context = landlineContext(*this, selected);
    const bool towerSeat = seat && seat->second == SeatKind::tower;

    const QStringList asked = m_mySectorIds;
    m_core.callAsync(CoreCall::lineKind, {text, jsonText(context), towerSeat}, this,
                     [this, asked, selected, finish, asLandline](CoreAnswer answer) {
                         if (m_mySectorIds != asked)
                             return finish(TypedLineResult::handledWith(ParsedCommands::positionChanged()));
                         const auto object = jsonObjectOf(answer);
                         const QJsonValue kind = object ? object->value(QLatin1StringView("kind")) : QJsonValue();
                         // An unreadable answer or a missing kind makes the line an ordinary
                         // instruction instead of an error.
                         if (!kind.isString())
                             return finish(TypedLineResult::instruction());
                         // With a seat field, a landline answer fails this test and the next one,
                         // and so ends up as an instruction.
                         if (kind.toString() == QLatin1String("landline") && !seatField())
                             return asLandline();
                         if (kind.toString() != QLatin1String("release"))
                             return finish(TypedLineResult::instruction());
                         // This path bypasses sendLandline and its briefing check, so it needs its
                         // own.
                         if (inReliefBriefing())
                             return finish(TypedLineResult::handledWith(kStillBriefing));
                         const QJsonValue named = object->value(QLatin1StringView("callsign"));
                         QString callsign = named.isString() ? named.toString() : QString();
                         // A callsign named in the line wins; the aircraft selected at typing time
                         // only fills the gap.
                         if (callsign.isEmpty() && selected)
                             callsign = selected->callsign;
                         if (callsign.isEmpty())
                             return finish(TypedLineResult::handledWith(kWhichAircraft));
                         sendReleaseRequest(callsign);
                         finish(TypedLineResult::handledWith(std::nullopt));
                     });
}

void EngineSession::quickActions(const AircraftState &aircraft, const std::optional<Messages::Target> &target,
                                 std::function<void(QList<QuickMessage>)> done)
{
    if (!done)
        return;
    if (m_mySectorIds.isEmpty())
        return done({});
    // Used only to build the flags before the asynchronous call, so its borrowed pointers never
    // reach the callback.
    const LandlineNeighbours here = neighbours();
    const QJsonObject flags =
        QuickMessage::flags(aircraft, isMine(aircraft), target,
                           {m_mySectorIds, here.seatField, here.sameFieldSectors(), here.sameFieldTowers()});
    const QStringList asked = m_mySectorIds;
    m_core.callAsync(CoreCall::quickActions, {jsonText(flags)}, this, [this, asked, done](CoreAnswer answer) {
        // Actions worked out for another position would act for the wrong seat.
        if (m_mySectorIds != asked)
            return done({});
        done(QuickMessage::listFromAnswer(answer));
    });
}

std::optional<QString> EngineSession::sendQuickMessage(const QuickMessage &message, const QString &callsign,
                                                       const std::optional<QString> &to)
{
    if (inReliefBriefing())
        return kStillBriefing;
    // Comes before the target check because a release request carries just the callsign and works
    // with no position picked.
    if (message.release) {
        sendReleaseRequest(callsign);
        return std::nullopt;
    }
    // Nothing is sent here, yet the caller gets the same empty result as after a successful send.
    if (!message.send)
        return std::nullopt;
    if (!to)
        return kNoTarget;
    sendCoordinate(message.body(callsign, *to));
    return std::nullopt;
}
