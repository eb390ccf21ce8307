// Bringing X-Plane to the front on an X11 display: without a window manager its window is
// found by class and raised with the keyboard given to it; with one, the manager is asked to
// activate it. Skipped off X11 (ctest runs offscreen); run with QT_QPA_PLATFORM=xcb on a
// display without a window manager, such as a bare Xvfb, to take these roads.

#include "tower/XPlaneWindow.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#include <array>

#ifdef QF_WITH_XCB
#include <xcb/xcb.h>
#endif

class TestXPlaneWindow : public QObject
{
    Q_OBJECT

private slots:
    void raisesTheXPlaneWindow();
    void asksTheWindowManager();
};

void TestXPlaneWindow::raisesTheXPlaneWindow()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || QGuiApplication::platformName() != u"xcb")
        QSKIP("not on X11");
#ifdef QF_WITH_XCB
    xcb_connection_t *c = x11->connection();
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto topLevel = [&](const QByteArray &wmClass) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(wmClass.size()), wmClass.constData());
        xcb_map_window(c, w);
        xcb_flush(c);
        return w;
    };
    const auto focus = [&] {
        auto *r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t w = r ? r->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(r);
        return w;
    };
    const xcb_window_t other = topLevel(QByteArrayLiteral("xterm\0XTerm\0"));
    QCOMPARE(XPlaneWindow::raise(), XPlaneWindow::Raised::notFound);
    const xcb_window_t xplane = topLevel(QByteArrayLiteral("X-Plane-x86_64\0X-Plane\0"));
    const xcb_window_t above = topLevel(QByteArrayLiteral("xterm\0XTerm\0"));
    const XPlaneWindow::Raised raised = XPlaneWindow::raise();
    if (raised == XPlaneWindow::Raised::directly) {
        QTRY_COMPARE(focus(), xplane);
        // On top of the window that was mapped after it.
        auto *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
        QVERIFY(tree);
        const xcb_window_t *kids = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        int at = -1;
        int aboveAt = -1;
        for (int i = 0; i < n; ++i) {
            if (kids[i] == xplane)
                at = i;
            if (kids[i] == above)
                aboveAt = i;
        }
        std::free(tree);
        QVERIFY(at > aboveAt && aboveAt >= 0);
    } else {
        QCOMPARE(raised, XPlaneWindow::Raised::throughWindowManager);
    }
    for (xcb_window_t w : {other, xplane, above})
        xcb_destroy_window(c, w);
    xcb_flush(c);
#else
    QSKIP("built without xcb");
#endif
}

// A stand-in window manager on a connection of its own: it announces itself and lists the
// windows it manages, and takes the client messages sent to the root.
void TestXPlaneWindow::asksTheWindowManager()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || QGuiApplication::platformName() != u"xcb")
        QSKIP("not on X11");
#ifdef QF_WITH_XCB
    xcb_connection_t *wm = xcb_connect(nullptr, nullptr);
    QVERIFY(wm && !xcb_connection_has_error(wm));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(wm)).data;
    const xcb_window_t root = screen->root;
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    if (xcb_generic_error_t *e = xcb_request_check(wm, xcb_change_window_attributes_checked(wm, root, XCB_CW_EVENT_MASK, &redirect))) {
        std::free(e);
        xcb_disconnect(wm);
        QSKIP("a window manager already runs on this display");
    }
    const auto atom = [&](const char *name) {
        auto *r = xcb_intern_atom_reply(wm, xcb_intern_atom(wm, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t clients = atom("_NET_CLIENT_LIST");
    const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    const auto window = [&](const QByteArray &wmClass) {
        const xcb_window_t w = xcb_generate_id(wm);
        xcb_create_window(wm, XCB_COPY_FROM_PARENT, w, root, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_change_property(wm, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(wmClass.size()), wmClass.constData());
        return w;
    };
    const xcb_window_t self = window(QByteArrayLiteral("wm\0WM\0"));
    const xcb_window_t xplane = window(QByteArrayLiteral("X-Plane-x86_64\0X-Plane\0"));
    const xcb_window_t other = window(QByteArrayLiteral("xterm\0XTerm\0"));
    const std::array<xcb_window_t, 2> managed{xplane, other}; // bottom to top
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1, &self);
    xcb_change_property(wm, XCB_PROP_MODE_REPLACE, root, clients, XCB_ATOM_WINDOW, 32, 2, managed.data());
    xcb_flush(wm);

    QCOMPARE(XPlaneWindow::raise(), XPlaneWindow::Raised::throughWindowManager);
    // As a pager asks: "activate X-Plane's window", source 2.
    bool asked = false;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        while (xcb_generic_event_t *e = xcb_poll_for_event(wm)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                asked = asked || (m->type == active && m->window == xplane && m->data.data32[0] == 2);
            }
            std::free(e);
        }
        return asked;
    }()), 5000);

    xcb_delete_property(wm, root, check);
    xcb_delete_property(wm, root, clients);
    for (xcb_window_t w : {self, xplane, other})
        xcb_destroy_window(wm, w);
    xcb_disconnect(wm);
#else
    QSKIP("built without xcb");
#endif
}

QTEST_MAIN(TestXPlaneWindow)
#include "tst_xplanewindow.moc"
