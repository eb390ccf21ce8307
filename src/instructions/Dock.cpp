/*
 * Builds the panel for one aircraft and keeps it in step with its DockModel. The constructor makes
 * the lasting widgets once; after that the model's signals call the refresh methods, which write
 * changed texts in place and rebuild a row of buttons only when what it shows has changed. Clicks
 * and typed text go to the model, and their effect comes back through its signals. The refresh
 * methods share remembered copies of what is drawn (m_stripShown, m_tabsShown, m_choicesShown,
 * m_movesShown, m_chipsShown), so a change of size must void them before refreshing. refreshBody
 * decides which rows are visible and reads those copies, so they are updated before it is called.
 */
#include "instructions/Dock.h"

#include "instructions/CommandLine.h"
#include "instructions/DockControl.h"
#include "theme/PanelScroll.h"
#include "theme/PointerHold.h"

#include "theme/ElidedLabel.h"
#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The given opacity replaces the colour's own alpha; it is not multiplied with it.
QColor alpha(const QColor &c, qreal a)
{
    QColor out = c;
    out.setAlphaF(float(a));
    return out;
}

// Label colours go in the label's own style sheet: inside a button with a style sheet of its
// own, a label's palette is replaced by the button's.
void setColour(QLabel *label, const QColor &colour)
{
    // The last colour applied is kept in the label's "colour" property, so the frequent refreshes
    // do not set, and have Qt parse, the same style sheet again.
    const QString css = Theme::css(colour);
    if (label->property("colour").toString() == css)
        return;
    label->setProperty("colour", css);
    label->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(css));
}

// The label lets the mouse through, so a press on a text that is part of a button's face reaches
// the button beneath it.
QLabel *plain(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr)
{
    QLabel *l = Theme::label(text, font, colour, parent);
    l->setWordWrap(false);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    setColour(l, colour);
    return l;
}

ElidedLabel *elided(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr)
{
    auto *l = new ElidedLabel(parent);
    l->setText(text);
    l->setFont(font);
    l->setToolTip(text.toHtmlEscaped());
    setColour(l, colour);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Its whole text is no reason to widen the dock: it ends in "…" instead.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

// A wrapped engine text takes the width it is given, never more.
void fitToWidth(QLabel *label)
{
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
}

void setText(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// Engine texts on buttons: "&" would be taken for a mnemonic.
QString buttonText(const QString &text)
{
    // Works on a copy and doubles each ampersand: "A&B" becomes "A&&B", which the button draws as
    // "A&B" without underlining a letter or making a shortcut.
    QString t = text;
    return t.replace(u'&', "&&"_L1);
}

// A plain button that takes no keyboard focus (the typed line keeps it).
QPushButton *plainButton(QWidget *parent, const QString &objectName)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    return b;
}

// A button whose face is a row or column of labels: it is at least as large as they need.
template<typename Layout>
Layout *faceLayout(QPushButton *button, int spacing, QMargins margins)
{
    auto *layout = new Layout(button);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    return layout;
}

// The selector keeps the box on the widget meant: an object name such as "#dockStaged" stops the
// border and background from spreading to the labels inside. A width of 0 gives a fill without an
// outline, as for the SOP note and the chips; the next-move cards pass radius 11 and width 1.2.
QString boxStyle(const QString &selector, const QColor &fill, const QColor &outline, qreal radius, qreal width = 1)
{
    return u"%1 { background: %2; border: %3px solid %4; border-radius: %5px; }"_s.arg(
        selector, Theme::css(fill), QString::number(width), Theme::css(outline), QString::number(radius));
}

// The dock's measures, full and compact.
struct Sizes
{
    int pad;        // around the dock
    int spacing;    // between its rows
    int callsign;   // point size of the header's callsign
    int cell;       // a strip cell's height
    int card;       // vertical padding of a next-move card
    int tab;        // a tab button's height
    int tabPad;     // its horizontal padding
    int text;       // point size of tab titles and values, choices and the typed line
    int choice;     // a choice button's height
    int chip;       // a staged chip's height
    int pill;       // Clear, Transmit and the hand-off's buttons
    int line;       // the typed line's height (and the talk button's beside it)
    int box;        // padding of the SOP note's and the staged moves' boxes
    int boxSpacing; // between the staged box's read-back and its row
};
// Both rows fill Sizes by position, so a field added to the struct needs its value at the same
// place in each. The twelfth value, for instance, is the typed line's height: 44 full, 38 compact.
constexpr Sizes kFull{16, 12, 24, 32, 10, 40, 12, 15, 38, 32, 38, 44, 12, 10};
constexpr Sizes kCompact{10, 8, 20, 28, 5, 32, 10, 14, 32, 28, 30, 38, 8, 6};

const Sizes &sizesOf(bool compact)
{
    return compact ? kCompact : kFull;
}

// A wrapped label that can fold to its first line, ending in "…": the whole text stays its
// text (and its tool tip), only the drawing and the height change.
class FoldLabel : public QLabel
{
public:
    // Plain text format keeps engine text from being read as markup, and it makes the width
    // measured with the font match what is drawn.
    explicit FoldLabel(const QFont &font, QWidget *parent = nullptr) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(font);
        setWordWrap(true);
    }

    bool folded() const { return m_folded; }
    // The size hints below depend on m_folded, so it changes before the layout is told to ask for
    // them again. Wrapping goes off while folded, so that the base hint gives the width of the
    // text on a single line.
    void setFolded(bool folded)
    {
        if (folded == m_folded)
            return;
        m_folded = folded;
        setWordWrap(!folded);
        updateGeometry();
        update();
    }
    // Folded and longer than its line.
    bool cut() const { return m_folded && fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

    // Folded, the label asks for its whole text's width but one line's height; unfolded, it is an
    // ordinary wrapped label.
    QSize sizeHint() const override
    {
        return m_folded ? QSize(QLabel::sizeHint().width(), fontMetrics().height()) : QLabel::sizeHint();
    }
    // A minimum width of 0 lets the folded line shrink below its text, which the painting then
    // shortens. The base hint would ask for the whole unwrapped text.
    QSize minimumSizeHint() const override { return m_folded ? QSize(0, fontMetrics().height()) : QLabel::minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_folded) {
            QLabel::paintEvent(event);
            return;
        }
        // The text is shortened at each painting to the width there is now, so a resize needs no
        // bookkeeping and text() stays complete for the tool tip and for refreshFold's measuring.
        // Drawing through the style with the label's palette and enabled state keeps its usual
        // look.
        QPainter painter(this);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(),
                              isEnabled(), shown, foregroundRole());
    }

private:
    bool m_folded = false;
};

QScrollArea *sideways(QWidget *content, QWidget *parent)
{
    return PanelScroll::sideways(content, parent);
}

