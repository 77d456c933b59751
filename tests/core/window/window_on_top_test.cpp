/*
 * Checks when isAppWindowOnTop reports the application's window as being in front. The first test
 * takes one QWindow through showing, minimising and hiding with showAppWindow and hideToTray. The
 * second opens its own xcb connection, so the X server sees another client, and puts that client's
 * window in front of the Qt window and away again. It runs on the xcb platform and is skipped
 * elsewhere.
 */
#include "core/window/window_actions.h"
#include "core/window/window_on_top.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

namespace wendaro {
namespace {

using testing::spinUntil;

TEST(WindowOnTop, OnlyAVisibleActiveWindowThatIsNotMinimisedIsOnTop)
{
    QWindow window;
    EXPECT_FALSE(isAppWindowOnTop(window));
    showAppWindow(window);
    ASSERT_TRUE(spinUntil([&] { return window.isActive(); }));
    EXPECT_TRUE(isAppWindowOnTop(window));

    window.setWindowStates(Qt::WindowMinimized);
    EXPECT_FALSE(isAppWindowOnTop(window));
    showAppWindow(window);
    EXPECT_FALSE(window.windowStates().testFlag(Qt::WindowMinimized));

    hideToTray(window);
    EXPECT_FALSE(isAppWindowOnTop(window));
}

// A window of another program, drawn straight on the X display: no window manager runs on
// the virtual display of tests/shell/window_on_top_test.sh, so the root's children are the
// stacking order.
class ForeignX11Window {
public:
    ForeignX11Window()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        // The window is created unmapped, so it covers nothing until map() is called.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 300, 200, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    }
    // The X server destroys a client's windows when its connection closes, so the window needs no
    // separate call.
    ~ForeignX11Window() { xcb_disconnect(m_connection); }

    void map()
    {
        xcb_map_window(m_connection, m_window);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        // Mapping leaves the stacking order as it was; this raise is what puts the window in
        // front, whatever was raised before it.
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        sync();
    }
    void unmap()
    {
        xcb_unmap_window(m_connection, m_window);
        sync();
    }
    // Nobody's window holds the keyboard.
    void focusRoot()
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_root, XCB_CURRENT_TIME);
        sync();
    }

private:
    // Requests are buffered and run asynchronously. Waiting for the reply to this query flushes
    // them and returns only after the server has handled all sent before it, so a test can check
    // the stacking at once. The caller owns the reply, hence the free.
    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

TEST(WindowOnTopX11, TheFrontmostWindowDecidesWhateverHoldsTheFocus)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (tests/shell/window_on_top_test.sh)";
    QWindow window;
    window.resize(400, 300);
    showAppWindow(window);
    ASSERT_TRUE(spinUntil([&] { return window.isExposed(); }));
    EXPECT_TRUE(isAppWindowOnTop(window));

    ForeignX11Window other;
    other.map();
    EXPECT_FALSE(isAppWindowOnTop(window)) << "another program's window is in front";
    other.unmap();
    other.focusRoot();
    // The focus change reaches Qt as an event, so the loop must run before the window knows of it.
    ASSERT_TRUE(spinUntil([&] { return !window.isActive(); }));
    EXPECT_TRUE(isAppWindowOnTop(window)) << "in front without the focus";

    // A second window of this program in front (a dialog) keeps it on top.
    QWindow dialog;
    dialog.resize(200, 100);
    dialog.show();
    ASSERT_TRUE(spinUntil([&] { return dialog.isExposed(); }));
    EXPECT_TRUE(isAppWindowOnTop(window));
    dialog.hide();

    window.setWindowStates(Qt::WindowMinimized);
    EXPECT_FALSE(isAppWindowOnTop(window));
    showAppWindow(window);
    hideToTray(window);
    EXPECT_FALSE(isAppWindowOnTop(window));
}

} // namespace
} // namespace wendaro
