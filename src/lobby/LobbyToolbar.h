#pragma once

#include "protocol/CustomSchedule.h"
#include "protocol/TrafficLevels.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class EngineSession;
class LobbyModel;
class QMenu;
class QToolButton;
class QCheckBox;

// The lobby's toolbar while the seat chooser is shown: the engine, a fresh day at a time of
// day, the simulation speed, the traffic level or custom schedule, and VFR traffic. Keeps no
// state; every label is read from the session, the lobby model, the app settings and the
// schedule library, and redrawn when they change.
class LobbyToolbar : public QWidget
{
    Q_OBJECT
public:
    struct StartTime
    {
        qint64 minute;
        QString shortLabel;
        QString longLabel;
    };
    static const QList<StartTime> &startTimes();
    static const QList<double> &speeds();
    static constexpr qint64 prewarmMinutes = 15;

    // "Start " and the short label of the minute ("Live" for one in no row).
    static QString startLabel(qint64 minute);
    // The speed truncated to a whole number and "×"; "—×" for one that is no number.
    static QString speedLabel(double speed);
    // The level's label in the session's list, else the id capitalised word by word.
    static QString levelName(const TrafficLevels &levels, const QString &levelId);
    // "Traffic: " + name, and " · " + airport + " custom" with an active schedule.
    static QString trafficLabel(const TrafficLevels &levels, const QString &levelId,
                                const std::optional<CustomSchedule> &active);

    LobbyToolbar(EngineSession &session, LobbyModel &model, QWidget *parent = nullptr);

    // The toolbar's actions, as its menus call them.
    void chooseEngineThisComputer();
    void chooseStart(qint64 minute);
    void chooseSpeed(double speed);
    void chooseLevel(const QString &levelId);
    void applySchedule(const std::optional<QString> &scheduleId);
    void buildSchedule();
    void setVfr(bool on);

    // The buttons, for tests and screenshots.
    QToolButton *engineButton() const { return m_engine; }
    QToolButton *startButton() const { return m_start; }
    QToolButton *speedButton() const { return m_speed; }
    QToolButton *trafficButton() const { return m_traffic; }
    QCheckBox *vfrSwitch() const { return m_vfr; }

private:
    void refresh();
    void fillStartMenu();
    void fillSpeedMenu();
    void fillTrafficMenu();

    EngineSession &m_session;
    LobbyModel &m_model;
    QToolButton *m_engine = nullptr;
    QToolButton *m_start = nullptr;
    QToolButton *m_speed = nullptr;
    QToolButton *m_traffic = nullptr;
    QCheckBox *m_vfr = nullptr;
};
