/*
 * Paints the chooser's glyphs, seat tabs, facility lines and position rows by hand. A widget keeps
 * the values last given to its setter, asks for a repaint and draws from that copy, without
 * reading the session or the lobby model. Wording and fitting sit in helpers such as statusText(),
 * nameFor() and nameLayout(), which measure with the fonts that the paint code draws with, so a
 * font or margin has to change in both places. The clickable widgets are buttons without keyboard
 * focus; a position row passes its clicks on through the callbacks choose and take.
 */
#include "lobby/SeatRows.h"

#include "theme/ScopeTheme.h"
#include "theme/Theme.h"
#include "lobby/LobbyStyle.h"
#include "lobby/SeatChooser.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// ---- SeatGlyph ------------------------------------------------------------------------

SeatGlyph::SeatGlyph(SeatKind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_color(Theme::text)
{
    // Lets presses through to the widget beneath, so a glyph placed on a button doesn't swallow
    // its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SeatGlyph::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// The outlines are laid out in a box of 24 by 24 with y pointing down; paint() scales them to the
// size asked for. They are meant to be stroked, not filled.
QPainterPath SeatGlyph::figure(SeatKind kind)
{
    QPainterPath p;
    const auto line = [&p](QPointF a, QPointF b) { p.moveTo(a); p.lineTo(b); };
    // Needs at least one point, since the first is read without a check.
    const auto poly = [&p](std::initializer_list<QPointF> pts, bool closed) {
        auto it = pts.begin();
        p.moveTo(*it);
        for (++it; it != pts.end(); ++it)
            p.lineTo(*it);
        if (closed)
            p.closeSubpath();
    };
    switch (kind) {
    case SeatKind::ground:
        line({3, 20}, {21, 20});
        // Left open at the bottom, where the ground line at y 20 already closes the shape. The
        // smaller box above likewise stands on this one's top edge at y 11.
        poly({{5, 20}, {8, 11}, {16, 11}, {19, 20}}, false);
        poly({{9, 11}, {9, 6}, {15, 6}, {15, 11}}, false);
        line({12, 6}, {12, 3});
        break;
    case SeatKind::tower:
        poly({{9, 3}, {15, 3}, {14, 9}, {10, 9}}, true);
        poly({{8, 9}, {16, 9}, {17, 21}, {7, 21}}, true);
        line({12, 3}, {12, 1});
        break;
    case SeatKind::approach:
        p.addEllipse(QRectF(3, 3, 18, 18));
        // Starts at the centre of the circle, on the dot that paint() fills in separately.
        line({12, 12}, {18, 9.5});
        break;
    case SeatKind::center:
        p.addEllipse(QRectF(2.5, 2.5, 19, 19));
        line({2.5, 12}, {21.5, 12});
        p.addEllipse(QRectF(7.5, 2.5, 9, 19));
        break;
    }
    return p;
}

// Draws from the painter's origin, so the caller moves the painter first, as SeatTab does. The
// painter's state is restored at the end, which keeps the scale out of later drawing.
void SeatGlyph::paint(QPainter &painter, SeatKind kind, const QSizeF &size, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The smaller side decides, so the figure keeps its proportions; in an oblong size it stays at
    // the top left. The pen is scaled too: at 20 by 20 the factor is 20/24 and the 1.7 stroke
    // comes out about 1.4 wide.
    const qreal s = std::min(size.width(), size.height()) / 24.0;
    painter.scale(s, s);
    // The one filled part of the figures; figure() returns only outlines to stroke. The dot runs
    // from 10.4 to 13.6, so it is centred on 12.
    if (kind == SeatKind::approach) {
        QPainterPath dot;
        dot.addEllipse(QRectF(10.4, 10.4, 3.2, 3.2));
        painter.fillPath(dot, color);
    }
    QPen pen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.strokePath(figure(kind), pen);
    painter.restore();
}

void SeatGlyph::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, m_kind, size(), m_color);
}

// ---- SeatTab --------------------------------------------------------------------------

