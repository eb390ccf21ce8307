#pragma once

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

// The app's own menu, first in the bar: "Quillfield" with "Settings…".
namespace AppMenuCommands {

// The "Quillfield" menu of `bar`, made first in the bar when missing.
QMenu *appMenu(QMenuBar *bar);
// Adds "Settings…" (Ctrl+,) running `openSettings`.
QAction *installSettings(QMenuBar *bar, std::function<void()> openSettings);

} // namespace AppMenuCommands
