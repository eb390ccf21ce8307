/*
 * Paints one button face from a Face description and keeps the result in a pixmap. The static
 * functions build the ready descriptions, and the constructor copies one in. Each setter that
 * really changes something goes through changed(), which drops the pixmap, may work out the size
 * hint again and asks for a repaint. The next paintEvent then has drawFace() fill a new pixmap,
 * and later paints copy it. Anything new that alters the look must therefore also call changed().
 */
#include "scope/FaceButton.h"

#include "theme/Icons.h"
#include "theme/ScopeTheme.h"
#include "theme/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor alpha(const QColor &c, qreal a)
{
    QColor out = c;
    out.setAlphaF(float(a));
    return out;
}

const QColor kWhite(255, 255, 255);
const FaceButton::Colours kCyanLit{ScopeTheme::accent, ScopeTheme::accentSoft, alpha(ScopeTheme::accent, 0.5)};

} // namespace

FaceButton::Face FaceButton::toolKey()
{
    Face f;
    f.font = Theme::mono(11, QFont::Medium);
    f.captionFont = Theme::mono(10, QFont::Medium);
    f.secondFont = Theme::mono(10, QFont::DemiBold);
    f.fixed = QSize(52, 44);
    f.radius = 10;
    f.symbolSize = 16;
    f.unlit = {ScopeTheme::text, alpha(kWhite, 0.04), alpha(kWhite, 0.07)};
    f.lit = kCyanLit;
    // The keys lie straight on the radar: without a solid base its labels and lines read
    // through their washes.
    f.base = ScopeTheme::background;
    return f;
}

FaceButton::Face FaceButton::panelButton()
{
    Face f;
    f.font = Theme::font(16, QFont::Medium);
    f.margin = 14;
    f.height = 40;
    f.radius = 10;
    f.symbolSize = 18;
    f.unlit = {ScopeTheme::textDim, Qt::transparent, ScopeTheme::lineStrong};
    f.lit = kCyanLit;
    return f;
}

FaceButton::Face FaceButton::speedKey()
{
    Face f;
    f.font = Theme::mono(13, QFont::Medium);
    f.fixed = QSize(38, 32);
    f.radius = 8;
    f.symbolSize = 14;
    f.unlit = {ScopeTheme::textDim, alpha(kWhite, 0.04), ScopeTheme::lineStrong};
    f.lit = {ScopeTheme::accent, ScopeTheme::accentSoft, alpha(ScopeTheme::accent, 0.6)};
    return f;
}

FaceButton::Face FaceButton::speedMenu()
{
    // Keeps the radius and lit colours of speedKey(); giving unlit the lit colours makes setLit()
    // change nothing visible.
    Face f = speedKey();
    f.font = Theme::mono(14, QFont::Medium);
    f.fixed = QSize(46, 36);
    f.symbolSize = 15;
    f.unlit = f.lit;
    return f;
}

FaceButton::Face FaceButton::cameraSegment()
{
    Face f;
    f.font = Theme::font(15, QFont::Medium);
    f.margin = 10;
    f.height = 34;
    f.radius = 8;
    f.unlit = {ScopeTheme::textDim, Qt::transparent, Qt::transparent};
    f.lit = {ScopeTheme::accent, ScopeTheme::accentSoft, Qt::transparent};
    return f;
}

FaceButton::Face FaceButton::cameraMenu()
{
    Face f;
    f.font = Theme::font(16, QFont::Medium);
    f.margin = 12;
    f.height = 40;
    f.radius = 10;
    f.lit = f.unlit = {ScopeTheme::accent, Qt::transparent, alpha(ScopeTheme::accent, 0.5)};
    return f;
}

FaceButton::Face FaceButton::moreMenu()
{
    // The unlit colours are used for both states, the reverse of speedMenu().
    Face f = panelButton();
    f.lit = f.unlit;
    return f;
}

FaceButton::Face FaceButton::tile()
{
    Face f;
    f.font = Theme::font(18, QFont::DemiBold);
    f.fixed = QSize(40, 40);
    f.radius = 10;
    f.symbolSize = 22;
    f.lit = f.unlit = {ScopeTheme::accent, ScopeTheme::accentSoft, Qt::transparent};
    return f;
}

FaceButton::FaceButton(const Face &face, QWidget *parent)
    : QToolButton(parent)
    , m_face(face)
{
    // Without focus, a click on the button leaves the keyboard with the widget that had it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed both ways, so a layout keeps to sizeHint() instead of stretching the face.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Works out the first size hint; until this runs m_hint is an invalid size.
    changed(true);
}