QString SeatTab::statusLong(const Values &v)
{
    // Tested before the counts, so zeros that only mean the data isn't there yet don't read as
    // "None open".
    if (!v.ready)
        return QStringLiteral("Opening…");
    // Both counts must be zero: no open seat but 5 aircraft still reads "0 open · 5 aircraft".
    if (v.open == 0 && v.planes == 0)
        return QStringLiteral("None open");
    return QStringLiteral("%1 open · %2 aircraft").arg(v.open).arg(v.planes);
}

QString SeatTab::statusShort(const Values &v)
{
    // These two wordings have no shorter form, so the long one is returned for them.
    if (!v.ready || (v.open == 0 && v.planes == 0))
        return statusLong(v);
    return QStringLiteral("%1 open").arg(v.open);
}

SeatTab::SeatTab(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tab as the pointer enters and leaves; the hover fill in paintEvent()
    // depends on it.
    setAttribute(Qt::WA_Hover);
    // A click on a tab leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SeatTab::setValues(const Values &values)
{
    m_values = values;
    // The texts are painted, not set as the button's text, so a screen reader gets the name from
    // here.
    setAccessibleName(seatKindLabel(values.kind));
    update();
}

// The height policy is fixed, so this 62 is the tab's height, while the width may grow past 220 or
// shrink to 120.
QSize SeatTab::sizeHint() const { return {220, 62}; }
QSize SeatTab::minimumSizeHint() const { return {120, 62}; }

namespace {
// Where the status line may run inside a tab of this width.
qreal tabStatusRoom(qreal width, const QFont &keyFont, int key)
{
    const qreal keyWidth = QFontMetricsF(keyFont).horizontalAdvance(QString::number(key));
    // The fixed parts add up to 92, so a tab 220 wide leaves 128 less the key number's width. The
    // status starts at 62 in paintEvent(), so a text that fits this room ends at least 16 before
    // the key number.
    return width - 14 - 36 - 12 - 12 - 4 - keyWidth - 14;
}
} // namespace

// Chosen from the present width at each call; since paintEvent() calls it, a resized tab picks its
// form anew.
QString SeatTab::statusText() const
{
    const QFont mono = Theme::systemMono(12);
    const qreal room = tabStatusRoom(width(), Theme::systemMono(11), m_values.key);
    const QString longForm = statusLong(m_values);
    if (QFontMetricsF(mono).horizontalAdvance(longForm) <= room)
        return longForm;
    return statusShort(m_values);
}

void SeatTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool sel = m_values.selected;
    const QRectF box = QRectF(rect());
    // Selection wins over hover: a selected tab looks the same with the pointer on it.
    const QColor fill = sel ? LobbyStyle::withAlpha(Theme::accent, 0.1) : underMouse() ? Theme::cardRaised : Theme::card;
    LobbyStyle::roundedRect(painter, box, 12, fill, sel ? Theme::accent : Theme::line, sel ? 1.5 : 1.0);

    const QRectF tile(14, (height() - 36) / 2.0, 36, 36);
    LobbyStyle::roundedRect(painter, tile, 9, sel ? LobbyStyle::withAlpha(Theme::accent, 0.18) : Theme::cardSelected);
    painter.save();
    // The glyph paints from the origin, so the painter is moved into the tile; 8 on each side
    // centres 20 in 36.
    painter.translate(tile.topLeft() + QPointF(8, 8));
    SeatGlyph::paint(painter, m_values.kind, QSizeF(20, 20), sel ? Theme::accent : Theme::text);
    painter.restore();

    const QFont keyFont = Theme::systemMono(11);
    const QString key = QString::number(m_values.key);
    const qreal keyWidth = QFontMetricsF(keyFont).horizontalAdvance(key);
    painter.setFont(keyFont);
    painter.setPen(sel ? Theme::accent : Theme::textMuted);
    painter.drawText(QRectF(width() - 14 - keyWidth, 0, keyWidth, height()), Qt::AlignVCenter | Qt::AlignRight, key);

    const qreal textX = tile.right() + 12;
    const QFont titleFont = Theme::systemFont(16, QFont::DemiBold);
    const QFont statusFont = Theme::systemMono(12);
    const qreal titleH = QFontMetricsF(titleFont).height();
    const qreal statusH = QFontMetricsF(statusFont).height();
    // Centres the two lines and the gap of 2 as one block: with line heights of 19 and 15, (62 -
    // 19 - 2 - 15) / 2 puts the top at 13.
    const qreal top = (height() - titleH - 2 - statusH) / 2.0;
    // The title stops short of the key number (a spacer of at least 4 between them).
    const qreal titleRoom = std::max<qreal>(0, width() - textX - 4 - keyWidth - 14);
    painter.setFont(titleFont);
    painter.setPen(Theme::text);
    painter.drawText(QRectF(textX, top, titleRoom, titleH), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(seatKindLabel(m_values.kind), Qt::ElideRight, titleRoom));
    painter.setFont(statusFont);
    painter.setPen(sel ? Theme::accent : Theme::textMuted);
    painter.drawText(QRectF(textX, top + titleH + 2, width() - textX - 14, statusH), Qt::AlignLeft | Qt::AlignVCenter,
                     statusText());
}

