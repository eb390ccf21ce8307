/*
 * Builds the seat-choosing pane and keeps its widgets in step with the session and the lobby
 * model. Tabs, facility lines, search, keys and rows act on the model or the chooser, and the
 * change signals come back to refresh(), which rewrites the visible parts from current state. A
 * change of selection alone takes a shorter path that moves the row marks and the briefing. A new
 * list order can be held back while the pointer rests on the rows. While on screen, the pane also
 * supplies the model's start-relief action and filters the application's key events; both end when
 * it hides.
 */
#include "lobby/PlayPane.h"

#include "theme/Eyebrow.h"
#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/Account.h"
#include "engine/EngineSession.h"
#include "lobby/BriefingView.h"
#include "theme/ElidedLabel.h"
#include "lobby/LobbyModel.h"
#include "lobby/LobbyStyle.h"
#include "lobby/LobbyToolbar.h"
#include "lobby/SeatRows.h"
#include "lobby/WaitingPanel.h"
#include "theme/PointerHold.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A widget that paints a rounded card behind its children.
class Placeholder : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        LobbyStyle::roundedRect(painter, QRectF(rect()), 14, LobbyStyle::withAlpha(Theme::card, 0.5), Theme::line);
    }
};

// Laid over the inline briefing: paints the page background outside a rounded card and the
// card's outline, so the briefing reads as clipped to smooth rounded corners (a widget mask
// would leave them jagged). Lets every click through.
class BriefingCorners : public QWidget
{
public:
    explicit BriefingCorners(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a system background the overlay leaves the briefing visible inside the card's
        // outline.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The full rectangle minus the rounded card leaves just the four corner pieces, so the
        // fill does not touch the briefing itself.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(outside.subtracted(card), Theme::background);
        LobbyStyle::roundedRect(painter, QRectF(rect()), 14, {}, ScopeTheme::lineStrong);
    }
};

// The briefing inline, with its rounded corners on top.
class BriefingFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Creates the overlay on the first resize and fits it to the frame from then on. The frame may
    // already be visible by then, and a child added to a visible parent stays hidden until show().
    // raise() keeps the overlay above the briefing, its sibling.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (!m_corners)
            m_corners = new BriefingCorners(this);
        m_corners->setGeometry(rect());
        m_corners->raise();
        m_corners->show();
    }

private:
    BriefingCorners *m_corners = nullptr;
};

// A one-line label that ends in "…" when the pane is too narrow for it.
ElidedLabel *elided(const QFont &font, const QColor &color)
{
    auto *label = new ElidedLabel;
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

QWidget *keyHint(const QString &key, const QString &meaning)
{
    auto *hint = new QWidget;
    auto *row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel *k = Theme::label(key, Theme::systemMono(12), Theme::textDim);
    LobbyStyle::oneLine(k);
    QLabel *m = Theme::label(meaning, Theme::systemFont(12), Theme::textMuted);
    LobbyStyle::oneLine(m);
    row->addWidget(k);
    row->addWidget(m);
    return hint;
}

} // namespace