// A sideways scroller is as high as its content.
void fitHeight(QScrollArea *area)
{
    // An area without content keeps its height, as the choices area does before its first row. The
    // height is fixed at what the content needs now and does not follow it later, so each rebuild
    // of the content must call this again.
    if (QWidget *w = area->widget())
        area->setFixedHeight(w->sizeHint().height());
}

} // namespace

// The model is made first and owned by the dock, because the header and the typed line built below
// already use it. All rows get their place in the column here, in the order they appear; later
// they are shown or hidden but not moved. `input` may be null, and then no focus ticks are
// followed.
Dock::Dock(EngineSession *session, ScopeInput *input, const AircraftState &aircraft, std::function<void()> onClose,
           QWidget *parent)
    : PanelBackground(parent), m_model(new DockModel(session, input, aircraft, this)), m_onClose(std::move(onClose))
{
    setObjectName(u"dock"_s);
    setMaximumWidth(maxWidth);
    auto *column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    column->addWidget(buildHeader());

    m_strip = new QWidget;
    auto *stripRow = new QHBoxLayout(m_strip);
    stripRow->setContentsMargins(0, 0, 0, 0);
    stripRow->setSpacing(8);
    m_stripArea = sideways(m_strip, this);
    column->addWidget(m_stripArea);

    m_surface = new QWidget(this);
    m_surface->setObjectName(u"dockSurfacePlace"_s);
    new QVBoxLayout(m_surface);
    m_surface->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_surface);

    m_moves = new QWidget(this);
    m_moves->setObjectName(u"dockMoves"_s);
    // The heading stands over the cards; in the compact dock, before them on their line.
    auto *movesColumn = new QBoxLayout(QBoxLayout::TopToBottom, m_moves);
    m_movesColumn = movesColumn;
    movesColumn->setContentsMargins(0, 0, 0, 0);
    movesColumn->setSpacing(8);
    QLabel *heading = plain(u"NEXT MOVE"_s, Theme::mono(11, QFont::Medium), ScopeTheme::textMuted, m_moves);
    QFont headingFont = heading->font();
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    heading->setFont(headingFont);
    m_movesHeading = heading;
    movesColumn->addWidget(heading);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(8);
    // The cards' layout has to stay the second item of this column, after the heading:
    // refreshMoves fetches it with itemAt(1) and casts it without a check.
    movesColumn->addLayout(cards);
    // Where the cards stood, once the engine suggests nothing more.
    m_noMoves = plain(u"Nothing to suggest now."_s, Theme::font(13), ScopeTheme::textMuted, m_moves);
    m_noMoves->setObjectName(u"dockNoMoves"_s);
    m_noMoves->hide();
    movesColumn->addWidget(m_noMoves, 1, Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(m_moves);

    m_sop = new QWidget(this);
    m_sop->setObjectName(u"dockSop"_s);
    m_sop->setAttribute(Qt::WA_StyledBackground);
    m_sop->setStyleSheet(boxStyle(u"#dockSop"_s, alpha(Qt::white, 0.035), Qt::transparent, 9, 0));
    auto *sopRow = new QHBoxLayout(m_sop);
    m_sopRow = sopRow;
    sopRow->setContentsMargins(12, 9, 12, 9);
    sopRow->setSpacing(10);
    sopRow->addWidget(plain(u"SOP"_s, Theme::mono(11, QFont::Medium), ScopeTheme::textMuted), 0, Qt::AlignVCenter);
    m_sopText = new FoldLabel(Theme::font(14));
    m_sopText->setObjectName(u"dockSopText"_s);
    fitToWidth(m_sopText);
    setColour(m_sopText, ScopeTheme::textDim);
    m_sopText->setMaximumHeight(QFontMetrics(m_sopText->font()).lineSpacing() * 2 + 2); // two lines at most
    sopRow->addWidget(m_sopText, 1);
    column->addWidget(m_sop);

    m_tabBar = new QWidget(this);
    m_tabBar->setObjectName(u"dockTabs"_s);
    m_tabRow = new QHBoxLayout(m_tabBar);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(8);
    // This stretch and the hand-off place are the two lasting items at the end of the row.
    // refreshTabs takes items from the front until two are left, so another lasting item here
    // would need that count raised.
    m_tabRow->addStretch(1);
    m_handOff = new QWidget(m_tabBar);
    m_handOff->setObjectName(u"dockHandOffPlace"_s);
    new QHBoxLayout(m_handOff);
    m_handOff->layout()->setContentsMargins(0, 0, 0, 0);
    m_tabRow->addWidget(m_handOff);
    m_handOff->layout()->addWidget(new DockControl(m_model, DockControl::Kind::handOff, m_handOff));
    column->addWidget(m_tabBar);

    // The area starts without content; the first refreshChoices gives it a row, even when no tab
    // is open.
    m_choicesArea = sideways(nullptr, this);
    m_choicesArea->setObjectName(u"dockChoices"_s);
    column->addWidget(m_choicesArea);
    m_choicesHold = new PointerHold(
        m_choicesArea,
        [this] {
            // Forgetting the drawn choices makes their faces differ from the model's, so
            // refreshChoices does not mistake the held row for an up-to-date one.
            m_choicesShown.clear();
            refreshChoices();
        },
        this);
    m_choicesHold->setShowsOnRest(false);

    m_ownership = new QWidget(this);
    m_ownership->setObjectName(u"dockOwnershipPlace"_s);
    new QHBoxLayout(m_ownership);
    m_ownership->layout()->setContentsMargins(0, 0, 0, 0);
    m_ownership->layout()->setSpacing(10);
    m_ownership->layout()->addWidget(new DockControl(m_model, DockControl::Kind::ownership, m_ownership));
    column->addWidget(m_ownership);

    m_stagedBox = new QWidget(this);
    m_stagedBox->setObjectName(u"dockStaged"_s);
    m_stagedBox->setAttribute(Qt::WA_StyledBackground);
    m_stagedBox->setStyleSheet(boxStyle(u"#dockStaged"_s, alpha(ScopeTheme::accent, 0.05), alpha(ScopeTheme::accent, 0.3), 11));
    auto *stagedColumn = new QVBoxLayout(m_stagedBox);
    m_stagedColumn = stagedColumn;
    stagedColumn->setContentsMargins(12, 12, 12, 12);
    stagedColumn->setSpacing(10);
    // The read-back, and the button that unfolds it where the compact dock folds it.
    auto *readbackRow = new QHBoxLayout;
    readbackRow->setContentsMargins(0, 0, 0, 0);
    readbackRow->setSpacing(6);
    QFont readbackFont = Theme::font(15);
    readbackFont.setItalic(true);
    m_readback = new FoldLabel(readbackFont, m_stagedBox);
    m_readback->setObjectName(u"dockReadback"_s);
    fitToWidth(m_readback);
    setColour(m_readback, ScopeTheme::text);
    m_readback->installEventFilter(this); // its width decides whether the fold button shows
    readbackRow->addWidget(m_readback, 1);
    m_fold = plainButton(m_stagedBox, u"dockReadbackFold"_s);
    m_fold->setFixedSize(20, 16);
    m_fold->setIconSize(QSize(10, 10));
    m_fold->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    // It keeps its place while hidden: the read-back's width doesn't change with it.
    QSizePolicy foldPolicy = m_fold->sizePolicy();
    foldPolicy.setRetainSizeWhenHidden(true);
    m_fold->setSizePolicy(foldPolicy);
    m_fold->hide();
    connect(m_fold, &QPushButton::clicked, this, [this] {
        m_readbackOpen = !m_readbackOpen;
        refreshFold();
    });
    // By the read-back's last line: the dock grows upward as it unfolds, so the button stays
    // under the pointer.
    readbackRow->addWidget(m_fold, 0, Qt::AlignBottom);
    stagedColumn->addLayout(readbackRow);
    m_stagedRow = new QWidget(m_stagedBox);
    auto *stagedRow = new QHBoxLayout(m_stagedRow);
    stagedRow->setContentsMargins(0, 0, 0, 0);
    stagedRow->setSpacing(6);
    stagedColumn->addWidget(m_stagedRow);
    column->addWidget(m_stagedBox);

    column->addWidget(buildTypedLine());

    m_error = Theme::label(QString(), Theme::font(14), ScopeTheme::danger, this);
    m_error->setObjectName(u"dockError"_s);
    fitToWidth(m_error);
    setColour(m_error, ScopeTheme::danger);
    column->addWidget(m_error);

    connect(m_model, &DockModel::aircraftChanged, this, &Dock::refreshAircraft);
    connect(m_model, &DockModel::bodyChanged, this, &Dock::refreshBody);
    connect(m_model, &DockModel::surfaceLineChanged, this, &Dock::refreshBody);
    // The info carries the next moves, and new info can also change what the header, the choices
    // and the staged row show. Each of these compares with what it last drew, so calling them all
    // is cheap when little has changed.
    connect(m_model, &DockModel::infoChanged, this, [this] {
        refreshAircraft();
        refreshMoves();
        refreshChoices();
        refreshStaged();
    });
    // One staged instruction shows in four places: the value on its tab, the filled choice, the
    // marked next-move card and the chip with its read-back.
    connect(m_model, &DockModel::stagedChanged, this, [this] {
        refreshTabs();
        refreshChoices();
        refreshMoves();
        refreshStaged();
    });
    connect(m_model, &DockModel::tabChanged, this, [this] {
        refreshTabs();
        refreshChoices();
    });
    connect(m_model, &DockModel::errorChanged, this, &Dock::refreshError);
    connect(m_model, &DockModel::lineTextChanged, this, [this] {
        // Typing goes to the model and can come straight back through this signal. Setting the
        // same text again would move the cursor to the end in the middle of an edit.
        // QLineEdit::setText does not emit textEdited, so a text set here is not sent to the model
        // again.
        if (m_field->text() != m_model->lineText())
            m_field->setText(m_model->lineText());
    });
    if (input)
        connect(input, &ScopeInput::focusTickChanged, this, &Dock::refreshFocus);

    refreshAircraft();
    refreshBody();
    refreshError();
    refreshStaged();
    // The model refreshes last, when every widget exists and every signal is connected, so
    // whatever it reports finds its row.
    m_model->refresh();
}

