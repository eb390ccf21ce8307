/*
 * Keeps mission records and the upload state of shifts in memory, behind one shared instance that
 * can be replaced. A finished attempt is folded into a copy of the mission's record, which then
 * replaces the old one; shifts are likewise edited as a copied list. Both paths end in the changed
 * signal.
 */
#include "engine/Profile.h"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace {
Profile *&installed()
{
    static Profile *profile = nullptr;
    return profile;
}
} // namespace

Profile &Profile::shared()
{
    // Records gathered here are not carried over when another profile is installed.
    static Profile fallback;
    Profile *p = installed();
    return p ? *p : fallback;
}

void Profile::install(Profile *profile)
{
    installed() = profile;
}

Profile::MissionRecord Profile::MissionRecord::afterAttempt(MissionRecord record, const MissionStatus &status,
                                                            const QDateTime &now)
{
    record.attempts += 1;
    record.lastPlayed = now;
    if (status.state != MissionStatus::State::passed)
        return record;
    record.passes += 1;
    record.bestStars = std::clamp<qint64>(std::max(record.bestStars, status.stars), 0, 3);
    // A time that is no number can't be anybody's best.
    const double t = status.elapsedSec;
    // With a best of 80, a pass in 75 replaces it and one in 80 does not; the first valid time is
    // taken as it is.
    if (std::isfinite(t) && t >= 0 && (!record.bestTimeSec || t < *record.bestTimeSec))
        record.bestTimeSec = t;
    return record;
}

Profile::MissionRecord Profile::missionRecord(const QString &missionId) const
{
    return m_missionRecords.value(missionId);
}

void Profile::recordMission(const MissionStatus &status)
{
    if (!status.isFinished())
        return;
    m_missionRecords.insert(status.missionId, MissionRecord::afterAttempt(missionRecord(status.missionId), status,
                                                                          QDateTime::currentDateTimeUtc()));
    emit changed();
}

QList<Profile::Shift> Profile::unsentShifts() const
{
    QList<Shift> waiting;
    const QList<Shift> recent = recentShifts();
    for (const Shift &shift : std::views::reverse(recent))
        if (shift.sent != true)
            waiting.append(shift);
    return waiting;
}

void Profile::markSent(const QSet<QUuid> &ids)
{
    if (ids.isEmpty())
        return;
    QList<Shift> recent = m_recent;
    for (Shift &shift : recent)
        if (ids.contains(shift.id))
            shift.sent = true;
    // Signals a change even when no id matched.
    setRecentShifts(recent);
}
