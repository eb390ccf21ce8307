/*
 * Decodes a world snapshot leniently, then trims it to fixed limits. fromObject builds the records
 * and hands them to SnapshotBounds::apply, which bound also runs on a snapshot that already
 * exists. apply caps the count, drops impossible positions, shortens long texts and removes
 * repeated ids, in that order, then passes the counts to log. The pace of the log is process-wide
 * state behind a mutex.
 */
#include "protocol/WorldSnapshot.h"

#include "protocol/ShownText.h"
#include "protocol/SnapshotBounds.h"
#include "protocol/TolerantJson.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QJsonArray>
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
    // As TolerantJson::records, but only the first kMaxAircraft records are read.
    qsizetype beyond = 0;
    if (const QJsonValue v = o.value(QLatin1StringView("aircraft")); v.isArray()) {
        const QJsonArray items = v.toArray();
        // One element that is not an object empties the whole list, even when it lies past the
        // cap, so all are checked before any is read.
        const bool allObjects = std::all_of(items.begin(), items.end(), [](const QJsonValue &item) { return item.isObject(); });
        if (allObjects) {
            const qsizetype read = std::min(items.size(), kMaxAircraft);
            r.aircraft.reserve(read);
            for (qsizetype i = 0; i < read; ++i)
                r.aircraft.append(AircraftState::fromObject(items.at(i).toObject()));
            // Five records over the cap give 5 here; apply then finds the list within the cap and
            // adds nothing to it.
            beyond = items.size() - read;
        }
    }
    r.airports = TolerantJson::records<AirportWeather>(o, QLatin1StringView("airports"));
    SnapshotBounds::apply(r, beyond);
    return r;
}

namespace {

// Tells whether the text was too long, so the caller can count the cuts.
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
    // The full list is still here, so apply counts the surplus itself.
    SnapshotBounds::apply(*this, 0);
}

// The bound is taken first, on the records as sent, so a reader may stop reading there; the
// repeated ids are then looked for among the records read.
void SnapshotBounds::apply(WorldSnapshot &snapshot, qsizetype beyond)
{
    constexpr qsizetype kMaxAircraft = WorldSnapshot::kMaxAircraft;
    QList<AircraftState> &aircraft = snapshot.aircraft;
    if (aircraft.size() > kMaxAircraft) {
        beyond += aircraft.size() - kMaxAircraft;
        aircraft.resize(kMaxAircraft);
    }
    // A position off the earth, or an altitude no aircraft has, is no aircraft to show.
    const qsizetype offEarth = aircraft.removeIf([](const AircraftState &a) { return !a.onEarth(); });
    qsizetype cutTexts = 0;
    // Cutting comes before the search for repeats, so ids are compared in their cut form.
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
    // Going backwards makes the last record of an id win, and packing towards the end keeps the
    // order. For ids A, B, B, C: C and the second B stay put, the first B is skipped, A moves to
    // slot 1, and removing the 1 slot in front leaves A, B, C.
    for (qsizetype i = received - 1; i >= 0; --i) {
        // A record without an id has no identity to clash over; it is kept as sent.
        const QString &id = aircraft[i].id;
        if (!id.isEmpty() && seen.contains(id))
            continue;
        // The id must be stored before the move below, because it refers into the record being
        // moved from.
        seen.insert(id);
        if (--kept != i)
            aircraft[kept] = std::move(aircraft[i]);
    }
    if (kept > 0)
        aircraft.remove(0, kept);
    // The received count was taken after the off-earth removal, so the difference holds repeated
    // ids only.
    log(snapshot.worldTimeSec, received - aircraft.size(), beyond, cutTexts, offEarth);
}

namespace {

// Shared by every thread that logs; the mutex guards the other members. An empty lastAt lets the
// next line out at once.
struct LogPace
{
    QMutex mutex;
    std::chrono::milliseconds every = SnapshotBounds::defaultLogPace;
    std::function<qint64()> clockMs;
    std::optional<qint64> lastAt;
    qint64 heldBack = 0;

    // Call with the mutex held, since setLogPace can replace the clock. Only differences between
    // readings matter, so the timer may start at any moment.
    qint64 now() const
    {
        if (clockMs)
            return clockMs();
        static const QElapsedTimer started = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return started.elapsed();
    }
};

LogPace &logPace()
{
    static LogPace pace;
    return pace;
}

} // namespace

void SnapshotBounds::setLogPace(std::chrono::milliseconds every, std::function<qint64()> clockMs)
{
    LogPace &pace = logPace();
    QMutexLocker lock(&pace.mutex);
    pace.every = every;
    pace.clockMs = std::move(clockMs);
    // Readings from the previous clock can't be compared with the new one, so the pace starts
    // afresh.
    pace.lastAt.reset();
    pace.heldBack = 0;
}

void SnapshotBounds::log(double worldTimeSec, qsizetype duplicates, qsizetype beyond, qsizetype cutTexts,
                         qsizetype offEarth)
{
    if (cutTexts == 0 && duplicates == 0 && beyond == 0 && offEarth == 0)
        return;
    // The inner block releases the lock before the message is written, so slow log output doesn't
    // hold up other threads.
    qint64 heldBack = 0;
    {
        LogPace &pace = logPace();
        QMutexLocker lock(&pace.mutex);
        const qint64 now = pace.now();
        // With a pace of 1000 ms and a line at 5000, calls at 5400 and 5999 are only counted; one
        // at 6000 is logged and mentions 2 more.
        if (pace.lastAt && now - *pace.lastAt < pace.every.count()) {
            ++pace.heldBack;
            return;
        }
        pace.lastAt = now;
        heldBack = std::exchange(pace.heldBack, 0);
    }
    const QString offEarthPart = offEarth > 0
        ? QStringLiteral("; dropped %1 off the earth or at no altitude an aircraft has").arg(offEarth)
        : QString();
    const QString since = heldBack > 0 ? QStringLiteral(" (%1 more snapshots like it since the last line)").arg(heldBack)
                                       : QString();
    qCWarning(lcSnapshot).nospace().noquote()
        << "snapshot at " << worldTimeSec << " s: dropped " << duplicates << " aircraft with a repeated id and "
        << beyond << " beyond " << WorldSnapshot::kMaxAircraft << "; cut " << cutTexts << " texts to "
        << WorldSnapshot::kMaxTextLength << " characters" << offEarthPart << since;
}
