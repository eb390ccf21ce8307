#pragma once

class QColor;
class QFont;
class QPushButton;
class QString;
class QWidget;

// The mission screens' two button styles, also the feedback sheet's.
namespace MissionButtons {
// Ink on cyan, exactly 44 high (34 when small).
QPushButton *primary(const QString &text, QWidget *parent = nullptr, bool small = false);
// Slate text in a faint outline, exactly 44 high.
QPushButton *ghost(const QString &text, QWidget *parent = nullptr);
// Just the text, no frame, in its font and colour ("Cancel", "Show a hint").
QPushButton *plain(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
} // namespace MissionButtons
