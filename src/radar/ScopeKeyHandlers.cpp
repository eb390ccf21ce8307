/*
 * Hands a scope's key events to its handlers and reports whether the key was swallowed.
 */
#include "radar/ScopeKeyHandlers.h"

bool routeScopeKey(const KeyEvent &event, const ScopeKeyHandlers &handlers)
{
    switch (event.key) {
    case KeyEvent::Key::space:
        // The handler is tested first because calling an empty std::function throws.
        return handlers.space && handlers.space(event.down);
    case KeyEvent::Key::tab:
        return event.down && handlers.tab && handlers.tab(event.shift);
    case KeyEvent::Key::escape:
        return event.down && handlers.escape && handlers.escape();
    default:
        return false;
    }
}

void releaseScopeSpaceKey(const ScopeKeyHandlers &handlers)
{
    if (handlers.space)
        handlers.space(false);
}
