/*
 * Builds the page that briefs the player on a position: a scrolling column of sections above a
 * fixed bar with the start button. load asks the session under a new ticket while a spinner shows,
 * and the answer goes into m_briefing, from which rebuild replaces the body using buildSections.
 * The toggles change a flag and rebuild from the same briefing, without asking again. Starting
 * runs apart from loading: pressStart calls the owner's callbacks, and m_claimed holds back
 * further presses until a session signal or another position clears it.
 */
#include "lobby/BriefingView.h"

#include "theme/Eyebrow.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "engine/Account.h"
#include "engine/EngineSession.h"
#include "lobby/FlowLayout.h"
#include "lobby/LobbyStyle.h"
#include "lobby/MarkupText.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *plain(const QString &text, const QFont &font, const QColor &color, bool wrap = true)
{
    QLabel *label = Theme::label(text, font, color);
    label->setWordWrap(wrap);
    return label;
}

// Core text with light markup: escaped, bold kept, links inert.
QLabel *marked(const QString &text, const QFont &font, const QColor &color)
{
    // The label starts empty and gets its text only through MarkupText::toHtml, so raw core text
    // is not read as HTML.
    QLabel *label = Theme::label({}, font, color);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(MarkupText::toHtml(text));
    return label;
}

// A widget that paints a rounded fill behind its children.
class Card : public QWidget
{
public:
    Card(const QColor &fill, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        LobbyStyle::roundedRect(painter, QRectF(rect()), m_radius, m_fill);
    }

private:
    QColor m_fill;
    qreal m_radius;
};

// A section: its caption and what follows.
QWidget *captioned(const QString &caption, QWidget *body, int spacing = 12)
{
    // Adding `body` to the layout makes `box` its parent, so the caller has only the returned box
    // to place.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(new Eyebrow(caption, ScopeTheme::textMuted));
    column->addWidget(body);
    return box;
}

QString buttonSheet(int radius)
{
    // The two-argument arg fills %1 and %2 at once, and each later arg fills the lowest mark left:
    // the radius goes to %3 and the pressed colour to %4. Swapping the calls would swap the
    // values.
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px; padding: 0 22px; }"
                          "QPushButton:pressed { background: %4; }")
        .arg(Theme::css(ScopeTheme::background), Theme::css(ScopeTheme::accent)).arg(radius)
        .arg(Theme::css(ScopeTheme::accent.darker(115)));
}

} // namespace

QString BriefingView::startLabel(bool canTake)
{
    return canTake ? QStringLiteral("Start the relief") : QStringLiteral("Sign in to take it");
}

QString BriefingView::reliefNote(bool inlineForm)
{
    return inlineForm ? QStringLiteral("You watch for 90 seconds while the controller you're relieving briefs you.")
                      : QStringLiteral("Next you watch the position for 90 seconds while the controller you're relieving briefs you.");
}

QString BriefingView::departureToggleText(qsizetype departures, bool showAll)
{
    // The same limit test as in shownDepartures, so the button exists exactly when rows can be
    // hidden. The empty text tells buildSections to leave the button out.
    if (departures <= departureLimit)
        return {};
    return showAll ? QStringLiteral("Show fewer") : QStringLiteral("Show all %1 SIDs").arg(departures);
}

QList<Briefing::Departure> BriefingView::shownDepartures(const QList<Briefing::Departure> &all, bool showAll)
{
    if (showAll || all.size() <= departureLimit)
        return all;
    // The first rows in the briefing's own order; nothing is sorted here.
    return all.mid(0, departureLimit);
}