// Looks from the given widget up through its parents for the nearest dock, so a control nested in
// it gets the right height without being told the size: 30 in a compact dock, 38 in a full one. A
// null widget, or one outside a dock, gets 38.
int Dock::pillHeight(const QWidget *inside)
{
    for (const QWidget *w = inside; w; w = w->parentWidget()) {
        if (auto *dock = qobject_cast<const Dock *>(w))
            return sizesOf(dock->compact()).pill;
    }
    return kFull.pill;
}

// Changing size folds the read-back again. Setting the size it already has returns early, so an
// unfolded read-back stays open and no row is rebuilt.
void Dock::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_readbackOpen = false;
    applySizes();
}

// The lasting widgets are resized in place. The rows made by the refresh methods take their
// measures when built, so their remembered content is voided and they are built again.
void Dock::applySizes()
{
    const Sizes &z = sizesOf(m_compact);
    m_column->setContentsMargins(z.pad, z.pad, z.pad, z.pad);
    m_column->setSpacing(z.spacing);
    m_callsign->setFont(Theme::mono(z.callsign, QFont::DemiBold));
    // The close button follows the typed line's height: 44 - 14 = 30 in the full dock, 38 - 14 =
    // 24 in the compact one.
    m_close->setFixedSize(z.line - 14, z.line - 14);
    m_movesColumn->setDirection(m_compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_movesColumn->setAlignment(m_movesHeading, m_compact ? Qt::AlignVCenter : Qt::Alignment());
    m_sopRow->setContentsMargins(12, z.box - 3, 12, z.box - 3);
    static_cast<FoldLabel *>(m_sopText)->setFolded(m_compact);
    m_stagedColumn->setContentsMargins(z.box, z.box, z.box, z.box);
    m_stagedColumn->setSpacing(z.boxSpacing);
    m_field->setFont(Theme::mono(z.text));
    m_field->setFixedHeight(z.line);
    if (m_talkButton)
        m_talkButton->setFixedHeight(z.line);
    // The hand-off's and the ownership row's pills were made at the other height.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        // A button carrying the dockPill property is a pill, and the property's number is added to
        // the pill height: 2 gives 32 in the compact dock and 40 in the full one. Buttons without
        // the property keep their height.
        if (const QVariant extra = b->property("dockPill"); extra.isValid())
            b->setFixedHeight(z.pill + extra.toInt());
    }
    // The rows made at the other size are made again.
    m_stripShown.clear();
    // The remembered faces say nothing about size. Left as they were, the tabs would compare equal
    // and keep buttons of the old height.
    m_tabsShown.clear();
    // With the tab forgotten too, an open tab's choices count as new and are not held under the
    // pointer, so they are rebuilt at the new size at once.
    m_choicesTab.reset();
    m_choicesShown.clear();
    m_movesShown.clear();
    m_moveMarks.clear();
    m_movesHeight = 0; // measured again at this size
    // An empty list would not do here: with nothing staged it equals the current chips, and Clear
    // and Transmit, which stand in the row even then, would keep their old height. The control
    // character makes a list meant to match no real chips.
    m_chipsShown = {u"\u0001"_s};
    refreshStrip();
    refreshTabs();
    refreshChoices();
    refreshMoves();
    refreshStaged();
}

