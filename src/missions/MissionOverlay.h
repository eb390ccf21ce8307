#pragma once

#include "engine/MissionController.h"
#include "missions/MissionReports.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class CoachCard;
class EngineSession;
class MissionBriefing;
class MissionDebrief;
class QPushButton;

// The one view of a started mission, laid over the whole root view. Idle it is hidden and takes
// no clicks. Setting up, briefing and debrief: a card over the dimmed window, and the keys are
// the card's (Return presses its default button, nothing reaches the scope beneath). Running:
// only the coach card at the top right, so the radar keeps its mouse and keys. A card is made
// anew (faded in) only when the mission's state changes; a status in the same state updates it.
class MissionOverlay : public QWidget
{
    Q_OBJECT
public:
    using State = MissionController::State;

    static const QStringList &leaveReasons();
    static constexpr int cardMaxWidth = 620;
    static constexpr int frameMargin = 24;
    static constexpr int coachTrailing = 12;
    static constexpr int coachTop = 84;

    MissionOverlay(EngineSession &session, MissionReports reports, QWidget *parent);

    // The state the card on show was made for; idle while hidden.
    State shownState() const { return m_shown; }
    bool dimmed() const { return m_dimmed; }
    QWidget *card() const { return m_card; }
    QWidget *cardContent() const { return m_content; }
    QMessageBox *leaveDialog() const { return m_leave; }

    // The coach card's "Leave mission": asks why, in a dialog that closes if the mission stops
    // running first.
    void confirmLeave();
    // Files the reason, then leaves the mission.
    void leaveWithReason(const QString &reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void sync();
    void place();
    void makeCard(State state, const Mission &mission);
    void closeLeaveDialog();
    // Escape, or a click beside the dimmed card.
    void dismiss();
    QPushButton *defaultButton() const;

    EngineSession &m_session;
    MissionController &m_missions;
    MissionReports m_reports;
    State m_shown = State::idle;
    bool m_dimmed = false;
    QPointer<QWidget> m_card;    // the frame (or the coach card itself)
    QPointer<QWidget> m_content; // what the frame holds
    QPointer<QMessageBox> m_leave;
};