// The three callbacks may be empty functions: each is tested before it is called. The inline form
// has no Cancel button and so doesn't use onCancel.
BriefingView::BriefingView(EngineSession &session, const OpenPosition &position, std::function<void()> onStart,
                           std::function<void()> onSignIn, std::function<void()> onCancel, bool inlineForm,
                           QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_position(position)
    , m_onStart(std::move(onStart))
    , m_onSignIn(std::move(onSignIn))
    , m_onCancel(std::move(onCancel))
    , m_inline(inlineForm)
{
    setObjectName(QStringLiteral("briefing"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    // The content takes the viewport's width. With sideways scrolling off, long text has to wrap,
    // which `plain` allows by default.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->verticalScrollBar()->setStyleSheet(LobbyStyle::scrollBarSheet());
    Theme::fill(scroll, ScopeTheme::background);
    Theme::fill(scroll->viewport(), ScopeTheme::background);
    m_content = new QWidget;
    Theme::fill(m_content, ScopeTheme::background);
    m_column = new QVBoxLayout(m_content);
    const int pad = m_inline ? 22 : 32;
    m_column->setContentsMargins(pad, pad, pad, pad);
    m_column->setSpacing(26);

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(10);
    headerColumn->addWidget(new Eyebrow(QStringLiteral("Position briefing"), ScopeTheme::accent));
    m_title = plain(m_position.label, Theme::font(m_inline ? 26 : 36, QFont::DemiBold), ScopeTheme::text);
    m_title->setObjectName(QStringLiteral("briefingTitle"));
    headerColumn->addWidget(m_title);
    m_freqLine = plain({}, Theme::mono(15), ScopeTheme::accent);
    m_freqLine->setObjectName(QStringLiteral("briefingFrequency"));
    headerColumn->addWidget(m_freqLine);
    m_column->addWidget(header);
    // The column holds the header at index 0 and this stretch last. rebuild inserts the body at
    // index 1 between them, so the stretch takes the spare height and short content stays at the
    // top. Adding a widget before the header would break that index.
    m_column->addStretch(1);
    // The scroll area takes ownership of the content. Its layout must already be set at this
    // point, or the content would not be sized and shown properly.
    scroll->setWidget(m_content);
    page->addWidget(scroll, 1);

    // The bottom bar: the start button works whether or not the briefing has loaded.
    auto *bar = new Card(ScopeTheme::panelSolid, 0);
    bar->setObjectName(QStringLiteral("briefingBar"));
    m_start = new QPushButton(bar);
    m_start->setObjectName(QStringLiteral("briefingStart"));
    m_start->setCursor(Qt::PointingHandCursor);
    connect(m_start, &QPushButton::clicked, this, &BriefingView::pressStart);
    auto *note = plain(reliefNote(m_inline), Theme::font(m_inline ? 12 : 15), ScopeTheme::textMuted);
    if (m_inline) {
        auto *column = new QVBoxLayout(bar);
        column->setContentsMargins(20, 14, 20, 14);
        column->setSpacing(8);
        m_start->setFont(Theme::font(17, QFont::DemiBold));
        m_start->setFixedHeight(46);
        m_start->setStyleSheet(buttonSheet(11));
        column->addWidget(m_start);
        note->setAlignment(Qt::AlignCenter);
        column->addWidget(note);
        // Set only in the inline form. refreshXPlane takes a null m_barColumn to mean there is no
        // room for the block and returns at once.
        m_barColumn = column;
    } else {
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(32, 16, 32, 16);
        row->setSpacing(16);
        row->addWidget(note, 1);
        m_cancel = new QPushButton(QStringLiteral("Cancel"), bar);
        m_cancel->setObjectName(QStringLiteral("briefingCancel"));
        m_cancel->setFont(Theme::font(17, QFont::Medium));
        // Without this, Cancel could become the button Return presses when it has the focus in a
        // dialog; Return is meant for the start button, which is made the default below.
        m_cancel->setAutoDefault(false);
        m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
        m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0 8px; }")
                                    .arg(Theme::css(ScopeTheme::textDim)));
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            if (m_onCancel)
                m_onCancel();
        });
        row->addWidget(m_cancel);
        m_start->setFont(Theme::font(18, QFont::DemiBold));
        m_start->setFixedHeight(50);
        m_start->setDefault(true);
        m_start->setStyleSheet(buttonSheet(12));
        row->addWidget(m_start);
    }
    // The top line over the bar.
    auto *barBox = new QWidget(this);
    auto *barColumn = new QVBoxLayout(barBox);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    barColumn->addWidget(LobbyStyle::rule(ScopeTheme::lineStrong));
    barColumn->addWidget(bar);
    page->addWidget(barBox);

    // The engine answered a claim (a seat, or its refusal), or can't any more.
    for (auto answered : {&EngineSession::mySectorIdsChanged, &EngineSession::lastMessageChanged,
                          &EngineSession::phaseChanged, &EngineSession::endpointChanged})
        connect(&m_session, answered, this, [this] { m_claimed = false; });
    // The label depends on needsSignIn, so it is read again when the endpoint or the token
    // changes. The direct call below sets it the first time.
    connect(&m_session, &EngineSession::endpointChanged, this, &BriefingView::refreshStart);
    connect(&m_session.account(), &Account::tokenChanged, this, &BriefingView::refreshStart);
    refreshStart();
    if (m_inline) {
        // The block is built anew when the catalog changes, since the maker is handed the session
        // and may answer differently. The larger form has no place for it and doesn't listen.
        connect(&m_session, &EngineSession::catalogChanged, this, &BriefingView::refreshXPlane);
        refreshXPlane();
    }
    if (!m_inline)
        setMinimumSize(900, 700);
    // Last, because load runs rebuild at once, and that needs the frequency line and the column
    // with its header in place.
    load();
}

