/*
 * Shows the dock model's surface line as a wrapping row of widgets and sends hovers and presses
 * back to the model. Each surfaceLineChanged runs refresh(), which matches the new items to the
 * widgets of the last run by identity and kind, updates or makes them, and discards the rest.
 * makeItem() decides what an item becomes, and fitRows() then reserves the height the wrapped rows
 * take. The model is held through a guarded pointer and is tested before a refresh or a chip uses
 * it.
 */
#include "panels/SurfaceLineView.h"

#include "instructions/DockControl.h"
#include "lobby/FlowLayout.h"
#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QColor lineAlpha(const QColor &c, qreal a)
{
    QColor out = c;
    out.setAlphaF(float(a));
    return out;
}

// One command item: its face follows the item; the pointer and a press go to the dock's model.
class SurfaceChip : public QPushButton
{
public:
    SurfaceChip(DockModel *model, QWidget *parent) : QPushButton(parent), m_model(model)
    {
        setObjectName(u"surfaceChip"_s);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        auto *row = new QHBoxLayout(this);
        row->setSpacing(6);
        // The layout must not set the button's minimum size from its contents; sizeHint() below
        // reads the layout and fixes the height itself.
        row->setSizeConstraint(QLayout::SetNoConstraint);
        m_check = new QLabel(this);
        m_check->setObjectName(u"surfaceChipCheck"_s);
        // Both labels let the mouse through, so hovers and presses over the text or the checkmark
        // reach the button beneath.
        m_check->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_title = new QLabel(this);
        m_title->setObjectName(u"surfaceChipTitle"_s);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_check);
        row->addWidget(m_title);
        connect(this, &QPushButton::clicked, this, [this] {
            if (m_model)
                m_model->pressSurfaceItem(m_item);
        });
    }

    void setItem(const SurfaceDockLine::Item &item)
    {
        // Compared before m_item is overwritten. A pointer resting on the chip gets no new enter
        // event, so a changed preview has to be sent to the model from here.
        const bool newPath = m_hovered && !(m_item.preview == item.preview);
        m_item = item;
        if (newPath && m_model)
            m_model->hoverSurfaceItem(m_item);
        const bool staged = item.staged.value_or(false);
        const bool go = item.go.value_or(false);
        // Staged outranks current: an item that is both gets the accent fill and outline and no
        // checkmark.
        const bool current = item.cur.value_or(false) && !staged;
        // Held wins over go for the colour, so a held go item is muted, though its title stays
        // demi-bold and its outline keeps the stronger 0.7 alpha.
        const QColor base = item.held.value_or(false) ? ScopeTheme::textMuted : go ? ScopeTheme::accent : ScopeTheme::text;
        const QColor fore = current ? ScopeTheme::good : base;

        m_check->setVisible(current);
        // The pixmap is drawn again on each update because its colour and the screen's pixel ratio
        // are baked into it.
        if (current)
            m_check->setPixmap(Icons::pixmap(u"checkmark"_s, fore, 12, devicePixelRatioF()));
        m_title->setText(SurfaceLineView::chipTitle(item));
        m_title->setFont(Theme::font(16, go ? QFont::DemiBold : QFont::Medium));
        m_title->setStyleSheet(u"QLabel { color: %1; background: transparent; }"_s.arg(Theme::css(fore)));
        const int pad = item.wide.value_or(true) ? 16 : 12; // only an explicit false narrows it
        layout()->setContentsMargins(pad, 0, pad, 0);
        updateGeometry();
        setToolTip(Theme::plainToolTip(item.title.value_or(QString())));

        // An unstaged fill is tinted from base, not fore, so a current chip turns green in its
        // text and outline but not in its background.
        const QColor fill = staged ? lineAlpha(ScopeTheme::accent, 0.22) : lineAlpha(base, 0.07);
        const QColor outline = staged ? ScopeTheme::accent
            : current               ? lineAlpha(ScopeTheme::good, 0.6)
                                    : lineAlpha(base, go ? 0.7 : 0.3);
        const qreal width = staged ? 1.6 : 1.0;
        setStyleSheet(u"QPushButton { background: %1; border: %2px solid %3; border-radius: 10px; }"_s.arg(
            Theme::css(fill), QString::number(width), Theme::css(outline)));
        setProperty("padding", pad);
    }

    // As wide as its face needs, 44 high.
    QSize sizeHint() const override { return {layout()->sizeHint().width(), 44}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The line dropped this chip: the pointer's preview must not outlive it.
    void dropped()
    {
        if (m_hovered && m_model)
            m_model->hoverSurfaceItem(std::nullopt);
        m_hovered = false;
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QPushButton::enterEvent(event);
        m_hovered = true;
        if (m_model)
            m_model->hoverSurfaceItem(m_item);
    }
    void leaveEvent(QEvent *event) override
    {
        QPushButton::leaveEvent(event);
        m_hovered = false;
        if (m_model)
            m_model->hoverSurfaceItem(std::nullopt);
    }

private:
    QPointer<DockModel> m_model;
    SurfaceDockLine::Item m_item;
    QLabel *m_check = nullptr;
    QLabel *m_title = nullptr;
    bool m_hovered = false;
};

} // namespace

