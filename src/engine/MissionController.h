#pragma once

#include "protocol/MissionCatalog.h"
#include "protocol/MissionStatus.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class CoreRuntime;
class Profile;

// The program's whole state of the training missions: the catalogue, the mission being flown
// and the engine's last word on it. The engine runs the mission; everything sent goes through
// the `send` hook. Main thread only, no timers: every change comes from an operation or a notice.
class MissionController : public QObject
{
    Q_OBJECT
public:
    // What the screens show, from `activeId`, `starting` and `status`.
    enum class State { idle, settingUp, briefing, running, passed, failed };

    explicit MissionController(CoreRuntime &core, QObject *parent = nullptr);

    // Hooks the session installs at its creation (each holding the session weakly).
    std::function<void(const QString &action, const QString &missionId)> send;
    std::function<bool()> canPlay;
    std::function<void()> leaveToFreePlay;

    // Where finished attempts are recorded; the shared profile unless set.
    void useProfile(Profile *profile) { m_profile = profile; }
    Profile &profile() const;

    // Asks the core for "missions" once; `done` runs after, answered or not.
    virtual void loadCatalog(std::function<void()> done);
    // Starts a mission (again): a new attempt. Nothing while a start waits for its first status
    // or when the endpoint can't play.
    void start(const QString &missionId);
    // "begin" (the briefing's start) or "ack" (the coach card's Continue).
    void sendAction(const QString &action);
    // Asks for the current step's hint, once per step of an attempt, while running.
    void hint();
    // Leaves the active mission for free play; without one, nothing.
    void quit();
    // The player gave the mission's position back or lost it: the mission ends with the seat,
    // and its cards with it. `tellEngine` ends it in the engine too (the player's own give-back;
    // an engine that dropped the seat itself has ended it already). No release, no restart.
    void leaveWithSeat(bool tellEngine);
    // The text of a "mission" notice.
    void applyStatus(const QString &text);
    // The mission a finished shift is filed under: the quit one (cleared), else the active one.
    std::optional<QString> takeShiftMissionId();
    // A "mission_error": the mission ends where it stands, nothing sent.
    void endOnError();
    // The coach card's example: the command line takes it on every offer, the same text too.
    void offerExample(const QString &text);

    State state() const;
    // The catalogue entry of the active mission, or nothing.
    std::optional<Mission> activeMission() const;

    const std::optional<MissionCatalog> &catalog() const { return m_catalog; }
    void setCatalog(const std::optional<MissionCatalog> &catalog);
    // The load came back empty or unreadable; the lobby says so instead of waiting.
    bool catalogFailed() const { return m_catalogFailed; }
    const std::optional<QString> &activeId() const { return m_activeId; }
    void setActiveId(const std::optional<QString> &id);
    const std::optional<MissionStatus> &status() const { return m_status; }
    void setStatus(const std::optional<MissionStatus> &status);
    bool starting() const { return m_starting; }
    void setStarting(bool starting);
    const QSet<qint64> &hinted() const { return m_hinted; }
    void setHinted(const QSet<qint64> &hinted);
    bool rated() const { return m_rated; }
    void setRated(bool rated);
    const QString &example() const { return m_example; }
    qint64 exampleTick() const { return m_exampleTick; }
    qint64 attempt() const { return m_attempt; }
    qint64 recordedAttempt() const { return m_recordedAttempt; }
    const std::optional<QString> &shiftMissionId() const { return m_shiftMissionId; }

signals:
    void catalogChanged();
    void activeIdChanged();
    void statusChanged();
    void startingChanged();
    void hintedChanged();
    void ratedChanged();
    void exampleChanged();
    void exampleTickChanged();
    void attemptChanged();
    void recordedAttemptChanged();
    void shiftMissionIdChanged();

protected:
    CoreRuntime &core() const { return m_core; }

private:
    void setCatalogFailed(bool failed);
    void setExample(const QString &example);
    void setAttempt(qint64 attempt);
    void setRecordedAttempt(qint64 attempt);
    void setShiftMissionId(const std::optional<QString> &id);

    CoreRuntime &m_core;
    Profile *m_profile = nullptr;
    std::optional<MissionCatalog> m_catalog;
    bool m_catalogFailed = false;
    std::optional<QString> m_activeId;
    std::optional<MissionStatus> m_status;
    bool m_starting = false;
    QSet<qint64> m_hinted;
    bool m_rated = false;
    QString m_example;
    qint64 m_exampleTick = 0;
    qint64 m_attempt = 0;
    qint64 m_recordedAttempt = 0;
    std::optional<QString> m_shiftMissionId;
};
