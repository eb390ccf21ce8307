#pragma once

#include "app/ExtraWindowView.h"

#include <functional>

// The "Flight Strips" window: the traffic panel on its own, sharing the selection with the
// scope (which docks no list of its own meanwhile). The panel's collapse button and Escape close
// the window.
class StripsWindow : public ExtraWindowView
{
    Q_OBJECT
public:
    // The traffic panel, given the session, the shared state and its collapse action.
    using Panel = std::function<QWidget *(EngineSession &, ScopeShared &, std::function<void()> onCollapse)>;

    // `dismiss` closes the window (default: this view's own window); `panel` makes the panel
    // (default: the traffic panel over the shared selection).
    StripsWindow(EngineSession &session, ScopeShared &shared, std::function<void()> dismiss = {}, Panel panel = {},
                 QWidget *parent = nullptr);

    // The traffic panel bound to the shared selection.
    static QWidget *trafficPanel(EngineSession &session, ScopeShared &shared, std::function<void()> onCollapse);

private:
    std::function<void()> m_dismiss;
};