QString SurfaceLineView::chipTitle(const SurfaceDockLine::Item &item)
{
    return item.text.value_or(item.cmd.value_or(QString()));
}

SurfaceLineView::SurfaceLineView(DockModel *model, CabButton cabButton, QWidget *parent)
    : QWidget(parent), m_model(model), m_cabButton(std::move(cabButton))
{
    setObjectName(u"surfaceLine"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QFont labelFont = Theme::mono(11, QFont::Medium);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    m_label = Theme::label(QString(), labelFont, ScopeTheme::textMuted, this);
    m_label->setObjectName(u"surfaceLineLabel"_s);
    m_label->setWordWrap(false);
    column->addWidget(m_label);
    m_row = new QWidget(this);
    m_flow = new FlowLayout(8, m_row);
    column->addWidget(m_row);
    connect(model, &DockModel::surfaceLineChanged, this, &SurfaceLineView::refresh);
    refresh();
}

// Returns null for an unknown slot, and for a cab without a callback, a session or a button to
// offer. refresh() records nothing for a null, so the next change of the line tries that item
// again.
QWidget *SurfaceLineView::makeItem(const SurfaceDockLine::Item &item)
{
    if (!item.slot) {
        auto *chip = new SurfaceChip(m_model, m_row);
        chip->setItem(item);
        return chip;
    }
    if (*item.slot == "handoff"_L1)
        return new DockControl(m_model, DockControl::Kind::handOff, m_row);
    if (*item.slot == "release"_L1)
        return new DockControl(m_model, DockControl::Kind::release, m_row); // empty unless a release is needed
    // The callback takes the session by reference, so a model without one must be ruled out before
    // the call.
    if (*item.slot == "cab"_L1 && m_cabButton && m_model->session()) {
        QWidget *cab = m_cabButton(*m_model->session(), m_model->aircraft());
        // The button is made without knowing its parent; reparenting puts it in the row, which
        // then owns it like the other items.
        if (cab)
            cab->setParent(m_row);
        return cab;
    }
    return nullptr;
}

void SurfaceLineView::refresh()
{
    if (!m_model)
        return;
    const std::optional<SurfaceDockLine> &line = m_model->surfaceLine();
    setVisible(line.has_value());
    // Without a line the list is empty, so the loop below keeps nothing and every existing widget
    // is discarded.
    const QList<SurfaceDockLine::Item> items = line ? line->items : QList<SurfaceDockLine::Item>();
    if (line)
        m_label->setText(line->label.toUpper());

    // Out of the row first (kept), then back in the line's order.
    while (QLayoutItem *li = m_flow->takeAt(0))
        delete li;
    // Deleting the layout items left the widgets alive as children of m_row. These two tables
    // become the next m_items and m_kinds, while m_items itself is emptied of what is reused.
    QHash<QString, QWidget *> kept;
    QHash<QString, QString> kinds;
    for (const SurfaceDockLine::Item &item : items) {
        const QString id = item.id();
        if (kept.contains(id))
            continue; // one widget per identity
        const QString kind = item.slot.value_or(u"chip"_s);
        // A widget is reused only for the same kind: an identity that was a chip and is now
        // "release" gets a new widget, and its old chip stays in m_items to be discarded. take()
        // removes a reused widget so that the cleanup below can't reach it.
        QWidget *w = m_kinds.value(id) == kind ? m_items.take(id) : nullptr;
        if (!w) {
            w = makeItem(item);
            if (w)
                ++m_made;
        } else if (auto *chip = dynamic_cast<SurfaceChip *>(w)) {
            chip->setItem(item);
        }
        if (!w)
            continue;
        kept.insert(id, w);
        kinds.insert(id, kind);
        m_flow->addWidget(w);
    }
    for (QWidget *gone : std::as_const(m_items)) {
        // A chip removed under the pointer may get no leave event in time, so its preview is
        // withdrawn here.
        if (auto *chip = dynamic_cast<SurfaceChip *>(gone))
            chip->dropped();
        if (gone) {
            // Hidden at once because deletion waits for the event loop; that wait lets a widget
            // finish an event it is still handling.
            gone->hide();
            gone->deleteLater();
        }
    }
    m_items = kept;
    m_kinds = kinds;
    fitRows();
}

void SurfaceLineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRows();
}

void SurfaceLineView::fitRows()
{
    // The column has no side margins, so this widget's width is also the row's, even before the
    // layout has resized m_row. The lower bound of 1 covers a widget not yet given a width.
    const int height = m_flow->heightForWidth(std::max(1, width()));
    // Acting only on a changed height keeps a resize from requesting another layout, and so
    // another resize, every time.
    if (m_row->minimumHeight() != height) {
        m_row->setMinimumHeight(height);
        updateGeometry();
    }
}
