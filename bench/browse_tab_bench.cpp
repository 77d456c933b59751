// The Browse tab with 200 nearby computers recorded straight into the nearby-devices list (as
// discovery would report them), scrolled from top to bottom while every frame is timed
// (bench/browse_tab_bench.sh runs it on a virtual X display).

#include "core/paired/favorite_devices_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "screens/browse/browse_tab_state.h"
#include "screens/support/view_harness.h"
#include "scrolled_frames.h"
#include "transfers/api/client_test_fixture.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

// Fills a provider container with made-up devices, shows a BrowseTabState over it in a view
// harness, and prints how long the first card took and how evenly the list scrolled. The devices
// are recorded before the clock starts, so the first figure covers building and showing the tab
// but not filling the list. The 50 ms frame target is only printed: a slow run still passes, while
// a missing card or a scroll without frames fails.
constexpr int kDevices = 200;

TEST(BrowseTabBench, ScrollsTwoHundredNearbyComputers)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (bench/browse_tab_bench.sh)";
    ProviderContainer container(
        { persistenceProvider.overrideWithValue(persistenceWithIdentity(clientSideIdentity())),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })) });
    NearbyDevicesNotifier& nearby = container.read(nearbyDevicesProvider);
    const DeviceType types[] = { DeviceType::windows, DeviceType::mac, DeviceType::linux };
    for (int i = 0; i < kDevices; ++i) {
        Device device;
        device.alias = QStringLiteral("Computer %1").arg(i, 3, 10, QLatin1Char('0'));
        device.fingerprint = QStringLiteral("fp%1").arg(i);
        device.ip = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(1 + i % 250);
        device.port = 41288;
        device.deviceType = types[i % 3];
        device.deviceModel = QStringLiteral("Model %1").arg(i % 7);
        nearby.recordDevice(device);
        // A quarter of them paired, as a busy office network would look.
        if (i % 4 == 0) {
            FavoriteDevice paired;
            paired.id = device.fingerprint;
            paired.fingerprint = device.fingerprint;
            paired.alias = device.alias;
            paired.deviceType = device.deviceType;
            paired.pairId = QStringLiteral("p");
            const FavoriteDeviceAction save = SaveFavoriteDeviceAction { paired };
            runVoidTask(container.read(favoriteDevicesProvider).dispatch(save));
        }
    }

    ViewHarness harness({ false, QStringLiteral("en"), QSize(900, 800) });
    QElapsedTimer timer;
    // Started before the tab is constructed, so the time to the first card includes the
    // constructor and the push as well as the wait.
    timer.start();
    auto* tab = new BrowseTabState(
        container, harness.snackBar(), [](BrowseSession) -> QCoro::Task<void> { co_return; },
        []() -> QCoro::Task<void> { co_return; });
    harness.navigator().push(AppRoute::Kind::page, QStringLiteral("BrowseTab"), tab);
    // This computer has its card too.
    ASSERT_GE(tab->visibleCards()->count(), kDevices);
    const QString last = QStringLiteral("card_fp%1").arg(kDevices - 1);
    // The count above speaks for the model alone; an item that can be found shows that the view
    // has really made a card.
    ASSERT_TRUE(spinUntil([&] { return harness.find(QStringLiteral("card_fp0")) != nullptr; }, 60s));
    const double shownMs = double(timer.nsecsElapsed()) / 1e6;
    QQuickItem* list = harness.find(QStringLiteral("browseList"));
    ASSERT_TRUE(list);

    QTest::qWait(300);
    // The largest contentY is the content's height less the visible part: 20000 px of cards in an
    // 800 px list give 19200, which takes 4800 ms at the helper's 4000 px/s.
    const double bottom = list->property("contentHeight").toDouble() - list->height();
    ASSERT_GT(bottom, 0);
    const ScrolledFrames scrolled = scrollAndTimeFrames(harness.window(), *list, 0.0, bottom);
    // The count is of intervals between frames, so it is 0 when fewer than two frames were drawn.
    ASSERT_GT(scrolled.count, 0);
    std::printf("browse tab, %d nearby computers: first card after %.1f ms\n", kDevices, shownMs);
    std::printf(
        "browse tab scroll, %d frames over %.0f px: longest frame %.1f ms (target <= 50), median %.1f "
        "ms, %d frames over 50 ms\n",
        scrolled.count, bottom, scrolled.longestMs, scrolled.medianMs, scrolled.overFiftyMs);
    harness.navigator().dismissAll();
    // Objects released with deleteLater are destroyed here, while the container and the harness
    // still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace
} // namespace wendaro
