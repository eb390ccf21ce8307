/*
 * Paints one aircraft's strip and decides when it must be painted again. setItem() takes in a new
 * TrafficItem, works out its altitude text and asks for a repaint only if something visible
 * differs; setSelected() does the same for the highlight. paintEvent() then draws everything from
 * the stored item, altitude text and selection. The height calculation and the painting share the
 * same paddings and font functions, so a change to one of these moves both.
 */
#include "panels/TrafficStrip.h"

#include "theme/CardPicture.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QCursor>
#include <QToolTip>

#include <cmath>

namespace {

constexpr qreal kPadH = 14;
constexpr qreal kPadV = 11;
constexpr qreal kLineGap = 6;
constexpr qreal kRadius = 12;

// The fonts are function statics, built on first use rather than at program start, when Qt's font
// system may not be ready. Once built they stay as they are for the life of the program.
const QFont &callsignFont()
{
    static const QFont f = Theme::mono(17, QFont::Medium);
    return f;
}
const QFont &typeFont()
{
    static const QFont f = Theme::mono(13);
    return f;
}
const QFont &badgeFont()
{
    static const QFont f = Theme::mono(11, QFont::Medium);
    return f;
}
const QFont &altitudeFont()
{
    static const QFont f = Theme::mono(16);
    return f;
}
const QFont &lineFont(bool need)
{
    static const QFont regular = Theme::font(15);
    static const QFont medium = Theme::font(15, QFont::Medium);
    return need ? medium : regular;
}

qreal firstLineHeight()
{
    return QFontMetricsF(callsignFont()).height();
}

qreal secondLineHeight()
{
    // Measured with the medium font used for needs, so a strip keeps its height when a need comes
    // or goes.
    return QFontMetricsF(lineFont(true)).height();
}

bool sameShown(const TrafficItem &a, const TrafficItem &b)
{
    // Compares what the strip shows, plus the id. Position, speed and the like are left out, so a
    // snapshot that changes only those costs no repaint. The altitude is compared separately in
    // setItem(), as text.
    return a.ac.id == b.ac.id && a.ac.callsign == b.ac.callsign && a.ac.type == b.ac.type && a.need == b.need
        && a.finishing == b.finishing && a.doing == b.doing && a.coming == b.coming;
}

} // namespace

TrafficStrip::TrafficStrip(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(stripHeight());
}

int TrafficStrip::stripHeight()
{
    // Rounded up, because a widget's height is a whole number and rounding down could clip the
    // second line.
    static const int h = int(std::ceil(kPadV + firstLineHeight() + kLineGap + secondLineHeight() + kPadV));
    return h;
}

QSize TrafficStrip::sizeHint() const
{
    return QSize(200, stripHeight());
}

void TrafficStrip::setItem(const TrafficItem &item)
{
    const QString altitude = TrafficItem::altitudeText(item.ac);
    const bool changed = !sameShown(item, m_item) || altitude != m_altitude;
    // Stored even when nothing visible changed, so item() gives the latest state. It also has to
    // come before secondLine(), which reads m_item.
    m_item = item;
    if (!changed)
        return;
    m_altitude = altitude;
    setAccessibleName(item.ac.callsign);
    const QString tip = Theme::plainToolTip(secondLine());
    if (tip != toolTip()) {
        // A tip up for this strip reads its new line where it stands, rather than going.
        const bool up = QToolTip::isVisible() && underMouse() && QToolTip::text() == toolTip();
        // Whether the tip is up has to be worked out before this call, since that test compares
        // the shown text with the old tip.
        setToolTip(tip);
        if (up && !tip.isEmpty())
            QToolTip::showText(QCursor::pos(), tip, this);
    }
    update();
}

void TrafficStrip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QString TrafficStrip::secondLine() const
{
    // A need takes the place of what the aircraft is doing; the two are never shown together.
    return m_item.need ? m_item.need->text : m_item.doing;
}

QColor TrafficStrip::lineColor(const TrafficItem &item)
{
    if (item.need)
        return item.need->bad ? ScopeTheme::danger : ScopeTheme::warning;
    return item.coming ? ScopeTheme::textMuted : ScopeTheme::textDim;
}

void TrafficStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1-wide border, centred on this edge, covers whole pixels:
    // a left edge at 0.5 gives a line from 0 to 1.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    CardPicture::draw(p, box, kRadius, m_selected ? ScopeTheme::accentSoft : QColor::fromRgbF(1, 1, 1, 0.035f),
                      Qt::NoPen);

    // Invalid without a need. That is harmless, as the border below falls back on it only when the
    // strip is unselected and so must have a need.
    const QColor stripe = m_item.need ? lineColor(m_item) : QColor();
    if (m_item.need)
    {
        // The strip's own outline cut to its leading 3 pt: rounded at the two leading corners only.
        QPainterPath shape;
        shape.addRoundedRect(box, kRadius, kRadius);
        QPainterPath band;
        band.addRect(QRectF(box.left(), box.top(), 3, box.height()));
        p.fillPath(shape.intersected(band), stripe);
    }
    if (m_selected || m_item.need) {
        // Selection wins over the need for the border; the stripe at the leading edge still shows
        // the need.
        QColor border = m_selected ? ScopeTheme::accent : stripe;
        border.setAlphaF(m_selected ? 0.6f : 0.35f);
        CardPicture::draw(p, box, kRadius, Qt::transparent, QPen(border, 1));
    }

    const qreal left = kPadH;
    const qreal right = width() - kPadH;
    const QFontMetricsF callsignMetrics(callsignFont());
    // One baseline for the whole first line, so texts in four font sizes sit level.
    const qreal baseline = kPadV + callsignMetrics.ascent();

    // The altitude keeps its place at the right; the callsign gives way when room runs out.
    const QFontMetricsF altMetrics(altitudeFont());
    const qreal altWidth = altMetrics.horizontalAdvance(m_altitude);
    p.setFont(altitudeFont());
    p.setPen(ScopeTheme::text);
    p.drawText(QPointF(right - altWidth, baseline), m_altitude);

    qreal x = left;
    // Width left for callsign, type and badge together. With a strip 200 wide and an altitude 40
    // wide, right is 186 and room is 186 - 40 - 4 - 14 = 128, so they must end by x = 142. On a
    // very narrow strip this goes negative, hence the clamps to 0 below.
    const qreal room = right - altWidth - 4 - left;
    const QColor callsignColour = m_item.finishing || m_item.coming ? ScopeTheme::textDim : ScopeTheme::text;
    const QString callsign = callsignMetrics.elidedText(m_item.ac.callsign, Qt::ElideRight, std::max<qreal>(room, 0));
    p.setFont(callsignFont());
    p.setPen(callsignColour);
    p.drawText(QPointF(x, baseline), callsign);
    x += callsignMetrics.horizontalAdvance(callsign) + 8;

    const QFontMetricsF typeMetrics(typeFont());
    // The type gets what the callsign left. Continuing the example, a callsign 70 wide moves x to
    // 14 + 70 + 8 = 92, which leaves 142 - 92 = 50.
    const QString type = typeMetrics.elidedText(m_item.ac.type, Qt::ElideRight, std::max<qreal>(left + room - x, 0));
    p.setFont(typeFont());
    p.setPen(ScopeTheme::textMuted);
    p.drawText(QPointF(x, baseline), type);
    x += typeMetrics.horizontalAdvance(type) + 8;

    if (m_item.finishing) {
        const QFontMetricsF badgeMetrics(badgeFont());
        const QString auto_ = QStringLiteral("AUTO");
        const QRectF badge(x, baseline - badgeMetrics.ascent() - 1, badgeMetrics.horizontalAdvance(auto_) + 10,
                           badgeMetrics.height() + 2);
        // The badge is drawn whole or not at all. After a type 40 wide, x is 140 and the badge
        // would pass 142, so it is dropped.
        if (badge.right() <= left + room) {
            QPainterPath pill;
            pill.addRoundedRect(badge, 4, 4);
            p.fillPath(pill, ScopeTheme::accentSoft);
            p.setFont(badgeFont());
            p.setPen(ScopeTheme::accent);
            p.drawText(QPointF(badge.left() + 5, baseline), auto_);
        }
    }

    const QString line = secondLine();
    if (!line.isEmpty()) {
        const QFont &font = lineFont(m_item.need.has_value());
        const QFontMetricsF metrics(font);
        // Repeats the sum in stripHeight(); the two must change together or the second line leaves
        // its place.
        const qreal top = kPadV + callsignMetrics.height() + kLineGap;
        p.setFont(font);
        p.setPen(lineColor(m_item));
        // Cut to the space between the paddings; the tooltip set in setItem() is made from the
        // uncut line.
        p.drawText(QPointF(left, top + metrics.ascent()), metrics.elidedText(line, Qt::ElideRight, right - left));
    }
}
