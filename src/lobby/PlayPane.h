#pragma once

#include "lobby/BriefingView.h"
#include "lobby/LobbyModel.h"
#include "lobby/SeatChooser.h"
#include "protocol/OpenPosition.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class BriefingView;
class EngineSession;
class FacilityLine;
class LobbyModel;
class LobbyToolbar;
class PointerHold;
class PositionLine;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SeatTab;
class WaitingPanel;

// The lobby's Play section: seat tabs, the facility filter, the open positions and the
// briefing of the selected one, with the toolbar and the search field above them.
class PlayPane : public QWidget
{
    Q_OBJECT
public:
    // Width classes, measured on the pane itself.
    static constexpr int facilityColumnWidth = 940;
    static constexpr int briefingColumnWidth = 700;
    static constexpr int wideBriefingWidth = 1180;

    PlayPane(EngineSession &session, LobbyModel &model, std::function<void(const OpenPosition &)> onBrief,
             QWidget *parent = nullptr);
    ~PlayPane() override;

    const SeatChooser &chooser() const { return m_chooser; }

    // The title and subtitle of the window while the chooser is shown.
    static QString windowTitle() { return QStringLiteral("Choose your seat"); }
    QString windowSubtitle() const;
    // The list column's header texts.
    QString headerTitle() const;
    QString headerSubtitle() const;
    // The line shown when no block is listed.
    QString emptyText() const;

    bool showsBriefingColumn() const { return width() >= briefingColumnWidth; }
    bool showsFacilityColumn() const;

    void choose(const OpenPosition &position);
    void relieveSelected(bool take);

    LobbyToolbar *toolbar() const { return m_toolbar; }
    // The engine's passing message (a refused claim, a map that didn't load) as the help line shows it.
    QString messageText() const;
    QLineEdit *searchField() const { return m_search; }
    BriefingView *briefing() const { return m_briefing; }
    const std::array<SeatTab *, 4> &tabs() const { return m_tabs; }
    QList<PositionLine *> rows() const { return m_rows; }
    // The rows hold their order while the pointer is over the list or a press is under way;
    // a new order from the engine waits until it leaves or rests (the player's own changes
    // of kind, facility or search apply at once).
    bool orderHeld() const;
    WaitingPanel *waitingPanel() const { return m_waiting; }
    bool showsWaitingPanel() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void installHook();
    void selectionInputsChanged();
    void positionsChanged();
    void refresh();
    void refreshTabs();
    void refreshFacilities();
    void refreshList();
    // Applies a held order now (the player walks the list with the keys).
    void showHeldOrder();
    void refreshBriefing();
    void refreshWidths();
    void searchReturn();
    void placeToolbar(bool ownRow);

    EngineSession &m_session;
    LobbyModel &m_model;
    QPointer<LobbyModel> m_modelAlive;
    SeatChooser m_chooser;
    std::function<void(const OpenPosition &)> m_onBrief;
    bool m_hadPositions = false;
    bool m_onScreen = false;
    bool m_hookWide = false;

    QGridLayout *m_top = nullptr;
    QWidget *m_titles = nullptr;
    bool m_toolbarOwnRow = false;
    QLabel *m_subtitle = nullptr;
    QLabel *m_message = nullptr;
    LobbyToolbar *m_toolbar = nullptr;
    QLineEdit *m_search = nullptr;
    std::array<SeatTab *, 4> m_tabs{};
    QStackedWidget *m_body = nullptr;
    WaitingPanel *m_waiting = nullptr;
    QWidget *m_columns = nullptr;
    QWidget *m_facilityColumn = nullptr;
    QVBoxLayout *m_facilityRows = nullptr;
    QList<FacilityLine *> m_facilityLines;
    QLabel *m_headerTitle = nullptr;
    QLabel *m_headerSubtitle = nullptr;
    QComboBox *m_facilityMenu = nullptr;
    QScrollArea *m_listScroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listRows = nullptr;
    QList<PositionLine *> m_rows;
    QStringList m_listShape; // captions and row ids the list was last built from
    PointerHold *m_listHold = nullptr;
    // The list's shape waiting for the pointer.
    QStringList m_heldShape;
    bool m_playerAsked = false; // the coming refresh follows the player's own change
    bool m_keyed = false; // the player's keys are moving the selection
    QWidget *m_briefingColumn = nullptr;
    QVBoxLayout *m_briefingSlot = nullptr;
    QPointer<BriefingView> m_briefing;
    QWidget *m_placeholder = nullptr;
};