// Builds the pane from top to bottom, connects the session and the model after the widgets their
// handlers use exist, and ends with one refresh(). The model is held by reference, so m_modelAlive
// is tested before the cleanup in hideEvent() and the destructor touches it.
PlayPane::PlayPane(EngineSession &session, LobbyModel &model, std::function<void(const OpenPosition &)> onBrief,
                   QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_model(model)
    , m_modelAlive(&model)
    , m_chooser(session, model)
    , m_onBrief(std::move(onBrief))
{
    setObjectName(QStringLiteral("playPane"));
    setFocusPolicy(Qt::StrongFocus);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The columns come and go with the width, so their sizes must not hold the pane wide.
    page->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(560, 420);

    // Window chrome: title, subtitle, the toolbar and the search field.
    auto *top = new QWidget;
    m_top = new QGridLayout(top);
    m_top->setContentsMargins(20, 12, 20, 4);
    m_top->setHorizontalSpacing(12);
    m_top->setVerticalSpacing(8);
    m_titles = new QWidget(top);
    auto *titles = new QVBoxLayout(m_titles);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    QLabel *title = Theme::label(windowTitle(), Theme::systemFont(17, QFont::DemiBold), Theme::text);
    LobbyStyle::oneLine(title);
    m_subtitle = elided(Theme::systemFont(12), Theme::textMuted);
    m_subtitle->setObjectName(QStringLiteral("windowSubtitle"));
    titles->addWidget(title);
    titles->addWidget(m_subtitle);
    m_toolbar = new LobbyToolbar(m_session, m_model, top);
    m_search = new QLineEdit(top);
    m_search->setObjectName(QStringLiteral("lobbySearch"));
    m_search->setPlaceholderText(QStringLiteral("Find a position or airport"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(220);
    m_search->setFont(Theme::systemFont(13));
    m_search->setStyleSheet(LobbyStyle::searchSheet());
    // textEdited reports typing but not setText(), so refresh() can write the model's query into
    // the field without sending it back to the model.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setQuery(text); });
    connect(m_search, &QLineEdit::returnPressed, this, &PlayPane::searchReturn);
    // This first call puts the three widgets into the grid and sets m_toolbarOwnRow, which
    // refreshWidths() compares against later.
    placeToolbar(false);
    page->addWidget(top);
    auto *find = new QShortcut(QKeySequence::Find, this);
    // The shortcut works while the pane or one of its children has the focus, not from elsewhere
    // in the window.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });

    // Seat tabs.
    auto *tabs = new QWidget;
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(20, 14, 20, 14);
    tabRow->setSpacing(12);
    // A tab's place in allSeatKinds is also its index in m_tabs and, plus one, the key shown on it
    // in refreshTabs(). Clicking a tab hands the focus back to the pane, so the keyboard goes on
    // working there.
    for (size_t i = 0; i < allSeatKinds.size(); ++i) {
        auto *tab = new SeatTab(tabs);
        const SeatKind kind = allSeatKinds[i];
        connect(tab, &SeatTab::clicked, this, [this, kind] {
            m_model.setKind(kind);
            setFocus(Qt::MouseFocusReason);
        });
        m_tabs[i] = tab;
        tabRow->addWidget(tab);
    }
    page->addWidget(tabs);
    page->addWidget(LobbyStyle::rule(Theme::line));

    // The body: waiting panel or the columns.
    m_body = new QStackedWidget;
    m_waiting = new WaitingPanel(m_session);
    m_body->addWidget(m_waiting);
    m_columns = new QWidget;
    auto *columns = new QHBoxLayout(m_columns);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    m_facilityColumn = new QWidget;
    m_facilityColumn->setFixedWidth(196);
    auto *facilityBox = new QVBoxLayout(m_facilityColumn);
    facilityBox->setContentsMargins(10, 14, 10, 0);
    facilityBox->setSpacing(2);
    auto *facilityCaption = new Eyebrow(QStringLiteral("Facility"), Theme::textMuted);
    facilityCaption->setContentsMargins(10, 0, 10, 8);
    facilityBox->addWidget(facilityCaption);
    m_facilityRows = new QVBoxLayout;
    m_facilityRows->setSpacing(2);
    facilityBox->addLayout(m_facilityRows);
    facilityBox->addStretch(1);
    auto *facilityWrap = new QWidget;
    auto *facilityWrapRow = new QHBoxLayout(facilityWrap);
    facilityWrapRow->setContentsMargins(0, 0, 0, 0);
    facilityWrapRow->setSpacing(0);
    facilityWrapRow->addWidget(m_facilityColumn);
    facilityWrapRow->addWidget(LobbyStyle::rule(Theme::line, Qt::Vertical));
    // From here on the member names the wrapper, so hiding the column in refreshWidths() hides the
    // vertical rule with it. The fixed width of 196 stays on the inner widget.
    m_facilityColumn = facilityWrap;
    columns->addWidget(facilityWrap);

    auto *listColumn = new QWidget;
    listColumn->setMinimumWidth(300);
    auto *listBox = new QVBoxLayout(listColumn);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 14, 22, 6);
    header->setSpacing(10);
    // Both end in "…" rather than push the columns wider (a long search text) or be cut.
    m_headerTitle = elided(Theme::systemFont(18, QFont::DemiBold), Theme::text);
    m_headerTitle->setObjectName(QStringLiteral("headerTitle"));
    m_headerSubtitle = elided(Theme::systemFont(13), Theme::textMuted);
    m_headerSubtitle->setObjectName(QStringLiteral("headerSubtitle"));
    // An ignored width hint lets the subtitle take whatever room is left beside the title, however
    // long its text is.
    m_headerSubtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_facilityMenu = new QComboBox;
    m_facilityMenu->setObjectName(QStringLiteral("facilityMenu"));
    m_facilityMenu->setAccessibleName(QStringLiteral("Facility"));
    m_facilityMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is sent for a choice by the player, not for setCurrentIndex(), so
    // refreshFacilities() can move the index without changing the model.
    connect(m_facilityMenu, &QComboBox::activated, this, [this](int index) {
        m_model.setFacility(m_facilityMenu->itemData(index).toString());
        setFocus(Qt::OtherFocusReason);
    });
    header->addWidget(m_headerTitle, 0, Qt::AlignBaseline);
    header->addWidget(m_headerSubtitle, 1, Qt::AlignBaseline);
    header->addWidget(m_facilityMenu);
    listBox->addLayout(header);
    m_listScroll = new QScrollArea;
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listScroll->setFocusPolicy(Qt::NoFocus);
    m_listScroll->verticalScrollBar()->setStyleSheet(LobbyStyle::scrollBarSheet());
    m_list = new QWidget;
    Theme::fill(m_list, Theme::background);
    m_listRows = new QVBoxLayout(m_list);
    m_listRows->setContentsMargins(10, 0, 10, 16);
    m_listRows->setSpacing(2);
    m_listScroll->setWidget(m_list);
    listBox->addWidget(m_listScroll, 1);
    // m_playerAsked is set before the refresh so that refreshList() shows the new order instead of
    // holding it back once more.
    m_listHold = new PointerHold(m_listScroll, [this] {
        m_playerAsked = true;
        refreshList();
    });
    m_listHold->watch(m_listScroll->viewport());
    m_listHold->watch(m_list);
    // The "row:" prefix must match the one refreshList() writes into the shape; otherwise no id
    // would be found in m_heldShape.
    m_listHold->keepRowsIn(m_listScroll, [this](const QString &id) { return m_heldShape.contains(QStringLiteral("row:") + id); });
    columns->addWidget(listColumn, 1);

    m_briefingColumn = new QWidget;
    auto *briefingBox = new QVBoxLayout(m_briefingColumn);
    briefingBox->setContentsMargins(0, 14, 14, 14);
    briefingBox->setSpacing(0);
    // The placeholder and the briefing's frame share this layout, and refreshBriefing() shows one
    // or the other.
    m_briefingSlot = briefingBox;
    m_placeholder = new Placeholder;
    auto *placeholderColumn = new QVBoxLayout(m_placeholder);
    placeholderColumn->setSpacing(10);
    placeholderColumn->addStretch(1);
    auto *headphones = new QLabel;
    headphones->setObjectName(QStringLiteral("placeholderSymbol"));
    headphones->setPixmap(Icons::pixmap(QStringLiteral("headphones"), Theme::textMuted, 28, 2.0));
    headphones->setAlignment(Qt::AlignCenter);
    placeholderColumn->addWidget(headphones);
    QLabel *choose = Theme::label(QStringLiteral("Choose a position to read its briefing."), Theme::systemFont(14),
                                  Theme::textMuted);
    choose->setAlignment(Qt::AlignCenter);
    placeholderColumn->addWidget(choose);
    placeholderColumn->addStretch(1);
    briefingBox->addWidget(m_placeholder);
    columns->addWidget(m_briefingColumn);

    m_body->addWidget(m_columns);
    page->addWidget(m_body, 1);

    // The help line.
    page->addWidget(LobbyStyle::rule(Theme::line));
    auto *help = new QWidget;
    help->setFixedHeight(32);
    auto *helpRow = new QHBoxLayout(help);
    helpRow->setContentsMargins(22, 0, 22, 0);
    helpRow->setSpacing(22);
    helpRow->addWidget(keyHint(QStringLiteral("↑ ↓"), QStringLiteral("position")));
    helpRow->addWidget(keyHint(QStringLiteral("1–4"), QStringLiteral("kind of seat")));
    helpRow->addWidget(keyHint(QStringLiteral("⏎"), QStringLiteral("start the relief")));
    helpRow->addWidget(keyHint(QStringLiteral("Ctrl+F"), QStringLiteral("find a position or airport")));
    helpRow->addStretch(1);
    // A claim the engine refuses answers here: the lobby has no scope to show it.
    auto *message = new ElidedLabel(help);
    message->setObjectName(QStringLiteral("lobbyMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setFont(Theme::systemFont(12));
    message->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    message->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(ScopeTheme::warning)));
    message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_message = message;
    helpRow->addWidget(message, 1);
    page->addWidget(help);
    const auto showMessage = [this] {
        const QString text = m_session.lastMessage().value_or(QString());
        m_message->setText(text);
        m_message->setToolTip(text);
    };
    connect(&m_session, &EngineSession::lastMessageChanged, this, showMessage);
    // Called once by hand, because a message set before the connection was made sends no signal
    // here.
    showMessage();

    connect(&m_session, &EngineSession::positionsChanged, this, &PlayPane::positionsChanged);
    connect(&m_session, &EngineSession::catalogChanged, this, &PlayPane::refresh);
    connect(&m_session, &EngineSession::endpointChanged, this, &PlayPane::refresh);
    // Kind, facility and query decide which positions are offered, so these three go through
    // selectionInputsChanged(), which checks the selection before redrawing.
    connect(&m_model, &LobbyModel::kindChanged, this, &PlayPane::selectionInputsChanged);
    connect(&m_model, &LobbyModel::facilityChanged, this, &PlayPane::selectionInputsChanged);
    connect(&m_model, &LobbyModel::queryChanged, this, &PlayPane::selectionInputsChanged);
    connect(&m_model, &LobbyModel::selectedIdChanged, this, [this] {
        // Only the marks move; the rows stay (one of them may be the sender).
        const std::optional<QString> selected = m_model.selectedId();
        // With nothing selected the empty optional equals no id, so this same comparison clears
        // the mark on every row.
        for (PositionLine *row : std::as_const(m_rows))
            row->setSelected(selected == row->position().id && !SeatChooser::workedByHuman(row->position()));
        refreshBriefing();
        // The least scrolling that shows the selected row; not under the player's pointer,
        // unless the player's own keys moved the selection.
        if (m_listHold->holding() && !m_keyed)
            return;
        for (PositionLine *row : std::as_const(m_rows)) {
            if (row->isSelected())
                m_listScroll->ensureWidgetVisible(row, 0, 4);
        }
    });
    // Recorded before any update arrives, so positionsChanged() reacts to a later change between
    // no positions and some, not to those already here.
    m_hadPositions = !m_session.positions().isEmpty();
    refresh();
}

// Gives up the start action if the pane is destroyed while shown. This can't be left to
// hideEvent(): once the base class destructor runs, overrides of this class are no longer called.
// The event filter needs no such step, since Qt drops a destroyed filter object by itself.
PlayPane::~PlayPane()
{
    // The model may go first when its owner is torn down.
    if (m_onScreen && m_modelAlive)
        m_model.setStartRelief({});
}

// Until a catalog arrives the fixed texts stand in, giving "ZLA · Southern California and Las
// Vegas".
QString PlayPane::windowSubtitle() const
{
    const std::optional<Catalog> &catalog = m_session.catalog();
    const QString id = catalog ? catalog->center.id : QStringLiteral("ZLA");
    const QString covers = catalog ? catalog->center.covers : QStringLiteral("Southern California and Las Vegas");
    return id + QStringLiteral(" · ") + covers;
}

// A search takes the place of the seat kind in both header lines. With the query "tower" and 3
// selectable positions they read "Matching “tower”" and "3 open", whatever kind the model holds.
QString PlayPane::headerTitle() const
{
    const QString query = m_model.query();
    if (!query.isEmpty())
        return QStringLiteral("Matching “") + query + QStringLiteral("”");
    return seatKindLabel(m_model.kind());
}

QString PlayPane::headerSubtitle() const
{
    if (!m_model.query().isEmpty())
        return QString::number(m_chooser.selectablePositions().size()) + QStringLiteral(" open");
    return SeatChooser::kindBlurb(m_model.kind());
}

QString PlayPane::emptyText() const
{
    const QString query = m_model.query();
    if (!query.isEmpty())
        return QStringLiteral("Nothing open matches “") + query + QStringLiteral("”.");
    return QStringLiteral("No ") + seatKindLabel(m_model.kind()).toLower() + QStringLiteral(" positions are open right now.");
}

// A search hides the column even in a wide pane. refreshWidths() hides the facility menu then too,
// so no facility can be picked here until the query is empty.
bool PlayPane::showsFacilityColumn() const
{
    return width() >= facilityColumnWidth && m_model.query().isEmpty();
}

bool PlayPane::showsWaitingPanel() const
{
    return m_body->currentWidget() == m_waiting;
}

QString PlayPane::messageText() const
{
    return m_message->text();
}

// Looks the position up again by id, because the row's copy dates from its last fill and the seat
// may since have gone or been taken. The pane takes the focus in either case, so the keys work
// after a click. Without the briefing column, choosing a row also calls m_onBrief, as the pane has
// nowhere to show the briefing itself.
void PlayPane::choose(const OpenPosition &given)
{
    // A row another player works can't be chosen: the click leaves nothing selected, so the
    // row selected before it is not what Return starts.
    const std::optional<OpenPosition> now = m_chooser.current(given.id);
    if (!now || SeatChooser::workedByHuman(*now)) {
        m_model.setSelectedId(std::nullopt);
        setFocus(Qt::MouseFocusReason);
        return;
    }
    const OpenPosition &position = *now;
    m_model.setSelectedId(position.id);
    setFocus(Qt::MouseFocusReason);
    if (!showsBriefingColumn() && m_onBrief)
        m_onBrief(position);
}

// Acts on the selection as the chooser reports it at the moment of the call, and does nothing
// without one. With take set it claims the seat; otherwise it passes the position to m_onBrief.
void PlayPane::relieveSelected(bool take)
{
    const std::optional<OpenPosition> position = m_chooser.shownSelection();
    if (!position)
        return;
    if (take)
        m_chooser.takePosition(*position);
    else if (m_onBrief)
        m_onBrief(*position);
}

// Gives the model an action with the wide or narrow behaviour fixed into it: claim at once when
// the briefing column is there to read, else open the briefing first. Because the choice is not
// made again when the action runs, resizeEvent() must install a new one when the column comes or
// goes. The QPointer turns a call after the pane's end into a no-op.
void PlayPane::installHook()
{
    m_hookWide = showsBriefingColumn();
    const bool take = m_hookWide;
    QPointer<PlayPane> self(this);
    m_model.setStartRelief([self, take] {
        if (self)
            self->relieveSelected(take);
    });
}

void PlayPane::keyPressEvent(QKeyEvent *event)
{
    // A key held down acts once. Its repeats are ignored here, which lets Qt offer them to the
    // parent widget.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    showHeldOrder();
    // The selection handler runs inside handleKey() and reads m_keyed to scroll to the new row
    // even under a resting pointer. The rollback restores the old value on return.
    const QScopedValueRollback keyed(m_keyed, true);
    const bool handled = m_chooser.handleKey(event->key(), event->modifiers(), event->text(), [this] {
        // The action is empty when none is installed, and calling an empty std::function would
        // throw.
        if (m_model.startRelief())
            m_model.startRelief()();
    });
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// Sees key presses for the whole application while the pane is shown, and passes on all but plain
// arrow steps meant for the list. Presses sent to the pane itself are left to keyPressEvent(), so
// that one press does not move the selection twice. The isWidgetType() test must come before the
// cast to QWidget, as other objects receive events as well.
bool PlayPane::eventFilter(QObject *watched, QEvent *event)
{
    // ↑ and ↓ walk the positions wherever in the window the player clicked last (the briefing,
    // the sidebar), not only while the pane itself holds the focus. Text editors keep them.
    if (event->type() != QEvent::KeyPress || watched == this || !watched->isWidgetType() || !isVisible())
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    auto *target = static_cast<QWidget *>(watched);
    // Comparing windows leaves dialogs and popups their arrows, among them the open list of the
    // facility menu. The search field is a QLineEdit and not excepted, so arrows pressed there go
    // to the chooser too.
    if ((key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) || target->window() != window()
        || qobject_cast<QMenuBar *>(target) || qobject_cast<QTextEdit *>(target) || qobject_cast<QPlainTextEdit *>(target))
        return QWidget::eventFilter(watched, event);
    // Returning true swallows the repeat, so a held arrow neither walks on nor scrolls the focused
    // widget.
    if (key->isAutoRepeat())
        return true;
    showHeldOrder();
    const QScopedValueRollback keyed(m_keyed, true);
    // Only the two arrows get this far, so no start action is passed. If the chooser does not
    // handle the key, false lets the press go on to its receiver.
    return m_chooser.handleKey(key->key(), key->modifiers(), key->text(), {});
}

void PlayPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = showsBriefingColumn();
    refreshWidths();
    // The installed action depends on whether the briefing column shows, so it is replaced just
    // when that changes. Off screen there is nothing to replace; showEvent() installs it.
    if (m_onScreen && wide != m_hookWide)
        installHook();
}

// Takes up the event filter and the start action that hideEvent() gives up. The selection is
// placed before refresh(), so the list and the briefing are drawn from it.
void PlayPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_onScreen = true;
    qApp->installEventFilter(this);
    setFocus(Qt::OtherFocusReason);
    installHook();
    m_chooser.placeAtFeatured();
    refresh();
}

void PlayPane::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    // Without a show before it, a hide leaves the model's action alone, since this pane did not
    // install it.
    if (m_onScreen && m_modelAlive)
        m_model.setStartRelief({});
    m_onScreen = false;
}

