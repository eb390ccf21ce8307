#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;
class QWidget;

// Small pieces of the lobby's look shared by its widgets.
namespace LobbyStyle {
// The colour at another opacity.
QColor withAlpha(const QColor &color, qreal alpha);
// A rounded rectangle filled (when `fill` is valid) and stroked (when `stroke` is valid).
void roundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                 const QColor &stroke = {}, qreal strokeWidth = 1.0);
// Style sheets of the toolbar's menu buttons and switch, and of the search field.
QString toolButtonSheet();
QString switchSheet();
QString searchSheet();
// The amber load bar on its dark track.
QString progressSheet();
// A thin vertical scroll bar for dark panes: a faint handle, no arrows, no track.
QString scrollBarSheet();
// A 1-pixel line in the colour, across (horizontal) or down (vertical).
QWidget *rule(const QColor &color, Qt::Orientation orientation = Qt::Horizontal);
// A plain-text label that stays on one line.
void oneLine(QWidget *label);
} // namespace LobbyStyle
