/*
 * Turns a Qt key event into the scope's own small value in two steps: the event type is checked
 * first, then keyFor maps the key code, and a failure at either step gives no event.
 */
#include "radar/KeyEvent.h"

#include <QKeyEvent>

std::optional<KeyEvent::Key> KeyEvent::keyFor(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Space:
        return Key::space;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return Key::tab;
    case Qt::Key_Escape:
        return Key::escape;
    case Qt::Key_Up:
        return Key::up;
    case Qt::Key_Down:
        return Key::down;
    case Qt::Key_Left:
        return Key::left;
    case Qt::Key_Right:
        return Key::right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Key::enter;
    default:
        return std::nullopt;
    }
}

std::optional<KeyEvent> KeyEvent::from(const QKeyEvent &event)
{
    const bool press = event.type() == QEvent::KeyPress;
    if (!press && event.type() != QEvent::KeyRelease)
        return std::nullopt;
    const std::optional<Key> key = keyFor(event.key());
    if (!key)
        return std::nullopt;
    KeyEvent out;
    out.key = *key;
    out.down = press;
    // Backtab sets shift by itself, since keyFor has already folded it into tab and the direction
    // would otherwise be lost.
    out.shift = event.key() == Qt::Key_Backtab || event.modifiers().testFlag(Qt::ShiftModifier);
    out.isRepeat = press && event.isAutoRepeat();
    return out;
}
