#pragma once

#include "radar/KeyEvent.h"

#include <functional>

// The three key handlers of one scope screen; each answers true to swallow the key.
struct ScopeKeyHandlers
{
    std::function<bool(bool down)> space;
    std::function<bool(bool shift)> tab;
    std::function<bool()> escape;
};

// Space goes to its handler on press, every repeat and release; Tab and Escape on press only.
// Every other key, and every handler that is missing, lets the key pass (false).
bool routeScopeKey(const KeyEvent &event, const ScopeKeyHandlers &handlers);

// The space handler called as for a release of the bar (the release went elsewhere).
void releaseScopeSpaceKey(const ScopeKeyHandlers &handlers);