// Tells how much higher the dock may still grow, row by row: each field is the height of something
// that could yet appear, and keeps its default once that row is shown. The status body has no
// typed line, choices or staged box, so it returns the defaults.
Dock::Room Dock::roomBelow() const
{
    Room room;
    if (m_model->body() == DockModel::Body::status)
        return room;
    const Sizes &z = sizesOf(m_compact);
    // A typed line the reader refuses says so under it, at every seat: the line shown grows
    // the dock downward into its room and never lifts it.
    if (m_error->isHidden())
        room.message = m_error->fontMetrics().lineSpacing() + z.spacing;
    // Choices open under the tab bar, which only the radar body shows.
    if (!m_tabBar->isHidden() && m_choicesArea->isHidden())
        room.choices = z.choice + z.spacing;
    // The staged box as it stands with its read-back on one line, or on two in the full dock
    // (the read-back is the exact line that goes out, shown whole: a further move may wrap it).
    const int lines = static_cast<const FoldLabel *>(m_readback)->folded() ? 1 : 2;
    const QMargins margins = m_stagedColumn->contentsMargins();
    // With a line spacing of 20, the full dock's box is 12 + 12 margins, 2 x 20 read-back, 10
    // spacing and the 38 of the taller buttons: 112. Folded in the compact dock it is 8 + 8 + 20 +
    // 6 + 30 = 72.
    const int box = margins.top() + margins.bottom() + lines * m_readback->fontMetrics().lineSpacing() + z.boxSpacing
        + std::max(z.chip, z.pill);
    // A hidden box will also bring the column's spacing with it. A box already shown can only grow
    // by what it lacks: at 92, with a one-line read-back in the full dock, 20 remain of the 112.
    if (m_stagedBox->isHidden()) {
        room.staged = box + z.spacing;
    } else {
        // The read-back wraps, so the box's height depends on its width; before it has a width the
        // plain hint has to do.
        const int drawn = m_stagedBox->hasHeightForWidth() && m_stagedBox->width() > 0
            ? m_stagedBox->heightForWidth(m_stagedBox->width())
            : m_stagedBox->sizeHint().height();
        // The layout may not have caught up with a new read-back, so the larger of the wanted and
        // the present height counts. A read-back longer than two lines would make the difference
        // negative, hence the floor at 0.
        room.staged = std::max(0, box - std::max(drawn, m_stagedBox->height()));
    }
    return room;
}

int Dock::standingRows() const
{
    int rows = 0;
    int bit = 1;
    for (const QWidget *w : {m_typedLine, m_moves, m_sop, m_ownership, m_surface}) {
        // isHidden tells whether the row itself was hidden. isVisible would be false for every row
        // while the dock is not on screen.
        if (!w->isHidden())
            rows |= bit;
        bit <<= 1;
    }
    if (m_compact && m_readbackOpen)
        rows |= bit;
    return rows;
}

void Dock::refreshFold()
{
    auto *readback = static_cast<FoldLabel *>(m_readback);
    // The fold state is settled before anything else, and the full dock does not fold at all. The
    // test below measures the whole text rather than the fold state, so the button stays when the
    // read-back is open and can fold it again.
    readback->setFolded(m_compact && !m_readbackOpen);
    // Only a read-back longer than its line has more to show.
    const bool longer = m_compact
        && QFontMetrics(readback->font()).horizontalAdvance(readback->text()) > readback->contentsRect().width();
    // Callers that show or hide the read-back have to do so before calling this, since the button
    // follows it. The button's place is kept while it is hidden, so showing it does not change the
    // width just measured.
    m_fold->setVisible(longer && !readback->isHidden());
    m_fold->setIcon(Icons::icon(m_readbackOpen ? u"chevron.up"_s : u"chevron.down"_s, ScopeTheme::accent, 10));
    m_fold->setToolTip(m_readbackOpen ? u"Fold the read-back"_s : u"Show the whole read-back"_s);
}

Dock::~Dock()
{
    // The bubble floats beside the dock, in its parent: it goes with the dock.
    delete m_bubble.data();
}

// Makes the labels empty; refreshAircraft fills the callsign, the route and the three values of
// the now line through the members kept here.
QWidget *Dock::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    m_callsign = plain(QString(), Theme::mono(24, QFont::DemiBold), ScopeTheme::text, header);
    m_callsign->setObjectName(u"dockCallsign"_s);
    row->addWidget(m_callsign, 0, Qt::AlignBaseline);
    m_route = elided(QString(), Theme::font(14), ScopeTheme::textDim, header);
    m_route->setObjectName(u"dockRoute"_s);
    // The route has the row's only stretch and an ignored width hint, so it takes what the
    // callsign, the now line and the close button leave, and is the text that gets shortened in a
    // narrow dock.
    row->addWidget(m_route, 1, Qt::AlignBaseline);
    row->addSpacing(8);

    // The now line: coloured runs side by side, never rich text.
    auto *now = new QWidget(header);
    now->setObjectName(u"dockNow"_s);
    auto *runs = new QHBoxLayout(now);
    runs->setContentsMargins(0, 0, 0, 0);
    runs->setSpacing(0);
    const auto dim = [now](const QString &t) { return plain(t, Theme::mono(14), ScopeTheme::textMuted, now); };
    const auto value = [now] { return plain(QString(), Theme::mono(15, QFont::DemiBold), ScopeTheme::text, now); };
    m_nowAlt = value();
    m_nowSpd = value();
    m_nowHdg = value();
    for (QLabel *l : {dim(u"now "_s), m_nowAlt, dim(u" · "_s), m_nowSpd, dim(u" · "_s), m_nowHdg})
        runs->addWidget(l, 0, Qt::AlignBaseline);
    row->addWidget(now, 0, Qt::AlignBaseline);

    QPushButton *close = plainButton(header, u"dockClose"_s);
    m_close = close;
    close->setFixedSize(30, 30);
    close->setIcon(Icons::icon(u"xmark"_s, ScopeTheme::textDim, 13));
    close->setIconSize(QSize(13, 13));
    close->setToolTip(u"Close"_s);
    close->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
    connect(close, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    row->addWidget(close, 0, Qt::AlignVCenter);
    return header;
}

