#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// The small glyph set the views draw in place of the platform's system symbols, keyed by the
// symbol names ("xmark", "chevron.down", "list.bullet", ...). Each glyph is painted from paths
// in the colour asked for and kept per name, colour, size and pixel ratio, so views may draw
// them every frame. An unknown name draws nothing, never a placeholder box.
// Main thread only.
namespace Icons {

bool has(const QString &name);
QStringList names();

// The glyph on a transparent square `size` points wide, for a device of `ratio`; a null pixmap
// for an unknown name or an empty size.
QPixmap pixmap(const QString &name, const QColor &color, qreal size, qreal ratio = 1);

// Draws the glyph centred in `rect` as a square of its shorter side, at the pixel ratio of the
// painter's device; nothing for an unknown name.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);

// The glyph for a button or an action, at 1x and 2x; a null icon for an unknown name.
QIcon icon(const QString &name, const QColor &color, qreal size = 16);

} // namespace Icons
