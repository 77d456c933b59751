// What each page, tab and dialog costs while a person leaves it open and nothing on it
// changes: the process's CPU time (every thread: the render thread and the software
// rasteriser's too) and the frames the window draws, per second, on a virtual X display
// (bench/idle_screens_bench.sh). Beside them, measured in the same run, the same window with
// nothing moving and with one spinner turning, the cost a screen pays for each animation it
// leaves running.

#include "screens/browser/browser_test_fixture.h"
#include "screens/support/idle_screens.h"

#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct IdleCost {
    double cpuPercent = 0;
    double framesPerSecond = 0;
};

// Lets the screen settle, then measures it for the bench's idle seconds.
IdleCost measureLeftAlone(QQuickWindow& window)
{
    waitUntilStill(window);
    const int seconds = qEnvironmentVariableIsSet("WENDARO_BENCH_IDLE_SECONDS")
        ? qEnvironmentVariableIntValue("WENDARO_BENCH_IDLE_SECONDS")
        : 3;
    const double cpuBefore = processCpuSeconds();
    const int frames = framesDrawnIn(window, std::chrono::seconds(seconds));
    const double cpu = processCpuSeconds() - cpuBefore;
    return { 100 * cpu / seconds, double(frames) / seconds };
}

void print(const char* name, const IdleCost& cost)
{
    std::printf("%-32s %6.1f %% of a core, %5.1f frames/s\n", name, cost.cpuPercent, cost.framesPerSecond);
    std::fflush(stdout);
}

TEST(IdleScreensBench, EachScreenLeftAlone)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (bench/idle_screens_bench.sh)";
    std::printf("aims: at most 1 frame/s, and at most 1 %% of a core above the still window\n");
    {
        ShownApplication app;
        ASSERT_TRUE(app.harness.waitFor(QStringLiteral("homePage")));
        app.shell->setHomeTab(int(HomeTab::settings));
        ASSERT_TRUE(app.harness.waitFor(QStringLiteral("languageRow")));
        print("reference: still window", measureLeftAlone(app.harness.window()));
        // A folder whose listing never comes: the browser's loading spinner turns.
        auto browser
            = std::make_shared<BrowserFixture>(false, &app.harness.navigator(), &app.harness.snackBar());
        app.keptAlive.push_back(browser);
        browser->open({ root("docs", "Documents") });
        ASSERT_TRUE(app.harness.waitFor(QStringLiteral("browserLoading")));
        print("reference: one spinner", measureLeftAlone(app.harness.window()));
    }
    for (const IdleScreen& screen : idleScreens()) {
        ShownApplication app(!screen.firstStart);
        screen.open(app);
        ASSERT_TRUE(app.harness.waitFor(QString::fromLatin1(screen.shownItem))) << screen.name;
        print(screen.name, measureLeftAlone(app.harness.window()));
    }
}

} // namespace
} // namespace wendaro
