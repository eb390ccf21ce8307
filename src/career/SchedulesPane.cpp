/*
 * Shows the list of custom schedules and lets the player choose, make, change, copy or delete one.
 * The pane keeps no copy of the list as a member: clicks change the session's ScheduleLibrary,
 * whose signals lead back to rebuild, which throws the rows away and makes them again from the
 * library. The airports are asked for when the pane is shown, and until they arrive no new
 * schedule can be started. Editing and the delete question run in window-modal dialogs that return
 * at once, so their results come later through signals.
 */
#include "career/SchedulesPane.h"

#include "career/ScheduleBuilder.h"
#include "career/ScheduleDraft.h"
#include "career/Sparkline.h"
#include "engine/EngineEndpoint.h"
#include "engine/EngineSession.h"
#include "engine/ScheduleLibrary.h"
#include "lobby/LobbyStyle.h"
#include "theme/Icons.h"
#include "theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

QLabel *paneText(const QString &s, const QFont &font, const QColor &color)
{
    return Theme::label(s, font, color);
}

class Card : public QWidget
{
public:
    // Read at paint time, so it is set before the card is first shown.
    bool dashed = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel so that the one-pixel outline falls on whole pixels and isn't
        // clipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (!dashed) {
            LobbyStyle::roundedRect(p, r, 12, Theme::card, Theme::line);
            return;
        }
        LobbyStyle::roundedRect(p, r, 12, LobbyStyle::withAlpha(Theme::card, 0.5));
        QPen pen(Theme::lineStrong, 1);
        // Dash lengths are in pen widths; with a width of 1 that is 5 drawn and 4 left open.
        pen.setDashPattern({5, 4});
        p.setPen(pen);
        // The half-transparent fill is already painted, so the outline goes on without a brush;
        // filling again would make the card denser.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 12, 12);
    }
};

// The clickable part of a row: the radio mark, title and tag, summary, and a sparkline.
class RowLabel : public QPushButton
{
public:
    // `schedule` only picks the tag's colours, accent for a custom schedule and dim for the real
    // day. `hourly` may be null, which leaves the sparkline out; it is read only during
    // construction.
    RowLabel(const QString &title, const QString &tag, bool schedule, const QString &summary, bool inUse,
             const QList<qint64> *hourly)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 10, 0, 10);
        row->setSpacing(14);
        auto *mark = new QLabel;
        mark->setObjectName(QStringLiteral("radioMark"));
        mark->setProperty("inUse", inUse);
        mark->setPixmap(Icons::pixmap(inUse ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                                      inUse ? Theme::accent : Theme::textMuted, 18, devicePixelRatioF()));
        mark->setFixedSize(18, 18);
        row->addWidget(mark);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(3);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        // Inside a button the labels take their colours from a style sheet, which the button's
        // palette can't override.
        QLabel *t = paneText(title, Theme::systemFont(15, QFont::Medium), Theme::text);
        t->setWordWrap(false);
        t->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::text)));
        titleRow->addWidget(t);
        QLabel *capsule = paneText(tag, Theme::systemMono(11, QFont::DemiBold), schedule ? Theme::accent : Theme::textDim);
        capsule->setWordWrap(false);
        capsule->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 6px;")
                                   .arg(Theme::css(schedule ? Theme::accent : Theme::textDim),
                                        Theme::css(schedule ? Theme::accentSoft : Theme::cardSelected)));
        titleRow->addWidget(capsule);
        titleRow->addStretch(1);
        lines->addLayout(titleRow);
        QLabel *s = paneText(summary, Theme::systemFont(12), Theme::textMuted);
        s->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::textMuted)));
        s->setObjectName(QStringLiteral("rowSummary"));
        lines->addWidget(s);
        row->addLayout(lines, 1);
        row->addSpacing(8);
        if (hourly)
            row->addWidget(new Sparkline(*hourly));
        // Clicks on the labels and the sparkline must reach the button beneath them. This comes
        // last because the labels become the button's children only once their nested layouts have
        // joined `row`; run earlier, findChildren would miss them.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A push button measures its own text and icon, and this one has neither. Without these two
    // overrides the row would be sized as an empty button and its content squeezed.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
};

} // namespace

