#pragma once

class QScrollArea;
class QWidget;

// Scroll areas inside the floating panels: frameless and see-through (the panel's own card
// shows behind the rows).
namespace PanelScroll {

// A vertical list: scrolls up and down with its bar as needed, never sideways.
QScrollArea *vertical(QWidget *content, QWidget *parent = nullptr);
// A row of chips or buttons that scrolls sideways without bars, as high as it is given.
QScrollArea *sideways(QWidget *content, QWidget *parent = nullptr);

} // namespace PanelScroll
