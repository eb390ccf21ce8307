#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>

// The engine's word on the mission being flown: the text of each "mission" notice. Decoded
// strictly; one bad goal or log line fails the whole status.
struct MissionStatus
{
    enum class State { briefing, running, passed, failed };

    struct GoalProgress
    {
        QString kind;
        qint64 count = 0;
        QString label;
        qint64 done = 0;
        bool operator==(const GoalProgress &) const = default;
    };
    struct LogEntry
    {
        double atSec = 0;
        QString kind;
        QString text;
        QStringList callsigns;
        bool operator==(const LogEntry &) const = default;
    };

    QString missionId;
    State state = State::briefing;
    qint64 stepIndex = 0;
    double elapsedSec = 0;
    double timeLimitSec = 0;
    QList<GoalProgress> goals;
    QMap<QString, qint64> mistakes;
    qint64 hintsUsed = 0;
    qint64 stars = 0;
    QString reason;
    QList<LogEntry> log;

    // Equal statuses draw the same, so nothing need redraw.
    bool operator==(const MissionStatus &) const = default;

    bool isFinished() const { return state == State::passed || state == State::failed; }

    static std::expected<MissionStatus, QString> decode(const QByteArray &json);
    // "briefing", "running", "passed", "failed".
    static QString stateName(State state);
};

// Seconds as "m:ss", cut toward zero; negative and non-finite values give "0:00" and huge ones
// stop at the largest whole second that fits.
QString minutesSecondsText(double seconds);