SchedulesPane::SchedulesPane(EngineSession &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("schedulesPane"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Theme::fill(this, Theme::background);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->verticalScrollBar()->setStyleSheet(LobbyStyle::scrollBarSheet());
    outer->addWidget(scroll);
    auto *content = new QWidget;
    Theme::fill(content, Theme::background);
    // 900 for the content plus the two side margins of 32 set below.
    content->setMaximumWidth(900 + 64);
    scroll->setWidget(content);
    // Where the window is wider than that maximum, the column stays at the top left instead of
    // being centred.
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(22);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(paneText(QStringLiteral("Schedules"), Theme::systemFont(26, QFont::DemiBold), Theme::text));
    titles->addWidget(paneText(QStringLiteral("Make one airport as quiet or as crazy as you like. Every other field keeps flying "
                                          "its real day."),
                           Theme::systemFont(14), Theme::textDim));
    header->addLayout(titles, 1);
    m_new = new QPushButton(Icons::icon(QStringLiteral("plus"), Theme::onAccent, 13), QStringLiteral("New schedule"));
    m_new->setObjectName(QStringLiteral("newSchedule"));
    m_new->setFont(Theme::systemFont(13, QFont::DemiBold));
    m_new->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                        " padding: 8px 14px; } QPushButton:disabled { background: %3; }")
                             .arg(Theme::css(Theme::onAccent), Theme::css(Theme::accent),
                                  Theme::css(LobbyStyle::withAlpha(Theme::accent, 0.4))));
    connect(m_new, &QPushButton::clicked, this, &SchedulesPane::newSchedule);
    header->addWidget(m_new, 0, Qt::AlignTop);
    column->addLayout(header);

    m_onlineNote = new QWidget;
    m_onlineNote->setObjectName(QStringLiteral("onlineNote"));
    // The selector names this one widget, so the background and rounding don't spread to the
    // labels inside it.
    m_onlineNote->setStyleSheet(QStringLiteral("#onlineNote { background: %1; border-radius: 10px; }").arg(Theme::css(Theme::accentSoft)));
    m_onlineNote->setAttribute(Qt::WA_StyledBackground);
    auto *noteRow = new QHBoxLayout(m_onlineNote);
    noteRow->setContentsMargins(12, 12, 12, 12);
    auto *globe = new QLabel;
    globe->setPixmap(Icons::pixmap(QStringLiteral("globe"), Theme::textDim, 14, devicePixelRatioF()));
    noteRow->addWidget(globe);
    noteRow->addWidget(paneText(QStringLiteral("Custom schedules fly on your own engine. The online world always flies the real day."),
                            Theme::systemFont(13), Theme::textDim), 1);
    column->addWidget(m_onlineNote);

    auto *rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(22);
    column->addWidget(rows);
    column->addStretch(1);

    ScheduleLibrary &library = m_session.scheduleLibrary();
    // Either signal can come from the pane's own clicks or from elsewhere, and both are answered
    // by a full rebuild. These connections and the first call come last because rebuild uses
    // m_onlineNote, m_new and m_rows.
    connect(&library, &ScheduleLibrary::schedulesChanged, this, &SchedulesPane::rebuild);
    connect(&library, &ScheduleLibrary::activeIdChanged, this, &SchedulesPane::rebuild);
    connect(&m_session, &EngineSession::endpointChanged, this, &SchedulesPane::rebuild);
    rebuild();
}

void SchedulesPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asks once while the list is missing. An empty answer leaves m_airports empty, so the next
    // time the pane is shown it asks again; m_asking stops a second request while the first is
    // still open.
    if (!m_airports.isEmpty() || m_asking)
        return;
    // Set before the call, so that an answer given immediately could still clear it.
    m_asking = true;
    // The answer may arrive after the pane has been destroyed; the guarded pointer is then null
    // and the answer is dropped.
    const QPointer<SchedulesPane> self(this);
    m_session.loadScheduleAirports([self](QList<ScheduleAirport> airports) {
        if (!self)
            return;
        self->m_asking = false;
        self->m_airports = airports;
        self->rebuild();
    });
}