// Needs the model to exist, for the text and the placeholder. The line's text belongs to the
// model; the field is its editor and starts with whatever the model already holds.
QWidget *Dock::buildTypedLine()
{
    m_typedLine = new QWidget(this);
    m_typedLine->setObjectName(u"dockLine"_s);
    m_lineRow = new QHBoxLayout(m_typedLine);
    m_lineRow->setContentsMargins(0, 0, 0, 0);
    m_lineRow->setSpacing(10);
    m_field = new QLineEdit(m_typedLine);
    m_field->setObjectName(u"dockField"_s);
    m_field->setFont(Theme::mono(15));
    m_field->setFixedHeight(44);
    refreshPlaceholder();
    // Like the command line's field, but the outline stays the same with the focus.
    m_field->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                           " padding: 0 12px; selection-background-color: %4; }"_s
                               .arg(Theme::css(QColor::fromRgbF(0, 0, 0, 0.35f)), Theme::css(ScopeTheme::text),
                                    Theme::css(ScopeTheme::lineStrong), Theme::css(ScopeTheme::accentSoft)));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, ScopeTheme::textMuted);
    m_field->setPalette(palette);
    m_field->setText(m_model->lineText());
    m_lineRow->addWidget(m_field, 1);
    // Typing leaves the error line alone: it tells what went wrong with the last line.
    connect(m_field, &QLineEdit::textEdited, m_model, &DockModel::setLineText);
    // Return passes no text along: the model has had each edit through textEdited, so it submits
    // its own copy.
    connect(m_field, &QLineEdit::returnPressed, m_model, &DockModel::submitLine);
    return m_typedLine;
}

// The dock takes the button over: the previous one is deleted, and null just removes it. Passing
// the button already in place must return early, or it would be deleted and then inserted. It goes
// in front of the field and takes no focus, so that typing is not interrupted.
void Dock::setTalkButton(QWidget *button)
{
    if (m_talkButton == button)
        return;
    delete m_talkButton;
    m_talkButton = button;
    if (button) {
        button->setFocusPolicy(Qt::NoFocus);
        if (m_compact)
            button->setFixedHeight(sizesOf(m_compact).line);
        m_lineRow->insertWidget(0, button, 0, Qt::AlignVCenter);
    }
}

// Takes the bubble over as setTalkButton does the button. It becomes a child of the dock's parent,
// because a child of the dock would be clipped at the dock's edge. Changing the parent hides a
// widget, so placeBubble has to follow to show it.
void Dock::setTalkBubble(QWidget *bubble)
{
    if (m_bubble == bubble)
        return;
    delete m_bubble;
    m_bubble = bubble;
    if (bubble) {
        bubble->setParent(parentWidget());
        placeBubble();
    }
}

// The bubble is in no layout, so it is placed by hand whenever the dock moves, shows, hides or
// changes its body. It stays hidden for the status body, which has no typed line.
void Dock::placeBubble()
{
    if (!m_bubble)
        return;
    const bool shown = isVisible() && m_model->body() != DockModel::Body::status;
    m_bubble->setVisible(shown);
    if (!shown)
        return;
    const QSize hint = m_bubble->sizeHint();
    // Position and size are in the parent's coordinates, shared with the dock: for a dock at y 500
    // and a bubble 40 high, the bubble's top is 500 - 8 - 40 = 452, leaving a gap of 8.
    m_bubble->setGeometry(x(), y() - 8 - hint.height(), hint.width(), hint.height());
    m_bubble->raise();
}

void Dock::moveEvent(QMoveEvent *event)
{
    PanelBackground::moveEvent(event);
    placeBubble();
}

void Dock::refreshAircraft()
{
    const AircraftState &a = m_model->aircraft();
    setText(m_callsign, a.callsign);
    setColour(m_callsign, m_model->isMine() ? ScopeTheme::accent : ScopeTheme::text);
    const QString route = m_model->routeLine();
    if (m_route->text() != route) {
        m_route->setText(route);
        m_route->setToolTip(route.toHtmlEscaped());
    }
    const DockModel::NowLine now = m_model->nowLine();
    setText(m_nowAlt, now.altitude);
    setText(m_nowSpd, now.speed);
    setText(m_nowHdg, now.heading);

    const bool sop = !a.sopNote.isEmpty();
    setText(m_sopText, a.sopNote);
    m_sopText->setToolTip(a.sopNote.toHtmlEscaped());
    // Only a note that comes or goes changes which rows show, so refreshBody runs on that change
    // and not for each new text. The property is unset at first and reads as false.
    if (m_sop->property("hasNote").toBool() != sop) {
        m_sop->setProperty("hasNote", sop);
        refreshBody();
    }
    refreshStrip();
    refreshTabs();
    // With no tab open there are no choices to bring up to date.
    if (m_model->tab())
        refreshChoices();
}

void Dock::refreshStrip()
{
    const QList<DockModel::StripRow> rows = m_model->stripRows();
    // Cells are matched by label and by position, so the same labels in another order also count
    // as a new set.
    bool sameCells = rows.size() == m_stripShown.size();
    for (qsizetype i = 0; sameCells && i < rows.size(); ++i)
        sameCells = rows.at(i).label == m_stripShown.at(i).label;
    if (sameCells) {
        // Same cells: values and colours are written into the existing labels, which spares a
        // rebuild at each snapshot. m_stripValues runs parallel to the rows, one label for each in
        // the same order.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            setText(m_stripValues.at(i), rows.at(i).value);
            setColour(m_stripValues.at(i), rows.at(i).colour);
        }
        m_stripShown = rows;
        return;
    }
    // Cells are keyed by their label: a new set of labels builds the row anew.
    ++m_rebuilds;
    m_stripShown = rows;
    m_stripValues.clear();
    QLayout *layout = m_strip->layout();
    Theme::clearLayoutLater(layout);
    auto *row = static_cast<QHBoxLayout *>(layout);
    // This stretch and the one after the cells centre them in the scroller.
    row->addStretch(1);
    for (const DockModel::StripRow &r : rows) {
        auto *cell = new QWidget(m_strip);
        cell->setObjectName(u"dockCell"_s);
        cell->setAttribute(Qt::WA_StyledBackground);
        cell->setStyleSheet(boxStyle(u"#dockCell"_s, Qt::transparent, ScopeTheme::lineStrong, 8));
        cell->setFixedHeight(sizesOf(m_compact).cell);
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(10, 0, 10, 0);
        h->setSpacing(6);
        h->addWidget(plain(r.label, Theme::mono(11, QFont::Medium), ScopeTheme::textMuted, cell), 0, Qt::AlignVCenter);
        QLabel *value = plain(r.value, Theme::mono(14, QFont::DemiBold), r.colour, cell);
        value->setObjectName(u"dockCellValue"_s);
        value->setProperty("cell", r.label);
        h->addWidget(value, 0, Qt::AlignVCenter);
        m_stripValues.append(value);
        row->addWidget(cell);
        // A child made under a shown dock stays hidden until a queued show, and the height below
        // would leave it out: the row vanished when a cell came or went (an approach clearance).
        cell->show();
    }
    row->addStretch(1);
    fitHeight(m_stripArea);
}

