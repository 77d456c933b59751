#include "screens/support/idle_screens.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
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

class TransferScreens : public ::testing::TestWithParam<MovingScreen> { };

// A moving transfer draws a few frames a second, however often it reports: the figures are
// shown about ten times a second and nothing of theirs keeps animating in between.
TEST_P(TransferScreens, DrawsAFewFramesASecondWhileProgressComesEvery50Ms)
{
    const MovingScreen& screen = GetParam();
    QStyleHints* hints = QGuiApplication::styleHints();
    const auto blinkAgain
        = qScopeGuard([hints, flash = hints->cursorFlashTime()] { hints->setCursorFlashTime(flash); });
    hints->setCursorFlashTime(0);
    ShownApplication app;
    screen.open(app);
    ASSERT_TRUE(app.harness.waitFor(QString::fromLatin1(screen.shownItem)));
    // The first report brings in what appears once (the time left fades in).
    screen.step(app, 1);
    waitUntilStill(app.harness.window());

    int frames = 0;
    QObject counter;
    QObject::connect(&app.harness.window(), &QQuickWindow::frameSwapped, &counter, [&] { ++frames; });
    QElapsedTimer clock;
    clock.start();
    for (int step = 1; step <= 40; ++step) {
        screen.step(app, step + 1);
        // Every 50 ms on the clock, so that a slow step does not stretch the two seconds.
        while (clock.elapsed() < step * 50)
            QTest::qWait(5);
    }
    EXPECT_LE(frames, 25);
}

INSTANTIATE_TEST_SUITE_P(EveryView, TransferScreens, ::testing::ValuesIn(movingScreens()),
    [](const ::testing::TestParamInfo<MovingScreen>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(EveryScreen, IdleScreens, ::testing::ValuesIn(idleScreens()),
    [](const ::testing::TestParamInfo<IdleScreen>& info) { return std::string(info.param.name); });

} // namespace
} // namespace wendaro
