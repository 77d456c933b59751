#include "screens/support/idle_screens.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStyleHints>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

class IdleScreens : public ::testing::TestWithParam<IdleScreen> { };

// A screen left alone draws nothing more: no frame goes to a spinner beneath a page that
// covers it, nor to anything else that does not change.
TEST_P(IdleScreens, DrawsAtMostACoupleOfFramesInTwoSecondsOnceLeftAlone)
{
    const IdleScreen& screen = GetParam();
    // A focused field's caret blinks as the desktop says; here it stands still, so that only
    // what the screen itself draws is counted.
    QStyleHints* hints = QGuiApplication::styleHints();
    const auto blinkAgain
        = qScopeGuard([hints, flash = hints->cursorFlashTime()] { hints->setCursorFlashTime(flash); });
    hints->setCursorFlashTime(0);
    ShownApplication app(!screen.firstStart);
    screen.open(app);
    ASSERT_TRUE(app.harness.waitFor(QString::fromLatin1(screen.shownItem)));
    waitUntilStill(app.harness.window());
    EXPECT_LE(framesDrawnIn(app.harness.window(), 2s), 2);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, IdleScreens, ::testing::ValuesIn(idleScreens()),
    [](const ::testing::TestParamInfo<IdleScreen>& info) { return std::string(info.param.name); });

} // namespace
} // namespace wendaro
