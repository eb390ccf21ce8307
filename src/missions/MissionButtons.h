#pragma once

class QPushButton;
class QString;
class QWidget;

// The mission screens' two button styles, also the feedback sheet's.
namespace MissionButtons {
// Ink on cyan, exactly 44 high (34 when small).
QPushButton *primary(const QString &text, QWidget *parent = nullptr, bool small = false);
// Slate text in a faint outline, exactly 44 high.
QPushButton *ghost(const QString &text, QWidget *parent = nullptr);
} // namespace MissionButtons
