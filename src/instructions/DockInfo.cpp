/*
 * Builds the JSON questions about one aircraft for the core and turns the answer into a DockInfo.
 * fetch() writes the aircraft, its staged moves and its next sector into text through arguments(),
 * sends it as the dock call and passes the reply through decode() to the caller.
 * surfaceArguments() writes the matching question for a field seat, but leaves the sending to its
 * caller. Both questions carry the training moves from coachMoves(). Nothing is kept here between
 * calls.
 */
#include "instructions/DockInfo.h"

#include "engine/EngineSession.h"
#include "instructions/DockHandOff.h"
#include "protocol/JsonText.h"
#include "protocol/TolerantJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

DockInfo::Approach DockInfo::Approach::fromObject(const QJsonObject &o)
{
    return Approach{TolerantJson::text(o, "runway"_L1), TolerantJson::text(o, "type"_L1),
                    TolerantJson::text(o, "label"_L1)};
}

// Shifts the whole run by one amount, so the 1,000 ft steps survive, and then drops what still
// lies outside the band. An empty run stays empty, and a run that already ends at or below highFt
// is not moved up.
QList<qint64> DockInfo::Levels::fit(QList<qint64> run) const
{
    constexpr qint64 kLowest = 2000;
    if (!run.isEmpty() && run.last() > highFt) {
        // Rounds the excess up to a full 1,000 ft. With highFt 9,500 and a run ending at 13,000
        // the excess is 3,500, (3,500 + 999) / 1000 * 1000 gives 4,000, and the run ends at 9,000.
        const qint64 down = (run.last() - highFt + 999) / 1000 * 1000;
        for (qint64 &n : run)
            n -= down;
    }
    const qint64 least = std::max(lowFt, kLowest);
    run.removeIf([&](qint64 n) { return n < least || n > highFt; });
    return run;
}

DockInfo::Move DockInfo::Move::fromObject(const QJsonObject &o)
{
    Move m;
    m.kind = TolerantJson::text(o, "kind"_L1);
    m.label = TolerantJson::text(o, "label"_L1);
    m.why = TolerantJson::text(o, "why"_L1);
    const QJsonValue item = o.value("item"_L1);
    // Anything but an object leaves the item unset, which lets a caller tell a move without an
    // instruction from one with an empty instruction.
    if (item.isObject())
        m.item = item.toObject();
    m.climbVia = TolerantJson::flag(o, "climbVia"_L1);
    return m;
}

std::optional<DockInfo> DockInfo::decode(const std::optional<QString> &answer, const QString &callsign)
{
    if (!answer)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    DockInfo info;
    // The plain callsign stands in for a missing spoken one, so a caller can compare the two to
    // see whether there is anything extra to show.
    info.spokenCallsign = TolerantJson::text(o, "spokenCallsign"_L1, callsign);
    info.inbound = TolerantJson::flag(o, "inbound"_L1);
    info.canClimbVia = TolerantJson::flag(o, "canClimbVia"_L1);
    info.approaches = TolerantJson::records<Approach>(o, "approaches"_L1);
    info.moves = TolerantJson::records<Move>(o, "moves"_L1);
    info.chips = TolerantJson::texts(o, "chips"_L1);
    info.spoken = TolerantJson::text(o, "spoken"_L1);
    const QJsonObject band = o.value("levels"_L1).toObject();
    const auto low = TolerantJson::wholeNumber(band.value("lowFt"_L1));
    const auto high = TolerantJson::wholeNumber(band.value("highFt"_L1));
    // The band counts as a whole: one missing end, a negative low end or a low end above the high
    // one leaves it unset, and the choices are then not cut.
    if (low && high && *low >= 0 && *low <= *high)
        info.levels = Levels{*low, *high};
    return info;
}

QJsonValue DockInfo::coachMoves(const EngineSession &session, const QString &callsign)
{
    const auto entry = session.coach().constFind(callsign);
    if (entry != session.coach().cend()) {
        // A coach line that does not parse as JSON falls through to the same empty array as no
        // line at all.
        if (const auto parsed = InstructionRules::parseJSONValue(*entry))
            return *parsed;
    }
    return QJsonArray();
}

QJsonObject DockInfo::arguments(const EngineSession &session, const AircraftState &aircraft,
                                const QList<QJsonObject> &staged, const std::optional<QString> &waiting,
                                const std::optional<InstructionRules::SectorLabel> &target)
{
    const bool accepted = aircraft.handoffState == "accepted"_L1;
    const bool offered = aircraft.handoffState == "offered"_L1;
    // An offer waits for the player's answer: the engine then has nothing to say about handing on.
    const bool handingOn = target && !offered && (aircraft.handoffDue || aircraft.overdueSec > 0 || accepted);

    QJsonArray stagedList;
    for (const QJsonObject &s : staged)
        stagedList.append(s);


    QJsonObject o;
    o.insert("waiting"_L1, waiting ? QJsonValue(*waiting) : QJsonValue(QJsonValue::Null));
    o.insert("handoff"_L1, handingOn ? QJsonValue(QJsonObject{{"to"_L1, target->name},
                                                               {"freq"_L1, target->freq},
                                                               {"overdueSec"_L1, std::isfinite(aircraft.overdueSec) ? aircraft.overdueSec : 0.0},
                                                               {"accepted"_L1, accepted}})
                                     : QJsonValue(QJsonValue::Null));
    o.insert("offered"_L1, offered);
    o.insert("staged"_L1, stagedList);
    o.insert("next"_L1, target ? QJsonValue(QJsonObject{{"name"_L1, target->name}, {"freq"_L1, target->freq}})
                               : QJsonValue(QJsonValue::Null));
    o.insert("coach"_L1, coachMoves(session, aircraft.callsign));
    return o;
}

void DockInfo::fetch(EngineSession &session, const AircraftState &aircraft, const QList<QJsonObject> &staged,
                     const std::optional<QString> &waiting, const std::optional<InstructionRules::SectorLabel> &target,
                     const QObject *context, std::function<void(std::optional<DockInfo>)> done)
{
    const QString callsign = aircraft.callsign;
    const QString args = jsonText(arguments(session, aircraft, staged, waiting, target));
    // The callsign is captured by value because the answer arrives after this call has returned.
    // `done` also runs for a failed or unreadable answer, then with no value.
    session.core().callAsync(CoreCall::dock, {callsign, args}, context,
                             [callsign, done = std::move(done)](const CoreAnswer &answer) {
                                 if (done)
                                     done(decode(answer, callsign));
                             });
}

QString DockInfo::surfaceArguments(const EngineSession &session, const AircraftState &aircraft,
                                   const QList<QJsonObject> &staged)
{
    const auto seat = session.seatField();
    QJsonArray moves;
    for (const QJsonObject &move : staged)
        moves.append(move);
    // A missing seat counts as ground, as does a seat of another kind than tower.
    return jsonText(QJsonObject{
        {QStringLiteral("kind"), seat && seat->second == SeatKind::tower ? QStringLiteral("tower") : QStringLiteral("ground")},
        {QStringLiteral("staged"), moves},
        {QStringLiteral("releaseNeeded"), DockHandOff::releaseNeeded(session, aircraft)},
        {QStringLiteral("checkedIn"), session.checkedIn().contains(aircraft.callsign)},
        {QStringLiteral("coach"), coachMoves(session, aircraft.callsign)}});
}
