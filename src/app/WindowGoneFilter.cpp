/*
 * Watches native X events and reports the id of each destroyed window to a callback; built without
 * XCB it ignores every event.
 */
#include "app/WindowGoneFilter.h"

#include <QByteArray>

#ifdef QF_WITH_XCB
#include <xcb/xcb.h>
#endif

WindowGoneFilter::WindowGoneFilter(std::function<void(quintptr)> gone)
    : m_gone(std::move(gone))
{
}

bool WindowGoneFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
#ifdef QF_WITH_XCB
    if (eventType != "xcb_generic_event_t" || !message || !m_gone)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by a client, so 0x91 is masked to 0x11, DestroyNotify.
    if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
        const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
        // Also the notice of a window Qt destroyed itself; the receiver tells them apart.
        m_gone(destroyed->window);
    }
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    // False lets Qt handle the event too.
    return false;
}