void FaceButton::setFaceText(const QString &text, const QString &secondLine)
{
    // Setting the same text again must cost nothing: it would otherwise throw the pixmap away and
    // paint the face anew.
    if (text == m_text && secondLine == m_second)
        return;
    m_text = text;
    m_second = secondLine;
    changed(true);
}

void FaceButton::setSymbol(const QString &name)
{
    if (name == m_symbol)
        return;
    m_symbol = name;
    // The glyph can bear on the width only while there is no text; with text the size stays and a
    // repaint is enough.
    changed(m_text.isEmpty());
}

void FaceButton::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    changed(false);
}

// The one way to invalidate the face. Pass true when the text may have changed the width, false
// when only colours or dimming did.
void FaceButton::changed(bool resized)
{
    m_cache = QPixmap();
    if (resized) {
        QSize hint;
        if (m_face.fixed) {
            hint = *m_face.fixed;
        } else {
            // Without text the glyph size is the width: a panelButton() then asks for 18 + 2 * 14
            // = 46 by 40. Text widths are rounded up so the last letter is not cut.
            qreal w = m_face.symbolSize;
            if (!m_text.isEmpty())
                w = QFontMetricsF(m_face.font).horizontalAdvance(m_text);
            hint = QSize(int(std::ceil(w)) + 2 * m_face.margin, m_face.height);
        }
        // The layout is told only of a real change; new text of the same width, or on a fixed
        // frame, causes no new layout pass.
        if (hint != m_hint) {
            m_hint = hint;
            updateGeometry();
        }
    }
    update();
}

QSize FaceButton::sizeHint() const
{
    return m_hint;
}

void FaceButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // The disabled face is dimmed inside the pixmap, so a change of the enabled state has to drop
    // it.
    if (event->type() == QEvent::EnabledChange)
        changed(false);
}

void FaceButton::drawFace(QPainter &p, const QRectF &rect) const
{
    const Colours &c = m_lit ? m_face.lit : m_face.unlit;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isEnabled())
        p.setOpacity(0.55);
    // The 1-pt outline sits inside the frame.
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, m_face.radius, m_face.radius);
    if (m_face.base.alpha() > 0) { // solid even on a dimmed, disabled key
        // The base is painted at full opacity, then the dimming returns for the washes, outline
        // and text above it.
        const qreal dim = p.opacity();
        p.setOpacity(1);
        p.fillPath(path, m_face.base);
        p.setOpacity(dim);
    }
    if (c.fill.alpha() > 0)
        p.fillPath(path, c.fill);
    if (c.outline.alpha() > 0)
        p.strokePath(path, QPen(c.outline, 1));
    // Text wins over the glyph, in the same order as shown(); with neither, just the shape is
    // drawn.
    if (!m_text.isEmpty()) {
        p.setPen(c.text);
        if (m_second.isEmpty()) {
            p.setFont(m_face.font);
            p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, m_text);
        } else {
            const QFontMetricsF a(m_face.captionFont);
            const QFontMetricsF b(m_face.secondFont);
            // The two lines and a 1-point gap are centred as one block: heights 13 and 12 make 26,
            // so around a centre at 22 the caption starts at 9 and the value at 23.
            const qreal total = a.height() + 1 + b.height();
            const qreal y = rect.center().y() - total / 2;
            p.setFont(m_face.captionFont);
            p.drawText(QRectF(rect.left(), y, rect.width(), a.height()), Qt::AlignCenter | Qt::TextSingleLine, m_text);
            p.setFont(m_face.secondFont);
            p.drawText(QRectF(rect.left(), y + a.height() + 1, rect.width(), b.height()), Qt::AlignCenter | Qt::TextSingleLine,
                       m_second);
        }
    } else if (!m_symbol.isEmpty()) {
        const qreal s = m_face.symbolSize;
        Icons::paint(p, QRectF(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s), m_symbol, c.text);
    }
    p.restore();
}

void FaceButton::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // Besides a null pixmap after changed(), a new widget size or a move to a screen with another
    // pixel ratio calls for a new one. At ratio 2 a 52 x 44 key needs 104 x 88 pixels.
    if (m_cache.isNull() || m_cache.size() != pixels || m_cache.devicePixelRatio() != ratio) {
        m_cache = QPixmap(pixels);
        m_cache.setDevicePixelRatio(ratio);
        // A new pixmap holds undefined pixels, and the corners outside the rounded shape are not
        // painted by drawFace().
        m_cache.fill(Qt::transparent);
        QPainter p(&m_cache);
        // With the ratio set on the pixmap, the painter works in widget points, so the rectangle
        // is not scaled here.
        drawFace(p, QRectF(QPointF(0, 0), QSizeF(size())));
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_cache);
}