namespace {
BriefingView::XPlaneBlock &xplaneBlock()
{
    // One maker shared by all views. It starts as an empty function, and until setXPlaneBlock
    // fills it no block is made.
    static BriefingView::XPlaneBlock block;
    return block;
}
} // namespace

void BriefingView::setXPlaneBlock(XPlaneBlock block)
{
    // Views that already exist are not told; they use the new maker at their next refreshXPlane.
    xplaneBlock() = std::move(block);
}

void BriefingView::refreshXPlane()
{
    if (!m_barColumn)
        return;
    if (m_xplane) {
        // Hidden now but deleted only when control is back in the event loop, so a refresh set off
        // from within the block doesn't destroy it while its code still runs.
        m_xplane->hide();
        m_xplane->deleteLater();
        m_xplane = nullptr;
    }
    // The slot is made once and reused. It keeps its place under the note while the block inside
    // it comes and goes.
    if (!m_xplaneSlot) {
        m_xplaneSlot = new QWidget;
        m_xplaneSlot->setObjectName(QStringLiteral("xplaneSlot"));
        auto *slot = new QVBoxLayout(m_xplaneSlot);
        slot->setContentsMargins(0, 0, 0, 0);
        slot->setSpacing(0);
        m_barColumn->addWidget(m_xplaneSlot);
    }
    // The cast holds because the slot gets a QVBoxLayout when it is made above and no other layout
    // is set on it.
    auto *slot = static_cast<QVBoxLayout *>(m_xplaneSlot->layout());
    while (QLayoutItem *item = slot->takeAt(0))
        delete item; // the old block itself is already on its way out
    // Two ways lead to no block: no maker was set, or the maker returns null for this position.
    // Both leave m_xplane null, which hides the slot below.
    if (const XPlaneBlock &make = xplaneBlock(); make) {
        m_xplane = make(m_session, m_position);
        if (m_xplane)
            slot->addWidget(m_xplane);
    }
    // A position without the block keeps no room for one: the bar ends under its note.
    m_xplaneSlot->setVisible(m_xplane != nullptr);
}

QSize BriefingView::sizeHint() const
{
    return m_inline ? QSize(360, 600) : QSize(960, 820);
}

QSize BriefingView::minimumSizeHint() const
{
    // The 900 by 700 of the larger form repeats the setMinimumSize in the constructor; change both
    // together.
    return m_inline ? QSize(280, 300) : QSize(900, 700);
}

void BriefingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ScopeTheme::background);
}

void BriefingView::setPosition(const OpenPosition &position)
{
    // Both comparisons have to be made before m_position is overwritten, or they would compare the
    // new position with itself.
    const bool other = position.id != m_position.id;
    const bool relabelled = position.label != m_position.label || position.freq != m_position.freq;
    m_position = position;
    if (other) {
        // The pending claim was for the previous position, so the start button must work again for
        // this one.
        m_claimed = false;
        m_title->setText(position.label);
        // The block was made for the old position and has to be replaced. The frequency line needs
        // no call here, because load refreshes it through rebuild.
        refreshXPlane();
        load();
        return;
    }
    // The same position again, as every sector update brings it: the sections stay as they
    // are (rebuilding them would flicker and lose the reader's place), only the header follows.
    if (relabelled) {
        m_title->setText(position.label);
        refreshFrequency();
    }
}

void BriefingView::refreshFrequency()
{
    QStringList freq{m_position.freq};
    // Until a briefing is there the line shows the frequency alone. With it, the fields follow:
    // "124.35" and two fields A and B read "124.35 · A · B".
    if (m_briefing) {
        for (const Briefing::Field &field : m_briefing->runways)
            freq.append(field.field);
    }
    m_freqLine->setText(freq.join(QStringLiteral(" · ")));
}

