/*
 * Turns the session's present state into a JSON question for the core, and the core's JSON answer
 * into a typed briefing. requestRelief joins the two halves: it builds the body with
 * reliefRequest, calls the core asynchronously and passes the answer through ReliefData::decode. A
 * failed call and an unreadable answer reach the caller alike, as an empty optional.
 */
#include "panels/ReliefData.h"

#include "engine/EngineSession.h"
#include "panels/TrafficPanel.h"
#include "protocol/JsonText.h"
#include "protocol/StrictJson.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

std::expected<ReliefData, QString> ReliefData::decode(const QByteArray &json)
{
    return decodeStrict(json, [](StrictJson &r, const QJsonObject &o) {
        ReliefData d;
        d.arriving = r.integer(o, "arriving"_L1);
        d.departing = r.integer(o, "departing"_L1);
        d.passing = r.integer(o, "passing"_L1);
        d.onFrequency = r.integer(o, "onFrequency"_L1);
        d.inbound = r.strings(o, "inbound"_L1);
        d.runways = r.objects(o, "runways"_L1, [](StrictJson &f, const QJsonObject &fo) {
            return Field{f.string(fo, "field"_L1), f.strings(fo, "runways"_L1)};
        });
        d.items = r.objects(o, "items"_L1, [](StrictJson &i, const QJsonObject &io) {
            return Item{i.string(io, "cls"_L1), i.string(io, "text"_L1)};
        });
        d.cleared = r.strings(o, "cleared"_L1);
        return d;
    });
}

// Hashes the same members that the defaulted operator== compares, so equal values hash alike; a
// member added to the struct belongs here too.
size_t qHash(const ReliefData::Field &field, size_t seed)
{
    return qHashMulti(seed, field.field, field.runways);
}

size_t qHash(const ReliefData::Item &item, size_t seed)
{
    return qHashMulti(seed, item.cls, item.text);
}

QJsonObject reliefRequest(const EngineSession &session)
{
    QJsonArray mine;
    for (const AircraftState &a : session.aircraft()) {
        if (session.isMine(a))
            mine.append(a.callsign);
    }

    QJsonArray inbound;
    for (const AircraftState &a : TrafficPanel::inbound(session))
        inbound.append(a.callsign);

    // Only the held sectors' own airfields: the destinations of the traffic are not added here.
    QStringList fields = session.myFields().values();
    // Sorted so that the same set of fields gives the same request, whatever order the container
    // yields.
    std::sort(fields.begin(), fields.end());

    QJsonArray conflicts;
    for (const ScopeAlerts::Pair &pair : session.alerts().conflicts) {
        QJsonObject c{{u"a"_s, pair.a}, {u"b"_s, pair.b}};
        // Without a time the key is left out altogether, not sent as null or zero.
        if (pair.inSec)
            c.insert(u"inSec"_s, *pair.inSec);
        conflicts.append(c);
    }

    // Every sector of the session gets a label here, not only the held ones.
    QJsonObject labels;
    for (const SectorInfo &s : session.sectors())
        labels.insert(s.id, session.labelForSector(s.id));

    // No seat at all reads as false, and the check before the arrow keeps an empty optional from
    // being dereferenced.
    const auto seat = session.seatField();
    return QJsonObject{{u"mine"_s, mine},
                       {u"inbound"_s, inbound},
                       {u"fields"_s, QJsonArray::fromStringList(fields)},
                       {u"conflicts"_s, conflicts},
                       {u"labels"_s, labels},
                       {u"tower"_s, seat && seat->second == SeatKind::tower}};
}

void requestRelief(EngineSession &session, const QObject *context,
                   std::function<void(std::optional<ReliefData>)> done)
{
    // The body is built before the call, so the answer describes the moment of asking; the session
    // may have moved on when it arrives.
    const QString body = jsonText(reliefRequest(session));
    session.core().callAsync(CoreCall::relief, {body}, context, [done = std::move(done)](CoreAnswer answer) {
        std::optional<ReliefData> data;
        if (answer) {
            if (auto decoded = ReliefData::decode(answer->toUtf8()))
                data = std::move(*decoded);
        }
        // Calling an empty std::function would throw, so a caller may pass none.
        if (done)
            done(std::move(data));
    });
}