void Dock::refreshTabs()
{
    const QList<DockModel::TabFace> faces = m_model->tabFaces();
    // The open tab is compared separately, since it changes the fill and the chevron even when the
    // titles and values are the same.
    if (faces == m_tabsShown && m_model->tab() == m_tabOpenShown)
        return;
    ++m_rebuilds;
    m_tabsShown = faces;
    m_tabOpenShown = m_model->tab();
    // The tab buttons sit before the stretch and the hand-off place.
    while (m_tabRow->count() > 2) {
        // takeAt hands the layout item to the caller, who must delete it; the widget in it is
        // separate. The button is hidden at once but deleted later, because this can run inside
        // that very button's click: toggling a tab changes the model, and the model's signal leads
        // back here.
        QLayoutItem *item = m_tabRow->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const Sizes &z = sizesOf(m_compact);
    int at = 0;
    for (const DockModel::TabFace &f : faces) {
        const bool open = m_model->tab() == f.tab;
        QPushButton *b = plainButton(m_tabBar, u"dockTab_"_s + DockModel::rawValue(f.tab));
        b->setFixedHeight(z.tab);
        // The fill shows which tab is open, the outline which is lit. Lit wins for the outline: a
        // lit tab gets 0.7 of the accent whether or not it is open, an open one that is not lit
        // 0.4.
        b->setStyleSheet(boxStyle(u"QPushButton"_s, open ? ScopeTheme::accentSoft : alpha(Qt::white, 0.04),
                                  f.lit ? alpha(ScopeTheme::accent, 0.7)
                                        : open ? alpha(ScopeTheme::accent, 0.4) : ScopeTheme::lineStrong,
                                  9));
        auto *face = faceLayout<QHBoxLayout>(b, 6, QMargins(z.tabPad, 0, z.tabPad, 0));
        face->addWidget(plain(f.title, Theme::font(z.text), ScopeTheme::textDim, b), 0, Qt::AlignVCenter);
        if (!f.value.isEmpty()) {
            QLabel *value = plain(f.value, Theme::mono(z.text, QFont::DemiBold), f.lit ? ScopeTheme::accent : ScopeTheme::text, b);
            value->setObjectName(u"dockTabValue"_s);
            face->addWidget(value, 0, Qt::AlignVCenter);
        }
        auto *chevron = new QLabel(b);
        chevron->setTextFormat(Qt::PlainText);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPixmap glyph = Icons::pixmap(u"chevron.down"_s, ScopeTheme::textMuted, 9, devicePixelRatioF());
        if (open && !glyph.isNull())
            glyph = glyph.transformed(QTransform().rotate(180));
        chevron->setPixmap(glyph);
        face->addWidget(chevron, 0, Qt::AlignVCenter);
        // Copied for the click handler, which outlives this loop and the list that `f` refers to.
        const Tab tab = f.tab;
        connect(b, &QPushButton::clicked, m_model, [model = m_model, tab] { model->toggleTab(tab); });
        face->activate(); // sized by its face now, as the next-move cards
        m_tabRow->insertWidget(at++, b);
        b->show(); // counted in the dock's height now, as the strip's cells
    }
}

// Ends in one of three ways: the row stays when its faces are the same, it is held and only
// repainted when the pointer is on it, or it is built anew. The choices' data behind the buttons
// is updated even when the row stays.
void Dock::refreshChoices()
{
    const std::optional<Tab> tab = m_model->tab();
    const QList<DockModel::Choice> choices = tab ? m_model->choices(*tab) : QList<DockModel::Choice>();
    // What pressing does follows the model at click time; only a new face rebuilds the row,
    // so a snapshot never replaces a button under the pointer.
    const auto faces = [](const QList<DockModel::Choice> &list) {
        // A face is the title followed by a plus or minus for filled and for current: "180",
        // staged but not current, gives "180+-". Differences that are not drawn are left out and
        // cause no rebuild.
        QStringList out;
        for (const DockModel::Choice &c : list)
            out << c.title + (c.filled ? u"+"_s : u"-"_s) + (c.current ? u"+"_s : u"-"_s);
        return out;
    };
    const Sizes &z = sizesOf(m_compact);
    const auto paint = [&z](QPushButton *b, const DockModel::Choice &c) {
        QColor text = ScopeTheme::text, fill = alpha(Qt::white, 0.05), outline = ScopeTheme::line;
        // Filled wins over current for text and fill; a choice that is both shows it by its
        // outline alone.
        if (c.filled) {
            text = ScopeTheme::background;
            fill = ScopeTheme::accent;
            outline = c.current ? alpha(ScopeTheme::accent, 0.5) : ScopeTheme::line;
        } else if (c.current) {
            text = ScopeTheme::accent;
            fill = ScopeTheme::accentSoft;
            outline = alpha(ScopeTheme::accent, 0.5);
        }
        b->setStyleSheet(u"QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 9px; padding: 0 %4px; }"_s
                             .arg(Theme::css(text), Theme::css(fill), Theme::css(outline), QString::number(z.tabPad)));
        b->setProperty("filled", c.filled);
        b->setProperty("current", c.current);
    };
    const bool sameFaces = tab == m_choicesTab && faces(choices) == faces(m_choicesShown);
    if (!sameFaces && tab && tab == m_choicesTab && m_choicesArea->widget() && m_choicesHold->holding()) {
        // Another set of values for the same tab under the pointer: each button drawn keeps
        // its value, shown as staged or current as it now is, until the pointer leaves.
        const QList<QPushButton *> drawn = m_choicesArea->widget()->findChildren<QPushButton *>(u"dockChoice"_s);
        // findChildren gives the buttons in the order they were made, which is the order of
        // m_choicesShown, so the same index serves both. The bounds cover either being shorter.
        for (qsizetype i = 0; i < m_choicesShown.size() && i < drawn.size(); ++i) {
            DockModel::Choice &held = m_choicesShown[i];
            const auto now = std::find_if(choices.cbegin(), choices.cend(),
                                          [&held](const DockModel::Choice &c) { return c.title == held.title; });
            // A value the model no longer offers keeps its button and its entry, so a press still
            // means the title on the button; it is merely shown as neither staged nor current.
            if (now != choices.cend()) {
                held = *now;
            } else {
                held.filled = false;
                held.current = false;
            }
            paint(drawn.at(i), held);
        }
        m_choicesHold->hold();
        return;
    }
    // Stored before the early return below: a click reads its choice from this list, so it has to
    // hold the newest data even when the buttons look the same.
    m_choicesShown = choices;
    m_choicesTab = tab;
    // With no tab open at the start both lists are empty and count as equal; the missing widget
    // still makes the first row be built.
    if (sameFaces && m_choicesArea->widget())
        return;
    m_choicesHold->settle();
    ++m_rebuilds;
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addStretch(1);
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const DockModel::Choice &c = choices.at(i);
        QPushButton *b = plainButton(row, u"dockChoice"_s);
        b->setText(buttonText(c.title));
        b->setFont(Theme::mono(z.text, QFont::Medium));
        b->setFixedHeight(z.choice);
        b->setMinimumWidth(m_compact ? 46 : 52);
        paint(b, c);
        // The handler keeps the index and looks the choice up when clicked, so it finds the latest
        // one. The check is needed because the list may have been emptied while the button is
        // still there.
        connect(b, &QPushButton::clicked, this, [this, i] {
            if (i < m_choicesShown.size())
                m_model->pressChoice(m_choicesShown.at(i));
        });
        if (c.approach) {
            // The index lets eventFilter find the approach this button stands for when the pointer
            // enters it.
            b->installEventFilter(this);
            b->setProperty("approachIndex", int(i));
        }
        h->addWidget(b);
    }
    if (tab == Tab::route) {
        QLabel *hint = plain(u"or drag from the aircraft — drop on a fix to go direct"_s, Theme::font(13),
                             ScopeTheme::textMuted, row);
        hint->setContentsMargins(6, 0, 0, 0);
        h->addWidget(hint);
    }
    h->addStretch(1);
    // takeWidget gives the old row to the caller, who has to dispose of it. It is deleted later
    // because a click on one of its buttons may be what led here.
    if (QWidget *old = m_choicesArea->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    row->setAutoFillBackground(false);
    m_choicesArea->setWidget(row);
    fitHeight(m_choicesArea);
    // The area's visibility follows the open tab. A change of tab does not count as the same faces
    // or as held, so it comes as far as this call.
    refreshBody();
}

void Dock::refreshMoves()
{
    const QList<DockInfo::Move> moves = m_model->info() ? m_model->info()->moves : QList<DockInfo::Move>();
    // A card also shows whether its move is staged, which changes without new info, so these marks
    // are compared along with the moves. A move without an item cannot be staged and is marked
    // false.
    QList<std::pair<bool, QString>> marks;
    for (const DockInfo::Move &m : moves)
        marks.append({m.item && m_model->staged().contains(InstructionRules::makeStaged(*m.item)), m.kind});
    if (moves == m_movesShown && marks == m_moveMarks)
        return;
    ++m_rebuilds;
    m_movesShown = moves;
    m_moveMarks = marks;
    auto *cards = static_cast<QHBoxLayout *>(m_moves->layout()->itemAt(1)->layout());
    Theme::clearLayoutLater(cards);
    for (qsizetype i = 0; i < moves.size(); ++i) {
        const DockInfo::Move &m = moves.at(i);
        const bool staged = marks.at(i).first;
        const QColor colour = m.kind == "handoff"_L1 ? ScopeTheme::warning : ScopeTheme::accent;
        QPushButton *card = plainButton(m_moves, u"dockMove"_s);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        card->setStyleSheet(boxStyle(u"QPushButton"_s, alpha(colour, staged ? 0.22 : 0.08), alpha(colour, staged ? 0.9 : 0.6), 11, 1.2));
        card->setProperty("staged", staged);
        // Compact: the move and its reason side by side on one line.
        const int pad = sizesOf(m_compact).card;
        // The cast gives both branches one type, since the row and the column layout are different
        // classes. The vertical padding is 5 in the compact dock and 10 in the full one.
        QBoxLayout *face = m_compact ? static_cast<QBoxLayout *>(faceLayout<QHBoxLayout>(card, 8, QMargins(12, pad, 12, pad)))
                                     : faceLayout<QVBoxLayout>(card, 3, QMargins(14, pad, 14, pad));
        ElidedLabel *label = elided(m.label, Theme::font(m_compact ? 15 : 16, QFont::DemiBold), colour, card);
        ElidedLabel *why = elided(m.why, Theme::font(13), ScopeTheme::textDim, card);
        if (m_compact) {
            // The move reads whole before its reason gives up room.
            label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            // The label keeps its full width up to 90 and may be shortened to 90 beyond that: a
            // label wanting 70 stays at 70, one wanting 140 can shrink to 90.
            label->setMinimumWidth(std::min(label->sizeHint().width(), 90));
            face->addWidget(label, 0, Qt::AlignBaseline);
            face->addWidget(why, 1, Qt::AlignBaseline);
            card->setToolTip(m.label + u" — "_s + m.why);
        } else {
            face->addWidget(label);
            face->addWidget(why);
        }
        // The card passes its position, and the model looks up the move; the cards are rebuilt
        // whenever the moves change, so the positions agree.
        connect(card, &QPushButton::clicked, m_model, [model = m_model, i] { model->pressMove(i); });
        // Its smallest size (its face's) now, not at its layout's queued pass: the dock is
        // measured as the row comes, and placed by that.
        face->activate();
        cards->addWidget(card, 1);
        card->show();
    }
    // Once cards have been shown, the row keeps its greatest height so far when the suggestions
    // end, with the note in their place, so the dock does not jump: after cards 78 high the empty
    // row stays 78. Before any card has been shown the height is 0 and there is no note.
    m_noMoves->setVisible(moves.isEmpty() && m_movesHeight > 0);
    if (moves.isEmpty()) {
        m_moves->setMinimumHeight(m_movesHeight);
    } else {
        m_moves->setMinimumHeight(0);
        m_movesHeight = std::max(m_movesHeight, m_moves->sizeHint().height());
    }
    refreshBody();
}

void Dock::refreshStaged()
{
    const QStringList chips = m_model->chipLabels();
    const QString readback = m_model->readback().isEmpty() ? QString() : u"“"_s + m_model->readback() + u"”"_s;
    setText(m_readback, readback);
    m_readback->setToolTip(readback.toHtmlEscaped());
    // Set before refreshFold, which shows the fold button only beside a read-back that is not
    // hidden.
    m_readback->setVisible(!m_model->readback().isEmpty());
    // Folded again for the next moves once these are gone.
    if (m_model->staged().isEmpty())
        m_readbackOpen = false;
    refreshFold();
    // An empty chip list equals the remembered one on the first call, but the row still has to get
    // Clear and Transmit; the item count tells that it has not been built yet.
    if (chips == m_chipsShown && m_stagedRow->layout()->count() > 0) {
        refreshBody();
        return;
    }
    ++m_rebuilds;
    m_chipsShown = chips;
    QLayout *row = m_stagedRow->layout();
    Theme::clearLayoutLater(row);
    for (qsizetype i = 0; i < chips.size(); ++i) {
        auto *chip = new QWidget(m_stagedRow);
        chip->setObjectName(u"dockChip"_s);
        chip->setAttribute(Qt::WA_StyledBackground);
        chip->setStyleSheet(boxStyle(u"#dockChip"_s, ScopeTheme::accentSoft, Qt::transparent, 8, 0));
        chip->setFixedHeight(sizesOf(m_compact).chip);
        auto *h = new QHBoxLayout(chip);
        h->setContentsMargins(10, 0, 10, 0);
        h->setSpacing(6);
        QLabel *label = plain(chips.at(i), Theme::mono(14, QFont::Medium), ScopeTheme::accent, chip);
        label->setObjectName(u"dockChipLabel"_s);
        h->addWidget(label);
        QPushButton *drop = plainButton(chip, u"dockUnstage"_s);
        drop->setIcon(Icons::icon(u"xmark"_s, ScopeTheme::accent, 10));
        drop->setIconSize(QSize(10, 10));
        drop->setFixedSize(16, 16);
        drop->setToolTip(u"Remove"_s);
        drop->setStyleSheet(u"QPushButton { border: none; background: transparent; }"_s);
        // The position stays right because any change in the chips' labels rebuilds the whole row
        // with new positions.
        connect(drop, &QPushButton::clicked, m_model, [model = m_model, i] { model->unstage(i); });
        h->addWidget(drop);
        static_cast<QHBoxLayout *>(row)->addWidget(chip);
        chip->show();
    }
    // The stretch keeps the chips at the left and pushes Clear and Transmit to the right end.
    static_cast<QHBoxLayout *>(row)->addStretch(1);
    QPushButton *clear = DockControl::dockButton(u"Clear"_s, false, u"dockClear"_s, m_stagedRow);
    connect(clear, &QPushButton::clicked, m_model, &DockModel::clearStaged);
    row->addWidget(clear);
    QPushButton *transmit = DockControl::dockButton(u"Transmit"_s, true, u"dockTransmit"_s, m_stagedRow);
    connect(transmit, &QPushButton::clicked, m_model, &DockModel::transmit);
    row->addWidget(transmit);
    clear->show();
    transmit->show();
    refreshBody();
}

// Decides what stands for each body: radar shows moves, tabs and the open tab's choices; surface
// its own place; status the ownership row. The typed line and the staged box belong to radar and
// surface. It only shows and hides, so it can be called after any change.
void Dock::refreshBody()
{
    const DockModel::Body body = m_model->body();
    const bool radar = body == DockModel::Body::radar;
    const bool tools = body != DockModel::Body::status;
    // Relief runs while its end lies ahead of the world time: with an end at 120 it holds at 119.5
    // and is over at 120. Without a session there is no relief.
    const bool relief = m_model->session() && m_model->session()->reliefUntilSec() > m_model->session()->worldTimeSec();
    // The note belongs to the radar body; the status body shows it only for the player's own
    // aircraft during the relief.
    const bool sop = !m_model->aircraft().sopNote.isEmpty()
        && (radar || (body == DockModel::Body::status && m_model->isMine() && relief));
    // An empty place stays hidden, since a visible one would still take the column's spacing.
    m_surface->setVisible(body == DockModel::Body::surface && m_surface->layout()->count() > 0);
    // Kept after the last suggestion has gone as long as a height is remembered, so refreshMoves
    // can show its note there.
    m_moves->setVisible(radar && (!m_movesShown.isEmpty() || m_movesHeight > 0));
    m_sop->setVisible(sop);
    m_tabBar->setVisible(radar);
    m_choicesArea->setVisible(radar && m_model->tab().has_value());
    m_ownership->setVisible(body == DockModel::Body::status);
    m_stagedBox->setVisible(tools && !m_model->staged().isEmpty());
    m_typedLine->setVisible(tools);
    refreshPlaceholder();
    placeBubble();
    // Comes after the rows are set, because the field takes the focus only when the typed line is
    // visible.
    refreshFocus();
}

void Dock::refreshPlaceholder()
{
    const EngineSession *session = m_model->session();
    // Asked anew at each call, so the hint follows the session's seat; without a session a fixed
    // set of commands is shown.
    const QString commands = session ? CommandLine::seatCommands(*session, true) : u"l180 a50 s210 dSLI c24R ho"_s;
    m_field->setPlaceholderText(u"Hold Space to talk, or type: "_s + commands + u" · Return sends"_s);
}

void Dock::refreshError()
{
    setText(m_error, m_model->error().value_or(QString()));
    m_error->setVisible(m_model->error().has_value());
    // A failed line stays selected: what is typed next replaces it rather than joining it.
    if (m_model->error() && !m_field->text().isEmpty())
        m_field->selectAll();
}

void Dock::refreshFocus()
{
    // As the command line does: the focus comes back for each new aircraft and focus tick.
    const QString identity = m_model->aircraft().id + u'|'
        + QString::number(m_model->input() ? m_model->input()->focusTick() : 0);
    // An identity is remembered only once the focus is really given. While the typed line is not
    // visible nothing is recorded, so the next call with it showing still gives the focus.
    // Otherwise a refresh with the same aircraft and tick leaves the focus where the user put it.
    if (identity == m_focusIdentity || !m_typedLine->isVisible())
        return;
    m_focusIdentity = identity;
    m_field->setFocus(Qt::OtherFocusReason);
}

void Dock::showEvent(QShowEvent *event)
{
    PanelBackground::showEvent(event);
    // Forgetting the identity makes a dock shown again take the focus even for the same aircraft
    // and tick.
    m_focusIdentity.clear();
    refreshFocus();
    placeBubble();
}

void Dock::hideEvent(QHideEvent *event)
{
    PanelBackground::hideEvent(event);
    // The bubble is a sibling of the dock and does not disappear with it by itself.
    placeBubble();
}

bool Dock::event(QEvent *event)
{
    // The base class handles the event first, so the hint read below already reflects the layout
    // change.
    const bool handled = PanelBackground::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        const QSize hint = sizeHint();
        if (hint != m_lastHint) {
            // Stored before the signal: if the receiver moves or resizes the dock and another
            // layout request follows, the hint compares equal and no further signal is sent.
            m_lastHint = hint;
            emit sizeHintChanged();
        }
    }
    return handled;
}

bool Dock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_readback && event->type() == QEvent::Resize)
        refreshFold();
    // The approach under the pointer shows on the charts.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        // Only choices with an approach carry this property, so other watched widgets fall
        // through. Entering looks the approach up in m_choicesShown, which matches the drawn
        // buttons even while the row is held; leaving, or an index past the list, clears the
        // hover.
        const QVariant index = watched->property("approachIndex");
        if (index.isValid()) {
            const int i = index.toInt();
            if (event->type() == QEvent::Enter && i < m_choicesShown.size())
                m_model->setHoverApproach(m_choicesShown.at(i).approach);
            else
                m_model->setHoverApproach(std::nullopt);
        }
    }
    return PanelBackground::eventFilter(watched, event);
}
