#include "protocol/WorldSnapshot.h"

#include "protocol/ShownText.h"
#include "protocol/TolerantJson.h"

#include <QLoggingCategory>
#include <QSet>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSnapshot, "quillfield.protocol.snapshot")

std::expected<WorldSnapshot, QString> WorldSnapshot::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(TolerantJson::notAnObject("snapshot"));
    return fromObject(value.toObject());
}

WorldSnapshot WorldSnapshot::fromObject(const QJsonObject &o)
{
    WorldSnapshot r;
    r.worldTimeSec = TolerantJson::real(o, QLatin1StringView("worldTimeSec"));
    r.aircraft = TolerantJson::records<AircraftState>(o, QLatin1StringView("aircraft"));
    r.airports = TolerantJson::records<AirportWeather>(o, QLatin1StringView("airports"));
    r.bound();
    return r;
}

namespace {

bool cut(QString &text)
{
    if (text.size() <= WorldSnapshot::kMaxTextLength)
        return false;
    text.truncate(ShownText::cutAt(text, WorldSnapshot::kMaxTextLength));
    return true;
}

} // namespace

void WorldSnapshot::bound()
{
    qsizetype cutTexts = 0;
    for (AircraftState &a : aircraft) {
        for (QString *text : {&a.id, &a.callsign, &a.type, &a.origin, &a.destination, &a.ownerSectorId,
                              &a.procedureLabel, &a.phase, &a.phaseLabel, &a.nextSectorId, &a.sopNote,
                              &a.pointOutTo, &a.handoffState, &a.handoffTo, &a.flightRules, &a.inheritedBy,
                              &a.stand, &a.approachRunway, &a.staRunway, &a.coordination, &a.coordinationWith,
                              &a.runway, &a.releaseState, &a.releaseTo, &a.stopReason, &a.crossRunway})
            cutTexts += cut(*text) ? 1 : 0;
    }

    // Per-aircraft state elsewhere is keyed by id: two records under one id would fight.
    const qsizetype received = aircraft.size();
    QSet<QString> seen;
    seen.reserve(received);
    qsizetype kept = received;
    for (qsizetype i = received - 1; i >= 0; --i) {
        // A record without an id has no identity to clash over; it is kept as sent.
        const QString &id = aircraft[i].id;
        if (!id.isEmpty() && seen.contains(id))
            continue;
        seen.insert(id);
        if (--kept != i)
            aircraft[kept] = std::move(aircraft[i]);
    }
    if (kept > 0)
        aircraft.remove(0, kept);
    const qsizetype duplicates = received - aircraft.size();

    const qsizetype beyond = std::max<qsizetype>(0, aircraft.size() - kMaxAircraft);
    if (beyond > 0)
        aircraft.resize(kMaxAircraft);

    if (cutTexts > 0 || duplicates > 0 || beyond > 0)
        qCWarning(lcSnapshot).nospace() << "snapshot at " << worldTimeSec << " s: dropped " << duplicates
                                        << " aircraft with a repeated id and " << beyond << " beyond "
                                        << kMaxAircraft << "; cut " << cutTexts << " texts to " << kMaxTextLength
                                        << " characters";
}
