#pragma once

#include "protocol/MissionStatus.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The player's career. The career subsystem installs the real one at start-up; until then
// the shared instance keeps the mission records and shifts of this run in memory.
class Profile : public QObject
{
    Q_OBJECT
public:
    // The career's record of one training mission.
    struct MissionRecord
    {
        qint64 attempts = 0;
        qint64 passes = 0;
        qint64 bestStars = 0; // 0 to 3, of a passed attempt
        std::optional<double> bestTimeSec;
        std::optional<QDateTime> lastPlayed;

        bool operator==(const MissionRecord &) const = default;

        // `record` after one more finished attempt at `now`: every attempt counts and is the last
        // played; a pass also keeps the most stars (clamped to 0–3) and the shortest finite time.
        static MissionRecord afterAttempt(MissionRecord record, const MissionStatus &status, const QDateTime &now);
    };

    // The eight counters of a shift.
    struct Counts
    {
        qint64 handoffsOnTime = 0;
        qint64 lateHandoffs = 0;
        qint64 landingsWorked = 0;
        qint64 takeoffsWorked = 0;
        qint64 staBonuses = 0;
        qint64 separationLosses = 0;
        qint64 msawAlerts = 0;
        qint64 goArounds = 0;
        bool operator==(const Counts &) const = default;
    };

    // One recorded shift.
    struct Shift
    {
        QUuid id;
        QDateTime ended;
        QString positionLabel;
        double durationSec = 0;
        qint64 points = 0;
        Counts counts;
        std::optional<QString> missionId;
        std::optional<QString> breakdown; // the engine's breakdown as compact JSON
        std::optional<bool> sent;         // true once the upload accepted it; absent on a new shift
        bool operator==(const Shift &) const = default;
    };

    using QObject::QObject;

    // The installed profile, or the in-memory one.
    static Profile &shared();
    // Makes `profile` the shared one (not owned; it must outlive its use).
    static void install(Profile *profile);

    // One finished shift from the engine's score breakdown.
    virtual void recordShift(const QString &breakdownJson, const std::optional<QString> &missionId, double seconds)
    {
        Q_UNUSED(breakdownJson);
        Q_UNUSED(missionId);
        Q_UNUSED(seconds);
    }

    // Recent shifts, newest first.
    virtual QList<Shift> recentShifts() const { return m_recent; }
    // The recent shifts the upload has not had accepted yet, oldest first.
    virtual QList<Shift> unsentShifts() const;
    // Marks the shifts with these ids as accepted by the upload; an empty set changes nothing.
    virtual void markSent(const QSet<QUuid> &ids);

    // The record of a mission, or the empty one when it was never finished.
    virtual MissionRecord missionRecord(const QString &missionId) const;
    // Counts a finished attempt (a status that is not finished changes nothing) and says so
    // through `changed`.
    virtual void recordMission(const MissionStatus &status);

signals:
    // Anything a view reads of the profile changed.
    void changed();

protected:
    // In-memory keeping for this base; the stored profile overrides the shift operations.
    void setRecentShifts(const QList<Shift> &recent)
    {
        m_recent = recent;
        emit changed();
    }

private:
    QHash<QString, MissionRecord> m_missionRecords;
    QList<Shift> m_recent;
};