void SchedulesPane::rebuild()
{
    // A row's own click can bring us here: its widgets leave now and are deleted once the
    // click has returned.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from its widget and has to be
        // deleted here.
        delete item;
    }
    const ScheduleLibrary &library = m_session.scheduleLibrary();
    const QList<CustomSchedule> schedules = library.schedules();
    // No value means the real day is in use. An empty optional equals no id, so in that case none
    // of the schedule rows is marked.
    const std::optional<QString> active = library.activeId();
    m_onlineNote->setVisible(m_session.endpoint() == EngineEndpoint::online);
    // newSchedule needs an airport to start from. The rebuild that follows the airports' arrival
    // enables the button.
    m_new->setEnabled(!m_airports.isEmpty());

    auto *card = new Card;
    card->setObjectName(QStringLiteral("inUseCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    QFont caption = Theme::systemFont(11, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    QLabel *captionLabel = paneText(QStringLiteral("SCHEDULE IN USE"), caption, Theme::textMuted);
    captionLabel->setContentsMargins(0, 0, 0, 8);
    column->addWidget(captionLabel);
    auto *realDay = new RowLabel(QStringLiteral("Real day"), QStringLiteral("Default"), false,
                                 QStringLiteral("Every field flies a day based on real world schedules."), !active, nullptr);
    realDay->setObjectName(QStringLiteral("row-realDay"));
    connect(realDay, &QPushButton::clicked, this, [this] { m_session.scheduleLibrary().use(std::nullopt, m_session); });
    column->addWidget(realDay);
    for (const CustomSchedule &s : schedules) {
        column->addWidget(LobbyStyle::rule(Theme::line));
        auto *rowWidget = new QWidget;
        rowWidget->setObjectName(QStringLiteral("row-") + s.id);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        auto *choice = new RowLabel(s.name, s.airport, true, scheduleRowSummary(s.hourly), active == s.id, &s.hourly);
        choice->setObjectName(QStringLiteral("choose"));
        // The handlers below hold copies, because `s` refers to a list that ends with this
        // function while the buttons live on. Edit, Duplicate and Delete therefore act on the
        // schedule as it was at the last rebuild.
        const QString id = s.id;
        connect(choice, &QPushButton::clicked, this, [this, id] { m_session.scheduleLibrary().use(id, m_session); });
        row->addWidget(choice, 1);
        auto *edit = new QPushButton(Icons::icon(QStringLiteral("slider.horizontal.3"), Theme::text, 12), QStringLiteral("Edit"));
        edit->setObjectName(QStringLiteral("edit"));
        edit->setFont(Theme::systemFont(12, QFont::Medium));
        connect(edit, &QPushButton::clicked, this, [this, s] { this->edit(s); });
        row->addWidget(edit);
        auto *more = new QToolButton;
        more->setObjectName(QStringLiteral("more"));
        more->setAccessibleName(QStringLiteral("More"));
        more->setIcon(Icons::icon(QStringLiteral("ellipsis.circle"), Theme::textDim, 16));
        more->setAutoRaise(true);
        // The button has no action of its own: a press opens the menu at once.
        more->setPopupMode(QToolButton::InstantPopup);
        more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
        // setMenu doesn't take ownership, so the button is made the parent and the menu goes when
        // the row is deleted.
        auto *menu = new QMenu(more);
        connect(menu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, this, [this, s] { duplicate(s); });
        connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, s] { askDelete(s); });
        more->setMenu(menu);
        row->addWidget(more);
        column->addWidget(rowWidget);
    }
    m_rows->addWidget(card);
    // A child added to a parent already on screen isn't visible straight away. It has to be in the
    // layout first, since showing it without a parent would open it as a window of its own.
    card->setVisible(true);

    if (schedules.isEmpty()) {
        auto *empty = new Card;
        // The dashed outline sets this invitation apart from the card of real rows above it.
        empty->dashed = true;
        empty->setObjectName(QStringLiteral("emptyCard"));
        auto *e = new QVBoxLayout(empty);
        e->setContentsMargins(20, 20, 20, 20);
        e->setSpacing(10);
        e->addWidget(paneText(QStringLiteral("Build your first schedule"), Theme::systemFont(17, QFont::DemiBold), Theme::text));
        e->addWidget(paneText(QStringLiteral("Pick an airport, say how busy, shape the day hour by hour. Double Burbank's morning "
                                         "push, turn Las Vegas into a bizjet rush, or give San Diego a quiet night."),
                          Theme::systemFont(13), Theme::textDim));
        auto *build = new QPushButton(QStringLiteral("Build one"));
        build->setObjectName(QStringLiteral("buildOne"));
        build->setEnabled(!m_airports.isEmpty());
        connect(build, &QPushButton::clicked, this, &SchedulesPane::newSchedule);
        e->addWidget(build, 0, Qt::AlignLeft);
        m_rows->addWidget(empty);
        empty->setVisible(true);
    }
}