bool PlayPane::orderHeld() const
{
    return m_listHold->pending();
}

void PlayPane::showHeldOrder()
{
    // The keys walk the rows in their newest order, so the list shows that order first.
    if (!m_listHold->pending())
        return;
    // Marks the refresh as asked for, so the list is rebuilt although the pointer may still rest
    // on it.
    m_playerAsked = true;
    refreshList();
}

void PlayPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background);
}

// Runs after the kind, facility or query changed. The selection is made valid first, so the redraw
// does not show one that no longer fits. m_playerAsked then gets the list rebuilt at once: if key
// 2 changes the kind while the pointer rests on the list, the rows of the old kind must not be
// held there.
void PlayPane::selectionInputsChanged()
{
    m_chooser.keepSelectionValid();
    m_playerAsked = true;
    refresh();
}

// Places the selection at the featured position only when the session goes from no positions to
// some or back. Going from 0 to 40 does so; going from 40 to 39 just refreshes, which leaves the
// player's choice in place.
void PlayPane::positionsChanged()
{
    const bool has = !m_session.positions().isEmpty();
    if (has != m_hadPositions) {
        m_hadPositions = has;
        m_chooser.placeAtFeatured();
    }
    refresh();
}

// Selects the first match, or leaves the selection as it was when nothing matches. The focus
// leaves the search field either way, so that the pane receives the next keys.
void PlayPane::searchReturn()
{
    const QList<OpenPosition> list = m_chooser.selectablePositions();
    if (!list.isEmpty())
        m_model.setSelectedId(list.first().id);
    setFocus(Qt::OtherFocusReason);
}

