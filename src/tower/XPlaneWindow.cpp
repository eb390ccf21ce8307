/*
 * Finds X-Plane's window over the application's own xcb connection and brings it up. raise() looks
 * up the atoms, collects candidate windows, tests them with isXPlane() from the end of the list,
 * and then either asks the window manager or restacks and focuses the window itself. The helpers
 * turn a failed reply into an empty value, so a window that vanishes meanwhile just fails to
 * match.
 */
#include "tower/XPlaneWindow.h"

#include <QByteArray>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QList>
#include <QLoggingCategory>

#include <memory>

#ifdef QF_WITH_XCB
#include <xcb/xcb.h>
#endif

Q_LOGGING_CATEGORY(lcXPlaneWindow, "quillfield.xplane")

#ifdef QF_WITH_XCB
namespace {

template<typename T>
struct FreeReply
{
    // xcb hands out replies from malloc, and the caller has to release them with free().
    void operator()(T *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 lets the server create a name it does not know, so none comes back only when the
    // request fails. Each call waits for its answer.
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// `longs` counts 32-bit units: the default of 256 reads at most 1024 bytes and cuts off the rest.
// A property stored under another type than `type` comes back empty, as the server then sends no
// value.
QByteArray property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint32_t longs = 256)
{
    if (prop == XCB_ATOM_NONE)
        return {};
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, longs), nullptr));
    if (!r || r->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(r.get())),
                      xcb_get_property_value_length(r.get()));
}

// Whole ids only: 10 bytes give two windows and the last 2 bytes are dropped.
QList<xcb_window_t> windows(const QByteArray &data)
{
    QList<xcb_window_t> out;
    for (qsizetype i = 0; i + qsizetype(sizeof(xcb_window_t)) <= data.size(); i += sizeof(xcb_window_t))
        out.append(*reinterpret_cast<const xcb_window_t *>(data.constData() + i));
    return out;
}

struct Atoms
{
    xcb_atom_t clientList, active, wmCheck, pid, netName, utf8, wmClass;
};

// X-Plane's window: by its class or title, or by the program behind its process id.
bool isXPlane(xcb_connection_t *c, xcb_window_t w, const Atoms &a)
{
    // WM_CLASS holds two names, each ended by a NUL; the byte array keeps its full length, so
    // contains() searches both.
    const QByteArray wmClass = property(c, w, a.wmClass, XCB_ATOM_STRING).toLower();
    if (wmClass.contains("x-plane") || wmClass.contains("x-system"))
        return true;
    // The UTF-8 title comes first; the older WM_NAME is read only when that is missing or empty.
    QByteArray title = property(c, w, a.netName, a.utf8);
    if (title.isEmpty())
        title = property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    if (title.startsWith("X-Plane") || title.startsWith("X-System"))
        return true;
    const QByteArray pid = property(c, w, a.pid, XCB_ATOM_CARDINAL, 1);
    // The id is one 32-bit value; any other size means the window gave none, and this test is
    // skipped.
    if (pid.size() == 4) {
        const quint32 id = *reinterpret_cast<const quint32 *>(pid.constData());
        // The exe link names the running program. An unreadable link gives an empty target, which
        // does not match.
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(id)).symLinkTarget();
        if (QFileInfo(exe).fileName().startsWith(QLatin1String("X-Plane")))
            return true;
    }
    return false;
}

} // namespace
#endif

XPlaneWindow::Raised XPlaneWindow::raise()
{
#ifdef QF_WITH_XCB
    const bool onX11 = qGuiApp && QGuiApplication::platformName() == u"xcb";
    auto *x11 = onX11 ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c) {
        qCInfo(lcXPlaneWindow) << "not on X11: X-Plane stays where it is";
        return Raised::noDisplay;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const Atoms a{atom(c, "_NET_CLIENT_LIST"), atom(c, "_NET_ACTIVE_WINDOW"), atom(c, "_NET_SUPPORTING_WM_CHECK"),
                  atom(c, "_NET_WM_PID"),      atom(c, "_NET_WM_NAME"),       atom(c, "UTF8_STRING"),
                  XCB_ATOM_WM_CLASS};
    // Window managers that follow the EWMH standard set this property on the root window, so its
    // mere presence is the test.
    const bool manager = !property(c, root, a.wmCheck, XCB_ATOM_WINDOW, 1).isEmpty();
    // The window manager's list of managed windows; without one, the root's own children.
    QList<xcb_window_t> candidates = manager ? windows(property(c, root, a.clientList, XCB_ATOM_WINDOW, 4096))
                                             : QList<xcb_window_t>();
    // Also taken when a manager is running but its client list is missing or empty.
    if (candidates.isEmpty()) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                candidates.append(kids[i]);
        }
    }
    xcb_window_t found = XCB_WINDOW_NONE;
    // The topmost match: lists run from the bottom of the stack up.
    for (auto it = candidates.crbegin(); it != candidates.crend() && found == XCB_WINDOW_NONE; ++it)
        if (isXPlane(c, *it, a))
            found = *it;
    if (found == XCB_WINDOW_NONE) {
        qCInfo(lcXPlaneWindow) << "no X-Plane window found to bring to the front";
        return Raised::notFound;
    }
    if (manager && a.active != XCB_ATOM_NONE) {
        // As a pager asks (source 2): window managers grant that over their focus-stealing rules.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = found;
        ev.type = a.active;
        ev.data.data32[0] = 2;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root, where the window manager listens with these two masks; the window to
        // activate is named inside the event.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&ev));
        // xcb only queues requests; without the flush this one could sit in the buffer after the
        // return.
        xcb_flush(c);
        qCInfo(lcXPlaneWindow) << "asked the window manager to bring X-Plane to the front";
        // Tells that the request was sent, not that it was granted: no answer is awaited.
        return Raised::throughWindowManager;
    }
    // Nobody manages the stack: put X-Plane on top and give it the keyboard.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    // Mapped before the focus call, because X refuses the focus to a window that is not viewable.
    xcb_map_window(c, found);
    xcb_configure_window(c, found, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // POINTER_ROOT is where the focus falls back to should X-Plane's window go away.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, found, XCB_CURRENT_TIME);
    xcb_flush(c);
    qCInfo(lcXPlaneWindow) << "no window manager: raised X-Plane and gave it the keyboard";
    return Raised::directly;
#else
    qCInfo(lcXPlaneWindow) << "built without X11: X-Plane stays where it is";
    return Raised::noDisplay;
#endif
}