void BriefingView::load()
{
    // A new position: back to loading, and only the newest question's answer is kept.
    const quint64 ticket = ++m_ticket;
    // Emptied before rebuild, so the spinner appears instead of the previous position's sections
    // under the new title.
    m_briefing.reset();
    rebuild();
    const QString id = m_position.id;
    // The view may be destroyed before the answer comes. The QPointer then turns null, where a
    // captured `this` would dangle.
    QPointer<BriefingView> self(this);
    m_session.loadBriefing(m_position, [self, ticket, id](std::optional<Briefing> briefing) {
        // `self` is tested first because the other two tests read through it. If a second load
        // raises the ticket from 1 to 2, a late answer to the first still carries 1 and is
        // dropped.
        if (!self || ticket != self->m_ticket || id != self->m_position.id)
            return;
        self->m_briefing = std::move(briefing);
        // An answer without a briefing leaves m_briefing empty, so this rebuild shows the spinner
        // again.
        self->rebuild();
    });
}

void BriefingView::setShowPieces(bool show)
{
    // Setting the same value again costs no rebuild, which would replace every section.
    if (m_showPieces == show)
        return;
    m_showPieces = show;
    rebuild();
}

void BriefingView::toggleDepartures()
{
    // This flag, like m_showPieces, is not reset by load, so the choice carries over to the next
    // position.
    m_showAllDepartures = !m_showAllDepartures;
    rebuild();
}

void BriefingView::pressStart()
{
    // One start per claim: a second press before the engine has answered the first (the
    // second half of a double click) would claim again, and a claim while the relief briefing
    // runs ends it.
    if (m_claimed)
        return;
    if (!m_session.needsSignIn()) {
        // Set before the callback: if the engine's answer arrives while m_onStart is still
        // running, its signal clears the flag. Set afterwards, the flag would stay on and block
        // the next press.
        m_claimed = true;
        if (m_onStart)
            m_onStart();
    } else if (m_onSignIn) {
        // The sign-in path leaves m_claimed alone, so the button can be pressed again if the
        // player comes back without signing in.
        m_onSignIn();
    }
}

void BriefingView::refreshStart()
{
    const QString label = startLabel(!m_session.needsSignIn());
    m_start->setText(m_inline ? label + QStringLiteral("   ⏎") : label);
    // The accessible name leaves out the return sign that the inline form adds to the visible
    // text.
    m_start->setAccessibleName(label);
}

void BriefingView::rebuild()
{
    // The frequency line also lists the briefing's fields, so it has to follow each change of
    // m_briefing.
    refreshFrequency();

    if (m_body) {
        // Out of the view now, deleted later: the sender of this change may live inside it.
        m_column->removeWidget(m_body);
        m_body->hide();
        // Detached from the content, the old body can't be found beside the new one under the same
        // object names. deleteLater is then its only way out, so the two calls belong together.
        m_body->setParent(nullptr);
        m_body->deleteLater();
        m_body = nullptr;
    }
    if (m_briefing) {
        m_body = buildSections(*m_briefing);
    } else {
        // Loading, or nothing came: the spinner stays.
        m_body = new QWidget;
        m_body->setMinimumHeight(200);
        auto *center = new QVBoxLayout(m_body);
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("briefingSpinner"));
        // A range of 0 to 0 makes Qt draw a moving busy bar instead of a share done.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 3);
        spinner->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; }"
                                              "QProgressBar::chunk { background: %2; }")
                                   .arg(Theme::css(ScopeTheme::line), Theme::css(ScopeTheme::accent)));
        center->addWidget(spinner, 0, Qt::AlignCenter);
    }
    // Index 1 lies between the header and the stretch, and is free because the old body was
    // removed above.
    m_column->insertWidget(1, m_body);
}