void PlayPane::refresh()
{
    m_subtitle->setText(windowSubtitle());
    // setText() moves the cursor to the end, so equal text is left alone. Without the test, typing
    // in the middle of a query would throw the cursor to the end at each letter.
    if (m_search->text() != m_model.query())
        m_search->setText(m_model.query());
    // The columns need both the catalog and at least one position; until then the waiting panel
    // shows. The parts below are refreshed in either case, so they are up to date when the body
    // switches over.
    const bool ready = m_session.catalog().has_value() && !m_session.positions().isEmpty();
    m_body->setCurrentWidget(ready ? m_columns : static_cast<QWidget *>(m_waiting));
    refreshTabs();
    refreshFacilities();
    refreshList();
    refreshBriefing();
    refreshWidths();
}

void PlayPane::refreshTabs()
{
    const bool ready = !m_session.positions().isEmpty();
    for (size_t i = 0; i < allSeatKinds.size(); ++i) {
        const SeatKind kind = allSeatKinds[i];
        SeatTab::Values v;
        v.kind = kind;
        // No tab is marked during a search, even though the model still holds a kind.
        v.selected = kind == m_model.kind() && m_model.query().isEmpty();
        v.ready = ready;
        v.key = int(i) + 1;
        // Seats worked by a human count towards the planes but not towards the open seats. Three
        // seats with 5, 2 and 4 aircraft, the second worked by a human, give 2 open and 11 planes.
        for (const OpenPosition &position : m_chooser.positionsOfKind(kind)) {
            if (!SeatChooser::workedByHuman(position))
                ++v.open;
            v.planes += position.aircraftCount;
        }
        m_tabs[i]->setValues(v);
    }
}

