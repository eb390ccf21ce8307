#pragma once

#include <QColor>
#include <QPen>
#include <QRectF>

class QPainter;

// Rounded cards (a fill and an outline) drawn from a picture painted once per size and look.
// Filled and stroked afresh, a card's antialiased edges give the raster engine enough spans to
// hand each fill to its worker threads, waking them on every repaint of a panel (a clock tick,
// a blinking cursor, the radar moving under it); a picture is copied row by row on this thread.
// Main thread only.
namespace CardPicture {

// Fills `rect` rounded by `radius` with `fill` and strokes its outline with `pen` (none with
// Qt::NoPen), as QPainter::fillPath() and strokePath() would, antialiased. A painter that
// rotates or scales paints the card directly.
void draw(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QPen &pen);

// Pictures painted so far (a cache miss each).
int builds();

} // namespace CardPicture
