/*
 * Reads the core's quick actions from JSON and builds the two objects that go the other way. The
 * flags describe an aircraft as seen from the player's seat and the chosen target, so that the
 * core can pick actions; its answer becomes a list of actions. The body of a chosen action is then
 * made from its send object plus the addressing.
 */
#include "engine/QuickMessage.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A missing key and a value of another type look the same to the caller, which lets each field
// choose its own default.
std::optional<QString> textOf(const QJsonObject &o, QLatin1StringView key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

} // namespace

std::optional<QuickMessage> QuickMessage::fromDictionary(const QJsonObject &object)
{
    const auto id = textOf(object, QLatin1StringView("id"));
    if (!id)
        return std::nullopt;
    QuickMessage m;
    m.id = *id;
    m.label = textOf(object, QLatin1StringView("label")).value_or(*id);
    m.title = textOf(object, QLatin1StringView("title")).value_or(QString());
    m.prefill = textOf(object, QLatin1StringView("prefill"));
    const QJsonValue release = object.value(QLatin1StringView("release"));
    m.release = release.isBool() && release.toBool();
    const QJsonValue send = object.value(QLatin1StringView("send"));
    if (send.isObject())
        m.send = send.toObject();
    m.crossRunway = textOf(object, QLatin1StringView("crossRunway"));
    return m;
}

QList<QuickMessage> QuickMessage::listFromAnswer(const CoreAnswer &answer)
{
    if (!answer)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(answer->toUtf8());
    if (!doc.isArray())
        return {};
    QList<QuickMessage> out;
    for (const QJsonValue &v : doc.array()) {
        // An unusable entry is dropped alone; the entries around it keep their order.
        if (!v.isObject())
            continue;
        if (auto m = fromDictionary(v.toObject()))
            out.append(std::move(*m));
    }
    return out;
}

QJsonObject QuickMessage::body(const QString &callsign, const QString &to) const
{
    // Starts from a copy of the core's object, and insert replaces a key already there, so the
    // target and callsign given here win over any in the template.
    QJsonObject out = send.value_or(QJsonObject());
    out.insert(QStringLiteral("to"), to);
    out.insert(QStringLiteral("callsign"), callsign);
    if (crossRunway)
        out.insert(QStringLiteral("crossRunway"), *crossRunway);
    return out;
}

QJsonObject QuickMessage::flags(const AircraftState &a, bool mine, const std::optional<Messages::Target> &target,
                                const Seat &seat)
{
    // True only with a seat field present, which is what lets the arrival test below read the
    // field without checking it again.
    const bool towerSeat = seat.seatField && seat.seatField->second == SeatKind::tower;
    const auto targetHolds = [&target](const QString &sector) {
        // The empty check keeps an aircraft without an owner or coordination from matching a
        // target.
        return !sector.isEmpty() && target && target->sectors.contains(sector);
    };

    const bool theirs = !mine && targetHolds(a.ownerSectorId);
    const bool inbound = (a.handoffState == QLatin1String("offered") && seat.mySectorIds.contains(a.handoffTo) && !mine)
                         || (!a.nextSectorId.isEmpty() && seat.mySectorIds.contains(a.nextSectorId));
    const bool agreed = targetHolds(a.coordinationWith);
    // A flight that starts and ends at this field is not taken for an arrival, so it can still be
    // releasable on its way out.
    const bool arrivalHere = towerSeat && a.destination == seat.seatField->first && a.origin != a.destination;
    // An empty release state or "unable" leaves the action open, so a refused release can be asked
    // for again; any other state closes it.
    const bool releasable = towerSeat && mine && !a.phase.isEmpty() && a.phase != QLatin1String("takeoff")
                            && !arrivalHere
                            && (a.releaseState.isEmpty() || a.releaseState == QLatin1String("unable"));
    const bool targetAtField = target && std::any_of(target->sectors.cbegin(), target->sectors.cend(), [&](const QString &id) {
                                   return seat.sameFieldSectors.contains(id);
                               });
    const bool targetIsTower = target && std::any_of(target->sectors.cbegin(), target->sectors.cend(), [&](const QString &id) {
                                   return seat.sameFieldTowers.contains(id);
                               });
    // Held short of a runway: a tower tells the controller who has the aircraft it may cross; any
    // other seat asks a tower of its field to let its own aircraft across (it may not clear a
    // runway in use before), until that tower has agreed.
    const bool heldShort = !a.phase.isEmpty() && !a.crossRunway.isEmpty() && targetAtField;
    // For a tower, the target must own the aircraft and the player must not. For another seat it
    // is the reverse: the player's own aircraft, a target that is a tower of the field, and no
    // agreement yet.
    const bool crossable = heldShort
                           && (towerSeat ? !mine && targetHolds(a.ownerSectorId) : mine && targetIsTower && !agreed);

    // The "crossable" key carries the runway's text rather than a Boolean, and an explicit null
    // when there is nothing to cross.
    return QJsonObject{
        {QStringLiteral("callsign"), a.callsign},
        {QStringLiteral("airborne"), a.phase.isEmpty() && !seat.seatField},
        {QStringLiteral("mine"), mine},
        {QStringLiteral("theirs"), theirs},
        {QStringLiteral("inbound"), inbound},
        {QStringLiteral("agreed"), agreed},
        {QStringLiteral("releasable"), releasable},
        {QStringLiteral("crossable"), crossable ? QJsonValue(a.crossRunway) : QJsonValue(QJsonValue::Null)},
    };
}