void PlayPane::refreshFacilities()
{
    const QList<PositionGroup> groups = m_chooser.groups();
    const QString facility = m_model.facility();
    qsizetype total = 0;
    for (const PositionGroup &group : groups)
        total += group.positionCount();

    // Lines: "All", then one per group; reused where possible.
    const qsizetype wanted = groups.size() + 1;
    while (m_facilityLines.size() < wanted) {
        auto *line = new FacilityLine;
        const qsizetype index = m_facilityLines.size();
        // Lines are reused for different facilities, so a click keeps the line's index and looks
        // up the group when it happens. Index 0 is "All" and index 2 is the second group; with two
        // groups left, index 3 falls back to "all".
        connect(line, &FacilityLine::clicked, this, [this, index] {
            const QList<PositionGroup> now = m_chooser.groups();
            m_model.setFacility(index == 0 || index > now.size() ? QStringLiteral("all") : now.at(index - 1).id);
            setFocus(Qt::MouseFocusReason);
        });
        m_facilityRows->addWidget(line);
        m_facilityLines.append(line);
    }
    // Deletion waits for the event loop, because a click on one of these lines changes the
    // facility and can lead here while its signal is still being delivered.
    while (m_facilityLines.size() > wanted)
        m_facilityLines.takeLast()->deleteLater();
    m_facilityLines.first()->setValues(QStringLiteral("All"), total, facility == QLatin1String("all"));
    for (qsizetype i = 0; i < groups.size(); ++i)
        m_facilityLines.at(i + 1)->setValues(groups.at(i).name, groups.at(i).positionCount(), facility == groups.at(i).id);

    // Refilled only when its items change, so an open menu isn't reset by every sector update.
    QList<std::pair<QString, QString>> items{{QStringLiteral("All facilities"), QStringLiteral("all")}};
    for (const PositionGroup &group : groups)
        items.append({group.name + QStringLiteral("  ") + QString::number(group.positionCount()), group.id});
    bool same = m_facilityMenu->count() == items.size();
    for (int i = 0; same && i < m_facilityMenu->count(); ++i)
        same = m_facilityMenu->itemText(i) == items.at(i).first && m_facilityMenu->itemData(i).toString() == items.at(i).second;
    if (!same) {
        const QSignalBlocker quiet(m_facilityMenu);
        m_facilityMenu->clear();
        for (const auto &[text, id] : std::as_const(items))
            m_facilityMenu->addItem(text, id);
    }
    // findData() gives -1 for a facility that has no group now, and the menu then shows its first
    // entry, "All facilities".
    const int current = m_facilityMenu->findData(facility);
    m_facilityMenu->setCurrentIndex(current < 0 ? 0 : current);
}