// ---- FacilityLine ---------------------------------------------------------------------

FacilityLine::FacilityLine(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FacilityLine::setValues(const QString &name, qsizetype count, bool selected)
{
    m_name = name;
    m_count = count;
    m_selected = selected;
    setAccessibleName(name);
    update();
}

QSize FacilityLine::sizeHint() const { return {176, 34}; }

void FacilityLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A line that is neither selected nor under the pointer gets no fill, so what lies behind it
    // shows through.
    if (m_selected)
        LobbyStyle::roundedRect(painter, QRectF(rect()), 7, Theme::cardSelected);
    else if (underMouse())
        LobbyStyle::roundedRect(painter, QRectF(rect()), 7, Theme::card);
    const QFont countFont = Theme::systemMono(12);
    const QString count = QString::number(m_count);
    const qreal countW = QFontMetricsF(countFont).horizontalAdvance(count);
    painter.setFont(countFont);
    painter.setPen(m_selected ? Theme::accent : Theme::textMuted);
    painter.drawText(QRectF(width() - 10 - countW, 0, countW, height()), Qt::AlignVCenter | Qt::AlignRight, count);
    // Given the same count and width as this paint, so the room it measures equals the width of
    // the rectangle drawn into below.
    const auto [nameFont, name] = nameFor(m_name, m_count, m_selected, width());
    painter.setFont(nameFont);
    painter.setPen(m_selected ? Theme::text : Theme::textDim);
    painter.drawText(QRectF(10, 0, width() - 20 - countW - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
}

// Shrinks the name before cutting it: sizes 14, 13 and 12 are tried in turn, and only a name too
// wide at 12 is elided. The selected line is measured in its heavier weight, so a name may come
// out smaller once selected.
std::pair<QFont, QString> FacilityLine::nameFor(const QString &name, qsizetype count, bool selected, qreal width)
{
    const qreal countW = QFontMetricsF(Theme::systemMono(12)).horizontalAdvance(QString::number(count));
    const qreal room = width - 20 - countW - 6;
    QFont font;
    for (qreal size = 14; size >= 12; --size) {
        font = Theme::systemFont(size, selected ? QFont::DemiBold : QFont::Normal);
        if (QFontMetricsF(font).horizontalAdvance(name) <= room)
            return {font, name};
    }
    // The font still holds the last size tried, 12.
    return {font, QFontMetricsF(font).elidedText(name, Qt::ElideRight, room)};
}

// ---- PositionLine ---------------------------------------------------------------------

QString PositionLine::workerText(const OpenPosition &position, const QStringList &fields)
{
    QStringList short_;
    // A leading K is dropped from each field, so "KSFO" shows as "SFO"; other fields are kept
    // whole.
    for (const QString &field : fields)
        short_.append(field.startsWith(QLatin1Char('K')) ? field.mid(1) : field);
    const QString detail = short_.join(QStringLiteral(" · "));
    const QString &worker = position.workedBy;
    // A taken seat shows this text alone, without its fields.
    if (worker == QLatin1String("human"))
        return QStringLiteral("Taken by another controller");
    if (worker == QLatin1String("kestrel") || worker == QLatin1String("stand-in")) {
        QString text = worker == QLatin1String("kestrel") ? QStringLiteral("Kestrel") : QStringLiteral("Kestrel's stand-in");
        text += QStringLiteral(" is working it");
        if (!detail.isEmpty())
            text += QStringLiteral(" · ") + detail;
        return text;
    }
    // Any other worker value ends here, an empty one included. Known fields stand on their own,
    // without saying who works the seat; the sentence appears only when there are none.
    return detail.isEmpty() ? QStringLiteral("The computer is working it") : detail;
}

QColor PositionLine::workerColor(const OpenPosition &position)
{
    const QString &worker = position.workedBy;
    // This accent comes from ScopeTheme, while the rest of the row takes its accent from Theme.
    if (worker == QLatin1String("kestrel") || worker == QLatin1String("stand-in"))
        return ScopeTheme::accent;
    if (worker == QLatin1String("human"))
        return Theme::textMuted;
    return Theme::textDim;
}

// 3 of 12 gives 0.25, and 15 of 12 is capped at a full bar. A maximum of zero gives infinity or
// not-a-number, which the finite check turns into a full bar before the cap is applied.
qreal PositionLine::loadFraction(qint64 count, qint64 maxCount)
{
    const double q = double(count) / double(maxCount);
    if (!std::isfinite(q))
        return 1.0;
    return std::min(q, 1.0);
}

// nameLayout() measures this string and paintEvent() draws it, so both go by the same text.
const QString PositionLine::kBadge = QStringLiteral("START HERE");

PositionLine::PositionLine(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Notes that this very row has had a full click, which the double click asks for before it
    // takes the seat. The flag is set before the callback runs, so it doesn't depend on what the
    // callback does to the row.
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_clicked = true;
        if (choose)
            choose();
    });
}

