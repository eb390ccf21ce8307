/*
 * Paints its text itself: each paint picks a font, the label's own or one shrunk to fit, then
 * elides the text in that font to the same width. Both are worked out anew from the current
 * contents rectangle, so a resize needs no bookkeeping.
 */
#include "theme/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ElidedLabel::setMinimumScale(double scale)
{
    m_minimumScale = std::clamp(scale, 0.1, 1.0);
    update();
}

QFont ElidedLabel::shownFont() const
{
    QFont f = font();
    const int room = contentsRect().width();
    // The test eliding itself makes, so a text drawn smaller is never cut after all.
    const auto fits = [&](const QFont &candidate) {
        return QFontMetrics(candidate, this).elidedText(text(), Qt::ElideRight, room) == text();
    };
    if (m_minimumScale >= 1 || fits(f))
        return f;
    // A font set in pixels reports a point size of -1, so its size is read and changed in pixels.
    const bool points = f.pointSizeF() > 0;
    const double full = points ? f.pointSizeF() : double(f.pixelSize());
    const auto sized = [&](double size) {
        QFont smaller = f;
        if (points)
            smaller.setPointSizeF(size);
        else
            smaller.setPixelSize(std::max(1, int(size)));
        return smaller;
    };
    // Glyph widths don't follow the size exactly: start from the proportion, then step down.
    const double smallest = full * m_minimumScale;
    const int natural = std::max(1, QFontMetrics(f, this).horizontalAdvance(text()));
    // A 10-point font with 80 pixels for a 100-pixel text starts at 8 points; with a smallest
    // scale of 0.9 it starts at 9 and the loop doesn't run.
    double size = std::max(smallest, full * room / natural);
    while (size > smallest && !fits(sized(size)))
        size = std::max(smallest, size - full * 0.02);
    return sized(size);
}

QString ElidedLabel::shownText() const
{
    return QFontMetrics(shownFont(), this).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(shownFont());
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shownText(), foregroundRole());
}