// Works out the wanted captions and rows and compares them with m_listShape, which describes what
// is drawn. An equal shape refills the rows in place. A different one under the pointer refills
// the old rows and holds the new order back. In the remaining cases the list is torn down and
// rebuilt at its old scroll offset.
void PlayPane::refreshList()
{
    m_headerTitle->setText(headerTitle());
    m_headerSubtitle->setText(headerSubtitle());

    const QList<SeatChooser::Block> blocks = m_chooser.blocks();
    const std::optional<Catalog> &catalog = m_session.catalog();
    const qint64 maxCount = m_chooser.maxCount();
    const std::optional<QString> selected = m_model.selectedId();
    const auto fill = [&](PositionLine *row, const OpenPosition &position) {
        // A seat another player works is never drawn as the selection.
        row->setValues(position, catalog ? catalog->fields(position) : QStringList{}, maxCount,
                       catalog && position.id == catalog->featured,
                       selected == position.id && !SeatChooser::workedByHuman(position));
        // Both callbacks keep their own copy of the position, since the blocks they come from are
        // local to this call. Each fill replaces them, so they carry the same data as the row
        // shows.
        row->choose = [this, position] { choose(position); };
        row->take = [this, position] { m_chooser.takePosition(position); };
    };

    // What the list is made of: its captions and rows in order (or the empty line).
    QStringList shape;
    // The empty line's text is part of the shape, so a new query that again matches nothing still
    // gets its message rewritten. The prefixes keep a caption from being taken for a row with the
    // same text.
    if (blocks.isEmpty())
        shape.append(QStringLiteral("empty:") + emptyText());
    for (const SeatChooser::Block &block : blocks) {
        if (block.title)
            shape.append(QStringLiteral("title:") + *block.title);
        for (const OpenPosition &position : block.positions)
            shape.append(QStringLiteral("row:") + position.id);
    }
    // The request is used up by this one refresh, so a later sector update can be held back again.
    const bool playerAsked = std::exchange(m_playerAsked, false);
    // The same rows as before, as every sector update brings them with new counts: update them
    // in place. Rebuilding would drop a click whose press and release straddle the update.
    if (shape == m_listShape) {
        m_listHold->settle();
        // Equal shapes mean the same ids in the same order, so a running index pairs each position
        // with its row.
        qsizetype i = 0;
        for (const SeatChooser::Block &block : blocks) {
            for (const OpenPosition &position : block.positions)
                fill(m_rows.at(i++), position);
        }
        return;
    }
    // A new order (counts re-sort the rows) under the player's pointer: every row stays where
    // it is drawn and shows its own position's news, so a click lands on the seat it names.
    if (!playerAsked && m_listHold->holding() && !m_listShape.isEmpty()) {
        QHash<QString, OpenPosition> latest;
        for (const OpenPosition &position : m_session.positions())
            latest.insert(position.id, position);
        // A row whose position has left the session finds no newer entry and is filled again with
        // the values it already has.
        for (PositionLine *row : std::as_const(m_rows))
            fill(row, latest.value(row->position().id, row->position()));
        // m_listShape is left unchanged because the old rows are still the ones drawn, and the
        // next refresh must compare against those.
        m_heldShape = shape;
        m_listHold->hold();
        return;
    }
    m_listHold->settle();
    m_listShape = shape;

    const int scroll = m_listScroll->verticalScrollBar()->value();
    m_list->setUpdatesEnabled(false);
    // Emptied before the widgets go, so that no code walking m_rows meets a row about to be
    // deleted.
    m_rows.clear();
    while (QLayoutItem *item = m_listRows->takeAt(0)) {
        // Later: the sender of the change may be among them.
        if (QWidget *widget = item->widget()) {
            // Hidden and detached at once, the old rows no longer belong to the list while they
            // wait for deletion.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller. Deleting it does not delete its widget, and
        // the stretch at the end is an item with no widget at all.
        delete item;
    }
    if (blocks.isEmpty()) {
        QLabel *empty = Theme::label(emptyText(), Theme::systemFont(14), Theme::textMuted);
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setContentsMargins(12, 12, 12, 12);
        m_listRows->addWidget(empty);
    }
    for (const SeatChooser::Block &block : blocks) {
        if (block.title) {
            auto *caption = new Eyebrow(*block.title, Theme::textMuted);
            caption->setContentsMargins(12, 12, 12, 4);
            m_listRows->addWidget(caption);
        }
        for (const OpenPosition &position : block.positions) {
            auto *row = new PositionLine;
            m_listHold->watchRow(row, position.id);
            fill(row, position);
            m_listRows->addWidget(row);
            m_rows.append(row);
        }
    }
    // The stretch takes the spare height, which keeps a short list at the top.
    m_listRows->addStretch(1);
    // Shown now rather than at the event loop's next turn: the list is laid out at once, so the
    // row a resting pointer aims at is found where it lands.
    for (int i = 0; i < m_listRows->count(); ++i) {
        if (QWidget *w = m_listRows->itemAt(i)->widget())
            w->show();
    }
    m_list->setUpdatesEnabled(true);
    // The scroll bar limits the value to its range, so a shorter list ends at its bottom when the
    // old offset is too large.
    m_listScroll->verticalScrollBar()->setValue(scroll);
}

void PlayPane::refreshBriefing()
{
    const std::optional<OpenPosition> position = m_chooser.selectedPosition();
    if (!position) {
        if (m_briefing) {
            // The parent is the BriefingFrame, so the rounded corners go with the view. The
            // deletion is deferred because the view's own callback can clear the selection and
            // lead here. m_briefing is reset right away, so the claim callback, which tests it,
            // does nothing in between.
            m_briefingSlot->removeWidget(m_briefing->parentWidget());
            m_briefing->parentWidget()->deleteLater();
            m_briefing = nullptr;
        }
        m_placeholder->show();
        return;
    }
    m_placeholder->hide();
    if (m_briefing) {
        // The existing view is kept for another position, which is why the claim callback asks the
        // view for its position when called rather than keeping the one given here.
        m_briefing->setPosition(*position);
        return;
    }
    auto *frame = new BriefingFrame;
    auto *frameBox = new QVBoxLayout(frame);
    frameBox->setContentsMargins(0, 0, 0, 0);
    QPointer<PlayPane> self(this);
    m_briefing = new BriefingView(
        m_session, *position,
        [self] {
            if (!self || !self->m_briefing)
                return;
            // The briefing shown is the selected position's.
            self->m_chooser.takePosition(self->m_briefing->position());
        },
        [self] {
            if (!self)
                return;
            self->m_session.account().setNotice(std::nullopt);
            self->m_session.account().setSheetShown(true);
        },
        [self] {
            if (self)
                self->m_model.setSelectedId(std::nullopt);
        },
        true, frame);
    frameBox->addWidget(m_briefing);
    m_briefingSlot->addWidget(frame);
}

void PlayPane::placeToolbar(bool ownRow)
{
    // One row when everything fits at its natural width, else the toolbar below the title.
    m_top->removeWidget(m_titles);
    // On the constructor's call the widgets are in no layout yet, and removing them has no effect.
    m_top->removeWidget(m_toolbar);
    m_top->removeWidget(m_search);
    if (ownRow) {
        m_top->addWidget(m_titles, 0, 0, 1, 2);
        m_top->addWidget(m_search, 0, 2);
        m_top->addWidget(m_toolbar, 1, 0, 1, 3, Qt::AlignLeft);
    } else {
        m_top->addWidget(m_titles, 0, 0);
        m_top->addWidget(m_toolbar, 0, 1);
        m_top->addWidget(m_search, 0, 2);
    }
    // The title column takes the spare width, which pushes the search field to the right edge.
    m_top->setColumnStretch(0, 1);
    m_top->setColumnStretch(1, 0);
    m_toolbarOwnRow = ownRow;
}

void PlayPane::refreshWidths()
{
    const int w = width();
    // The row needs 40 for the side margins, 24 for the two gaps of 12, 260 for the titles, and
    // the toolbar's and the search field's own widths. With a toolbar of 300 and the search
    // field's 220 that is 844: a pane 844 wide keeps one row, one of 843 moves the toolbar below.
    const int needed = 40 + 24 + 260 + m_toolbar->sizeHint().width() + m_search->width();
    // The grid is laid out again only when the answer changes, not at each step of a resize.
    if ((needed > w) != m_toolbarOwnRow)
        placeToolbar(needed > w);
    m_facilityColumn->setVisible(showsFacilityColumn());
    // The menu stands in for the facility column in a narrow pane, so the two do not show
    // together.
    m_facilityMenu->setVisible(w < facilityColumnWidth && m_model.query().isEmpty());
    m_briefingColumn->setVisible(w >= briefingColumnWidth);
    // The extra 14 is the right margin of the column's layout, so the briefing itself gets 420 or
    // 360 of the 434 or 374.
    m_briefingColumn->setFixedWidth((w >= wideBriefingWidth ? 420 : 360) + 14);
}
