#pragma once

#include <optional>

class QKeyEvent;

// One key event of a key the scope cares about, as the key monitor hands it on.
struct KeyEvent
{
    enum class Key { space, tab, escape, up, down, left, right, enter, other };

    Key key = Key::other;
    bool down = true;     // press, also an automatic repeat; false for the release
    bool shift = false;   // Shift held (Shift-Tab arrives as Backtab and counts as Tab with Shift)
    bool isRepeat = false; // automatic repeat of a held key; never set on a release

    // The scope's key for a Qt key code: Space, Tab/Backtab, Escape, the four arrows, Return
    // and keypad Enter. Any other key makes no event.
    static std::optional<Key> keyFor(int qtKey);
    // The event for a key press or release, modifiers aside; none for other keys and types.
    static std::optional<KeyEvent> from(const QKeyEvent &event);

    friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};
