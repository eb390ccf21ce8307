#pragma once

#include "instructions/DockInfo.h"
#include "instructions/DockModel.h"
#include "theme/PanelBackground.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class PointerHold;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The panel under the scope for the selected aircraft: the header (callsign, route, now line,
// close), the strip of assignments, and one body: the tools to build a clearance while the
// player may instruct it (next moves, SOP note, tabs with their choices, the staged moves with
// Clear and Transmit, the typed line), else its status. State and rules live in DockModel;
// this view rebuilds a row only when what it shows changed, so a snapshot never eats a click.
class Dock : public PanelBackground
{
    Q_OBJECT
public:
    using Info = DockInfo;
    using Tab = DockModel::Tab;

    static constexpr int maxWidth = 780;

    // What the rows the dock may still show would add under what it shows now: a tab's
    // choices and the staged moves (for shown staged moves, a read-back line more). The scope
    // keeps that room below, so opening a tab or staging a move grows the dock downward.
    struct Room
    {
        int staged = 0;
        int choices = 0;
        int message = 0; // the radar body's error line under its typed line
    };

    Dock(EngineSession *session, ScopeInput *input, const AircraftState &aircraft, std::function<void()> onClose,
         QWidget *parent = nullptr);
    ~Dock() override;

    DockModel &model() const { return *m_model; }
    // Leaves the screen: see DockModel::takeDown.
    void takeDown() { m_model->takeDown(); }

    // Widgets made so far for rows that were rebuilt (the strip, tabs, choices, moves, staged).
    qint64 rebuilds() const { return m_rebuilds; }

    // Places the Hold to Talk button at the start of the typed line (the dock takes it over).
    void setTalkButton(QWidget *button);
    // The talk bubble, floated over the dock's top-left corner (the dock's parent shows it).
    void setTalkBubble(QWidget *bubble);
    // The places other blocks fill: the ownership row of the status body, the hand-off control
    // after the tabs and the surface line of ground and tower seats.
    QWidget *ownershipPlace() const { return m_ownership; }
    QWidget *handOffPlace() const { return m_handOff; }
    QWidget *surfacePlace() const { return m_surface; }

    QLineEdit *lineField() const { return m_field; }

    // The form for short windows: tighter paddings, smaller pills and rows, each next move on
    // one line, the SOP note and the staged read-back folded to one line (the read-back
    // unfolds on demand), so the radar keeps a usable height and every control still shows.
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    Room roomBelow() const;
    // Which of its standing rows the dock shows (the header and strip aside): the tools, the
    // next moves, the SOP note, the ownership row, the surface line; and whether the player
    // unfolded the compact read-back. The scope places the dock afresh when these change (the
    // rows under the one that came, the fold button among them, stay put) and lets it grow
    // downward when only the rows the player opens (a tab's choices, the staged moves) come
    // and go.
    int standingRows() const;
    // The height of the dock's pill buttons (Clear, Transmit, the hand-off's) in the dock
    // that holds `inside`; the full one outside a dock.
    static int pillHeight(const QWidget *inside);

signals:
    void sizeHintChanged();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildTypedLine();
    void refreshAircraft();
    void refreshStrip();
    void refreshTabs();
    void refreshChoices();
    void refreshMoves();
    void refreshStaged();
    void refreshBody();
    void refreshPlaceholder();
    void refreshError();
    void refreshFocus();
    void placeBubble();
    void refreshFold();
    void applySizes();

    DockModel *m_model = nullptr;
    std::function<void()> m_onClose;
    qint64 m_rebuilds = 0;
    bool m_compact = false;
    bool m_readbackOpen = false; // the player unfolded the compact read-back
    QSize m_lastHint;

    QVBoxLayout *m_column = nullptr;
    QPushButton *m_close = nullptr;
    QLabel *m_callsign = nullptr;
    QLabel *m_route = nullptr;
    QLabel *m_nowAlt = nullptr;
    QLabel *m_nowSpd = nullptr;
    QLabel *m_nowHdg = nullptr;

    QScrollArea *m_stripArea = nullptr;
    QWidget *m_strip = nullptr;
    QList<DockModel::StripRow> m_stripShown;
    QList<QLabel *> m_stripValues;

    QWidget *m_surface = nullptr;
    QWidget *m_moves = nullptr;
    QBoxLayout *m_movesColumn = nullptr;
    QLabel *m_movesHeading = nullptr;
    QList<DockInfo::Move> m_movesShown;
    // The next moves' row keeps its height once shown: moves going leave their room, so the
    // rows under it stay where the player aims.
    int m_movesHeight = 0;
    QLabel *m_noMoves = nullptr;
    QList<std::pair<bool, QString>> m_moveMarks; // staged flag and colour of each card
    QWidget *m_sop = nullptr;
    QHBoxLayout *m_sopRow = nullptr;
    QLabel *m_sopText = nullptr;
    QWidget *m_tabBar = nullptr;
    QHBoxLayout *m_tabRow = nullptr;
    QList<DockModel::TabFace> m_tabsShown;
    std::optional<Tab> m_tabOpenShown;
    QWidget *m_handOff = nullptr;
    QScrollArea *m_choicesArea = nullptr;
    QList<DockModel::Choice> m_choicesShown;
    std::optional<Tab> m_choicesTab;
    // The choices drawn keep their places under the pointer: a new set for the same tab (they
    // centre on the value just staged) waits for it to leave.
    PointerHold *m_choicesHold = nullptr;
    QWidget *m_ownership = nullptr;
    QWidget *m_stagedBox = nullptr;
    QVBoxLayout *m_stagedColumn = nullptr;
    QLabel *m_readback = nullptr;
    QPushButton *m_fold = nullptr;
    QWidget *m_stagedRow = nullptr;
    QStringList m_chipsShown;
    QWidget *m_typedLine = nullptr;
    QHBoxLayout *m_lineRow = nullptr;
    QLineEdit *m_field = nullptr;
    QPointer<QWidget> m_talkButton;
    QPointer<QWidget> m_bubble;
    QLabel *m_error = nullptr;
    QString m_focusIdentity;
};
