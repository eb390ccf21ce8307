#pragma once

#include <functional>

class AppUpdater;
class QAction;
class QMenu;
class QMenuBar;

// The app's own menu, first in the bar: "Quillfield" with "Settings…", "Your Career…" and
// "Check for Updates…".
namespace AppMenuCommands {

// The "Quillfield" menu of `bar`, made first in the bar when missing.
QMenu *appMenu(QMenuBar *bar);
// Adds "Settings…" (Ctrl+,) running `openSettings`.
QAction *installSettings(QMenuBar *bar, std::function<void()> openSettings);
// Adds "Your Career…" running `openCareer`; no key (Go's "Profile & scores" has the lobby's).
QAction *installCareer(QMenuBar *bar, std::function<void()> openCareer);

// Adds "Check for Updates…" at the end of the menu, enabled while `updater` can check, following it
// from now on without the menu being rebuilt.
QAction *installCheckForUpdates(QMenuBar *bar, AppUpdater &updater);

} // namespace AppMenuCommands
