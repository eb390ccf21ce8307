#pragma once

#include "scope/ScopeMenuBar.h"
#include "scope/ScopeMenuHost.h"

#include <functional>

class EngineSession;
class QMenuBar;
class ScopeScreen;

// The scope menus of one main window, acting on the scope screen that window shows.
struct ScopeMenuWindow
{
    // Installs the menus on the window's own bar. `session`: the App's session, none until it
    // exists; `screen`: the window's scope screen, none while it shows the lobby. The menus
    // follow the screen's selection, side panel and traffic list as they change.
    static ScopeMenuBar *install(QMenuBar *bar, std::function<EngineSession *()> session,
                                 std::function<ScopeScreen *()> screen);
    // What the menus read and change of a scope screen; every member does nothing once the
    // screen is gone.
    static ScopeMenuHost host(ScopeScreen &screen);
};
