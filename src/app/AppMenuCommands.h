#pragma once

#include <functional>

class AppUpdater;
class QAction;
class QMenu;
class QMenuBar;
class QObject;

// The app's own menu, first in the bar: "Quillfield" with "Settings…", "Your Career…" and
// "Check for Updates…", and "Quit Quillfield".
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

// Puts the app's one `quit` action (made by `makeQuit`) last in the menu, after a separator.
void installQuit(QMenuBar *bar, QAction *quit);
// "Quit Quillfield" (Ctrl+Q) running `quit`. One action for the whole app: every window that
// carries it answers the key, and two main windows never make the key ambiguous.
QAction *makeQuit(QObject *parent, std::function<void()> quit);

} // namespace AppMenuCommands
