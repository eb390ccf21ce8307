#pragma once

#include "protocol/Mission.h"
#include "protocol/MissionStatus.h"
#include "theme/PanelBackground.h"

#include <QList>

#include <functional>

class MChips;
class MKicker;
class MissionController;
class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The card that teaches a running mission, floating over the radar: time left, the current step
// with its example and hint, "Continue" for steps that only want a nod, the goals and the
// mistakes so far. It draws the status it is given and sends the player's few actions through
// the controller. A status for the same card updates it in place, so its folding and a click in
// progress survive the engine's next word. Its buttons take no keyboard focus: the radar keeps
// the keys.
class CoachCard : public PanelBackground
{
    Q_OBJECT
public:
    static constexpr int cardWidth = 360;

    // `expanded`: the player's setting for a new card, read once here.
    CoachCard(MissionController &missions, bool expanded, std::function<void()> onLeave, QWidget *parent = nullptr);

    void showStatus(const Mission &mission, const MissionStatus &status);

    bool collapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    // Read back by the overlay and the tests.
    const Mission &mission() const { return m_mission; }
    const MissionStatus &status() const { return m_status; }

private:
    struct GoalRow
    {
        QWidget *box = nullptr;
        QLabel *label = nullptr;
        QLabel *progress = nullptr;
        QProgressBar *bar = nullptr;
    };

    void refresh();
    void refreshGoals();
    GoalRow makeGoalRow();

    MissionController &m_missions;
    std::function<void()> m_onLeave;
    Mission m_mission;
    MissionStatus m_status;
    bool m_collapsed = false;

    MKicker *m_kicker = nullptr;
    QLabel *m_time = nullptr;
    QAbstractButton *m_chevron = nullptr;
    QWidget *m_stepBox = nullptr;
    QLabel *m_finishing = nullptr;
    QWidget *m_stepBlock = nullptr;
    QLabel *m_stepCounter = nullptr;
    QLabel *m_stepTitle = nullptr;
    QLabel *m_stepText = nullptr;
    QWidget *m_tryRow = nullptr;
    QPushButton *m_example = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_showHint = nullptr;
    QPushButton *m_continue = nullptr;
    QWidget *m_actionRow = nullptr;
    QWidget *m_goalsBox = nullptr;
    QVBoxLayout *m_goals = nullptr;
    QList<GoalRow> m_goalRows;
    MChips *m_mistakes = nullptr;
    QPushButton *m_leave = nullptr;
};