// Makes a fresh widget without a parent, which rebuild places in the column. What it shows depends
// on the briefing and on m_inline, m_showPieces and m_showAllDepartures. Pieces, runways, arrivals
// and departures are left out when their list is empty; the summary and the notes box are added in
// every case.
QWidget *BriefingView::buildSections(const Briefing &b)
{
    auto *sections = new QWidget;
    sections->setObjectName(QStringLiteral("briefingSections"));
    auto *column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(26);

    auto *summary = plain(b.summary, Theme::font(m_inline ? 16 : 19), ScopeTheme::text);
    summary->setObjectName(QStringLiteral("briefingSummary"));
    column->addWidget(summary);

    if (!b.pieces.isEmpty()) {
        auto *box = new Card(ScopeTheme::panelSolid, 14);
        box->setObjectName(QStringLiteral("briefingPieces"));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(18, 18, 18, 18);
        inner->setSpacing(0);
        auto *toggle = new QToolButton;
        toggle->setObjectName(QStringLiteral("briefingPiecesToggle"));
        toggle->setArrowType(m_showPieces ? Qt::DownArrow : Qt::RightArrow);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setText(QStringLiteral("The %1 sectors you're working").arg(b.pieces.size()));
        toggle->setFont(Theme::font(17, QFont::Medium));
        toggle->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }")
                                  .arg(Theme::css(ScopeTheme::accent)));
        toggle->setCursor(Qt::PointingHandCursor);
        // This click replaces the sections, the toggle included. It is sound only because rebuild
        // defers the deletion until the click has been handled.
        connect(toggle, &QToolButton::clicked, this, [this] { setShowPieces(!m_showPieces); });
        inner->addWidget(toggle, 0, Qt::AlignLeft);
        // The rows are made only while open; closing rebuilds without them rather than hiding
        // them.
        if (m_showPieces) {
            inner->addSpacing(12);
            for (const Briefing::Piece &piece : b.pieces) {
                inner->addWidget(plain(piece.label, Theme::font(16, QFont::DemiBold), ScopeTheme::text));
                inner->addSpacing(4);
                inner->addWidget(plain(piece.job, Theme::font(15), ScopeTheme::textDim));
                inner->addSpacing(14);
            }
        }
        column->addWidget(box);
    }

    if (!b.runways.isEmpty()) {
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(10, chips);
        for (const Briefing::Field &field : b.runways) {
            auto *chip = new Card(QColor::fromRgbF(1, 1, 1, 0.05f), 10);
            chip->setFixedHeight(38);
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(14, 0, 14, 0);
            row->setSpacing(10);
            // Wrapping is off for both texts in the chip, whose fixed height leaves room for one
            // line.
            row->addWidget(plain(field.field, Theme::mono(15, QFont::Medium), ScopeTheme::text, false));
            // A field without runways shows a dash, so its chip doesn't look cut short.
            const QString runways = field.runways.isEmpty() ? QStringLiteral("—") : field.runways.join(QLatin1Char(' '));
            row->addWidget(plain(runways, Theme::mono(15), ScopeTheme::good, false));
            flow->addWidget(chip);
        }
        column->addWidget(captioned(QStringLiteral("Runways in use"), chips));
    }

    if (!b.arrivals.isEmpty()) {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Briefing::Arrival &arrival : b.arrivals) {
            QStringList finals;
            // One entry for each runway, joined below with line breaks: 22L and 22R give two lines
            // in a single cell, each with its own final.
            for (const Briefing::RunwayFinal &rf : arrival.runways)
                finals.append(rf.runway + QStringLiteral(" → ") + rf.final);
            const QString stars = arrival.stars.join(QStringLiteral(", "));
            auto *row = new QWidget;
            if (m_inline) {
                auto *c = new QVBoxLayout(row);
                c->setContentsMargins(0, 8, 0, 8);
                c->setSpacing(4);
                c->addWidget(plain(arrival.flow, Theme::font(14, QFont::DemiBold), ScopeTheme::text));
                c->addWidget(plain(stars, Theme::mono(12), ScopeTheme::textDim));
                c->addWidget(plain(finals.join(QLatin1Char('\n')), Theme::mono(12), ScopeTheme::text));
            } else {
                auto *r = new QHBoxLayout(row);
                r->setContentsMargins(0, 10, 0, 10);
                r->setSpacing(16);
                // Each row is its own layout, so the three cells get the same stretch to keep the
                // columns in line from row to row. They are aligned to the top because the finals
                // may run over several lines.
                for (const QString &text : {arrival.flow, stars, finals.join(QLatin1Char('\n'))}) {
                    QLabel *cell = plain(text, Theme::mono(14), ScopeTheme::text);
                    cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                    r->addWidget(cell, 1, Qt::AlignTop);
                }
            }
            rows->addWidget(row);
            rows->addWidget(LobbyStyle::rule(ScopeTheme::line));
        }
        column->addWidget(captioned(QStringLiteral("Arrival flows"), list));
    }

    if (!b.departures.isEmpty()) {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("briefingDepartures"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const Briefing::Departure &d : shownDepartures(b.departures, m_showAllDepartures)) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("departureRow"));
            if (m_inline) {
                auto *c = new QVBoxLayout(row);
                c->setContentsMargins(0, 8, 0, 8);
                c->setSpacing(3);
                auto *first = new QHBoxLayout;
                first->setSpacing(10);
                first->addWidget(plain(d.field, Theme::mono(12), ScopeTheme::textMuted, false));
                first->addWidget(plain(d.sid, Theme::mono(12, QFont::Medium), ScopeTheme::text, false));
                first->addStretch();
                c->addLayout(first);
                c->addWidget(plain(d.climbTo + QStringLiteral(" · ") + d.then, Theme::mono(12), ScopeTheme::textDim));
            } else {
                auto *r = new QHBoxLayout(row);
                r->setContentsMargins(0, 9, 0, 9);
                r->setSpacing(16);
                // Fixed columns wrap onto more lines rather than cut a word off.
                QLabel *field = plain(d.field, Theme::mono(14), ScopeTheme::text);
                // The field, climb and last columns have fixed widths of 60, 100 and 110, and the
                // SID takes what is left. As the rows don't share a layout, these widths are what
                // lines the columns up.
                field->setFixedWidth(60);
                QLabel *climb = plain(d.climbTo, Theme::mono(14), ScopeTheme::text);
                climb->setFixedWidth(100);
                QLabel *then = plain(d.then, Theme::mono(14), ScopeTheme::text);
                then->setObjectName(QStringLiteral("departureThen"));
                then->setFixedWidth(110);
                r->addWidget(field);
                r->addWidget(plain(d.sid, Theme::mono(14), ScopeTheme::text), 1);
                r->addWidget(climb);
                r->addWidget(then);
            }
            rows->addWidget(row);
            rows->addWidget(LobbyStyle::rule(ScopeTheme::line));
        }
        // Takes the full number of departures, not the number of rows shown, since the text names
        // how many there are in all.
        const QString toggleText = departureToggleText(b.departures.size(), m_showAllDepartures);
        if (!toggleText.isEmpty()) {
            auto *toggle = new QPushButton(toggleText);
            toggle->setObjectName(QStringLiteral("departureToggle"));
            toggle->setFont(Theme::font(15, QFont::Medium));
            toggle->setCursor(Qt::PointingHandCursor);
            toggle->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                                 " padding: 5px 12px; }")
                                      .arg(Theme::css(ScopeTheme::accent), Theme::css(ScopeTheme::accentSoft)));
            // As with the pieces toggle, the button is replaced by its own click, through
            // rebuild's deferred deletion.
            connect(toggle, &QPushButton::clicked, this, &BriefingView::toggleDepartures);
            rows->addSpacing(10);
            rows->addWidget(toggle, 0, Qt::AlignLeft);
        }
        column->addWidget(captioned(QStringLiteral("Departure SOP"), list));
    }

    auto *notes = new QWidget;
    auto *notesColumn = new QVBoxLayout(notes);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->setSpacing(22);
    // The text may be missing or present but empty; either way the caption is left out too.
    if (b.where && !b.where->isEmpty()) {
        QLabel *where = marked(*b.where, Theme::font(16), ScopeTheme::textDim);
        where->setObjectName(QStringLiteral("briefingWhere"));
        QWidget *block = captioned(QStringLiteral("Your airspace"), where);
        block->setObjectName(QStringLiteral("briefingAirspace"));
        notesColumn->addWidget(block);
    }
    // value_or returns a list of its own that lives as long as the loop, so `note` stays valid in
    // the body but must not be kept beyond it. Missing notes give no rounds.
    for (const Briefing::Note &note : b.notes.value_or(QList<Briefing::Note>{})) {
        QWidget *body = nullptr;
        // A note with keys shows only those, one label each; its text is used only when there are
        // none.
        if (note.keys.isEmpty()) {
            body = marked(note.text, Theme::font(16), ScopeTheme::textDim);
        } else {
            body = new QWidget;
            auto *keys = new QVBoxLayout(body);
            keys->setContentsMargins(0, 0, 0, 0);
            keys->setSpacing(8);
            for (const QString &key : note.keys)
                keys->addWidget(marked(key, Theme::font(16), ScopeTheme::textDim));
        }
        QWidget *block = captioned(note.title, body);
        block->setObjectName(QStringLiteral("briefingNote"));
        notesColumn->addWidget(block);
    }
    column->addWidget(notes);
    return sections;
}
