#include "core/window/window_actions.h"
#include "core/window/window_on_top.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QWindow>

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

} // namespace
} // namespace wendaro
