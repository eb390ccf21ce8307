#pragma once

#include "app/ExtraWindowView.h"

#include <functional>

// The "Flight Strips" window: the traffic list on its own, sharing the selection with the
// scope. The list's collapse button closes the window.
class StripsWindow : public ExtraWindowView
{
    Q_OBJECT
public:
    // The traffic list, given the session, the shared state and its collapse action.
    using Panel = std::function<QWidget *(EngineSession &, ScopeShared &, std::function<void()> onCollapse)>;

    // `dismiss` closes the window (default: this view's own window); without `panel` the list's
    // empty state stands in until the traffic list is built.
    StripsWindow(EngineSession &session, ScopeShared &shared, std::function<void()> dismiss = {}, Panel panel = {},
                 QWidget *parent = nullptr);

    // The traffic list's look with nothing on the frequency, its collapse button included.
    static QWidget *emptyPanel(std::function<void()> onCollapse);
    static QString emptyText();

private:
    std::function<void()> m_dismiss;
};