// The first airport is the fallback when KBUR isn't offered. Both buttons that lead here are
// disabled without airports, and the check also covers any other call, as first() needs a list
// with something in it.
void SchedulesPane::newSchedule()
{
    if (m_airports.isEmpty())
        return;
    ScheduleAirport airport = m_airports.first();
    for (const ScheduleAirport &a : m_airports) {
        if (a.icao == QLatin1String("KBUR")) {
            airport = a;
            break;
        }
    }
    CustomSchedule s;
    s.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The same ending that ScheduleDraft::selectAirport looks for. If the two differed, the name
    // would no longer follow a change of airport.
    s.name = airport.name + QStringLiteral(" custom");
    s.airport = airport.icao;
    // Placeholders: for a new schedule, ScheduleDraft::applyBaseline replaces the 24 zeros and the
    // even share once the real day is known, using the scale of 1.
    s.hourly = QList<qint64>(24, 0);
    s.arrivalShare = 0.5;
    s.scale = 1;
    openEditor(s, true);
}

void SchedulesPane::edit(const CustomSchedule &schedule)
{
    openEditor(schedule, false);
}

void SchedulesPane::openEditor(const CustomSchedule &schedule, bool isNew)
{
    // One editor at a time: while one is open, further requests are ignored and its draft is left
    // alone.
    if (m_editor)
        return;
    m_editor = new ScheduleBuilder(m_session, m_airports, isNew, schedule, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // Returns without waiting, so there is no result to read here. The dialog deletes itself when
    // it closes.
    m_editor->open();
}

void SchedulesPane::duplicate(const CustomSchedule &schedule)
{
    CustomSchedule copy = schedule;
    // The fresh id makes the copy an entry of its own; with the old one it would stand for the
    // same schedule. Airport, hours, share and mix go across unchanged, and the copy isn't put in
    // use.
    copy.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    copy.name = schedule.name + QStringLiteral(" copy");
    m_session.scheduleLibrary().save(copy);
}

void SchedulesPane::askDelete(const CustomSchedule &schedule)
{
    // A second request while a question is open is ignored, so two deletions can't be pending
    // together.
    if (m_question)
        return;
    const QString title = QStringLiteral("Delete ") + schedule.name + QStringLiteral("?");
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::Cancel, this);
    // The title contains a name typed by the player; as plain text, any markup in it is shown
    // literally.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QStringLiteral("It's only on this device, so it can't be brought back."));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    // Enter answers Cancel, so deleting takes a deliberate choice of the other button.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    Theme::dressDialog(box);
    // The question carries its schedule: it may be destroyed with the pane, as the pane's
    // child, after the pane's own members are gone.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, id = schedule.id](QAbstractButton *clicked) {
        // Cancel arrives through the same signal, so the clicked button has to be compared.
        if (clicked == remove)
            deleteSchedule(id);
    });
    m_question = box;
    box->open();
}

void SchedulesPane::deleteSchedule(const QString &id)
{
    ScheduleLibrary &library = m_session.scheduleLibrary();
    // Asked before the removal, so the answer doesn't depend on what remove does to the active id.
    const bool inUse = library.activeId() == id;
    library.remove(id);
    // Goes back to the real day, so that the deleted schedule isn't left as the one in use.
    // Deleting any other schedule leaves the choice as it is.
    if (inUse)
        library.use(std::nullopt, m_session);
}