void PositionLine::setValues(const OpenPosition &position, const QStringList &fields, qint64 maxCount, bool featured,
                             bool selected)
{
    m_position = position;
    m_fields = fields;
    m_maxCount = maxCount;
    m_featured = featured;
    m_selected = selected;
    const bool human = SeatChooser::workedByHuman(position);
    // Still pressable: the chooser hears a click on a taken seat (it selects nothing then, and
    // drops the selection the player clicked away from), but nothing marks it as choosable.
    setCursor(human ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAccessibleName(position.label);
    // Emptied for a taken seat, where a click brings up no briefing.
    setAccessibleDescription(human ? QString() : QStringLiteral("Shows its briefing"));
    update();
}

// Changes the highlight alone, without the full set of values, and skips the repaint when nothing
// changes.
void PositionLine::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize PositionLine::sizeHint() const { return {420, 48}; }

void PositionLine::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The clicks reach the button too; the double click adds the take.
    if (event->button() == Qt::LeftButton && m_clicked && !SeatChooser::workedByHuman(m_position) && take) {
        // Called last, so nothing of this row is touched after the callback returns. The base
        // class is skipped as well: the button isn't pressed a second time, and the coming release
        // sends no second click.
        take();
        return;
    }
    // Qt handles this as an ordinary press, so a quick second click still reaches choose() on
    // release.
    QAbstractButton::mouseDoubleClickEvent(event);
}

void PositionLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool human = SeatChooser::workedByHuman(m_position);
    // Applies to all that is painted after it, so the bar, the texts and a selection frame fade
    // together.
    if (human)
        painter.setOpacity(0.55);
    const QRectF box = QRectF(rect());
    if (m_selected)
        LobbyStyle::roundedRect(painter, box, 9, LobbyStyle::withAlpha(Theme::accent, 0.12),
                                LobbyStyle::withAlpha(Theme::accent, 0.6));
    else if (underMouse() && !human)
        LobbyStyle::roundedRect(painter, box, 9, Theme::cardRaised);

    // From the right: frequency (62), count (28), load bar (64), each 14 apart.
    qreal right = width() - 12;
    const QFont mono = Theme::systemMono(13);
    painter.setFont(mono);
    painter.setPen(human ? Theme::textMuted : Theme::accent);
    painter.drawText(QRectF(right - 62, 0, 62, height()), Qt::AlignVCenter | Qt::AlignRight, m_position.freq);
    right -= 62 + 14;
    painter.setPen(Theme::textDim);
    painter.drawText(QRectF(right - 28, 0, 28, height()), Qt::AlignVCenter | Qt::AlignRight,
                     QString::number(m_position.aircraftCount));
    right -= 28 + 14;
    const QRectF bar(right - 64, (height() - 4) / 2.0, 64, 4);
    LobbyStyle::roundedRect(painter, bar, 2, Theme::track);
    const qreal f = loadFraction(m_position.aircraftCount, m_maxCount);
    // With no aircraft only the empty track is drawn.
    if (f > 0)
        LobbyStyle::roundedRect(painter, QRectF(bar.topLeft(), QSizeF(64 * f, 4)), 2, Theme::accent);
    // The name keeps 8 clear of the bar. In a row 420 wide the frequency starts at 346, the count
    // at 304 and the bar at 226, so the text must end by 218.
    right -= 64 + 8;

    const QFont labelFont = Theme::systemFont(15, QFont::DemiBold);
    const QFont workerFont = Theme::systemFont(12);
    const qreal labelH = QFontMetricsF(labelFont).height();
    const qreal workerH = QFontMetricsF(workerFont).height();
    const qreal top = (height() - labelH - 2 - workerH) / 2.0;
    // Measured from the left margin of 12: 218 - 12 leaves 206 in a row 420 wide.
    qreal room = right - 12;
    QString label = m_position.label;
    const NameLayout name = nameLayout(label, m_featured, room);
    label = name.label;
    const QFont badgeFont = PositionLine::badgeFont();
    // The extra 8 becomes the gap before the worker text when the badge sits on the second line.
    const qreal badgeW = m_featured ? QFontMetricsF(badgeFont).horizontalAdvance(kBadge) + 8 : 0;
    painter.setFont(labelFont);
    painter.setPen(human ? Theme::textMuted : Theme::text);
    // Measured after any cut, because a badge beside the name is placed by the width that is
    // really drawn.
    const qreal labelW = QFontMetricsF(labelFont).horizontalAdvance(label);
    painter.drawText(QRectF(12, top, labelW + 1, labelH), Qt::AlignLeft | Qt::AlignVCenter, label);
    qreal workerX = 12;
    if (m_featured) {
        painter.setFont(badgeFont);
        painter.setPen(Theme::accent);
        if (name.badgeBelow) {
            painter.drawText(QRectF(12, top + labelH + 2, badgeW, workerH), Qt::AlignLeft | Qt::AlignVCenter, kBadge);
            workerX += badgeW;
        } else {
            painter.drawText(QRectF(12 + labelW + 8, top, badgeW, labelH), Qt::AlignLeft | Qt::AlignVCenter, kBadge);
        }
    }
    // A badge on the second line takes its width from the worker text: with a room of 206 and a
    // badge width of 80, 126 are left. The floor of zero guards very narrow rows.
    const qreal workerRoom = std::max<qreal>(0, room - (workerX - 12));
    painter.setFont(workerFont);
    painter.setPen(workerColor(m_position));
    painter.drawText(QRectF(workerX, top + labelH + 2, workerRoom, workerH), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(workerFont).elidedText(workerText(m_position, m_fields), Qt::ElideRight, workerRoom));
}

// Used for both measuring and drawing. The letter spacing widens the text, so a width taken with a
// plain font would come out too small.
QFont PositionLine::badgeFont()
{
    QFont f = Theme::systemFont(10, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}

PositionLine::NameLayout PositionLine::nameLayout(const QString &label, bool featured, qreal room)
{
    // Must stay the same font as the label's in paintEvent(), or the fit worked out here won't
    // hold when drawn.
    const QFontMetricsF labelMetrics(Theme::systemFont(15, QFont::DemiBold));
    const qreal labelW = labelMetrics.horizontalAdvance(label);
    // The seat's name comes first: the badge steps down to the second line before the name
    // would be cut.
    const bool beside = labelW + 8 + QFontMetricsF(badgeFont()).horizontalAdvance(kBadge) <= room;
    // With a room of 206 and a badge 70 wide, a name of 120 needs 198 and keeps the badge beside
    // it. A name of 140 would need 218, so the badge goes below and the name stays whole; it is
    // cut only when wider than the room by itself. Without the featured mark the badge's fit
    // doesn't matter.
    return {labelMetrics.elidedText(label, Qt::ElideRight, std::max<qreal>(0, room)), featured && !beside};
}
