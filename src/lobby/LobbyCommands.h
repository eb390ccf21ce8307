#pragma once

#include <functional>

class LobbyModel;
class QMenu;
class QMenuBar;

// The menu bar's "Go" menu: lobby sections, seat kinds and "Start the Relief", acting on the
// lobby model of the focused window.
namespace LobbyCommands {
// Adds the "Go" menu; `focused` gives the lobby model to act on, or none.
QMenu *install(QMenuBar *bar, std::function<LobbyModel *()> focused);
} // namespace LobbyCommands
