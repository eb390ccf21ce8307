#pragma once

#include "protocol/MissionStatus.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// The player's career. The career subsystem installs the real one at start-up; until then
// the shared instance keeps the mission records of this run in memory and records no shift.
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

    // The record of a mission, or the empty one when it was never finished.
    virtual MissionRecord missionRecord(const QString &missionId) const;
    // Counts a finished attempt (a status that is not finished changes nothing) and says so
    // through `changed`.
    virtual void recordMission(const MissionStatus &status);

signals:
    // Anything a view reads of the profile changed.
    void changed();

private:
    QHash<QString, MissionRecord> m_missionRecords;
};
