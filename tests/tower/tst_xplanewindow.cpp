// Bringing X-Plane to the front on an X11 display without a window manager: its window is
// found by class and raised with the keyboard given to it. Skipped off X11 (ctest runs
// offscreen); run with QT_QPA_PLATFORM=xcb on a display, such as Xvfb, to take this road.

#include "tower/XPlaneWindow.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QtTest>

#ifdef QF_WITH_XCB
#include <xcb/xcb.h>
#endif

class TestXPlaneWindow : public QObject
{
    Q_OBJECT

private slots:
    void raisesTheXPlaneWindow();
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
        const xcb_window_t w = r ? r->focus : XCB_WINDOW_NONE;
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

QTEST_MAIN(TestXPlaneWindow)
#include "tst_xplanewindow.moc"
