#pragma once

// Bringing a running X-Plane to the front once it has loaded the tower.
namespace XPlaneWindow {

enum class Raised {
    throughWindowManager, // asked the window manager to activate it (_NET_ACTIVE_WINDOW)
    directly,             // no window manager: raised and given the keyboard ourselves
    notFound,             // no X-Plane window on the display
    noDisplay,            // not on X11 (Wayland lets no program raise another's window)
};

// Looks for X-Plane's top-level window on the application's X11 display and brings it up.
Raised raise();

} // namespace XPlaneWindow
