/*
 * Drives HomeShellState without drawing anything and checks what it decides: the chosen tab, the
 * frame, the floating button, the server failure and the handling of sleep events. The fixture
 * builds a provider container with a stored identity, a fixed device and a scripted discovery, and
 * make() puts a shell on top of it. A test then calls the shell and reads its getters, the tab
 * mirrored in homeTabProvider, or the routes recorded in opened. Results that arrive through the
 * event loop are awaited with spinUntil or runVoidTask before they are checked. The tab table, the
 * icon asset and the quick options state are tested here too, without a shell.
 */
#include "core/identity/device_info.h"
#include "core/lifecycle/discovery_lifecycle_script.h"
#include "discovery/container_discovery_lifecycle.h"
#include "hosting/server/server_notifier.h"
#include "screens/app/app_icon_asset.h"
#include "screens/app/home_shell_icons.h"
#include "screens/app/home_shell_state.h"
#include "screens/app/home_tab_page_state.h"
#include "screens/app/home_tab_table.h"
#include "screens/app/quick_options_sheet_state.h"
#include "screens/common/home_tab_notifier.h"
#include "screens/devices/devices_tab_state.h"
#include "transfers/api/client_test_fixture.h"
#include "transfers/history/recent_files_notifier.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <QTcpServer>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Listening on port 0 makes the system pick an unused port. The probe closes as it goes out of
// scope, which frees the number for the server the caller starts next.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// A home shell over a container of its own, whose start-up work does nothing (no server
// starts) unless a test gives it some.
struct HomeShellTest : ::testing::Test {
    // The container's overrides read lifecycle, which is already set because members are
    // initialized in the order of their declaration. Keep lifecycle declared above container, or
    // the override would copy a shared pointer that does not exist yet.
    HomeShellTest()
        : container({ persistenceProvider.overrideWithValue(persistenceWithIdentity(hostSideIdentity())),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Box") })),
            discoveryLifecycleProvider.overrideWithValue(
                std::make_shared<ScriptedDiscoveryLifecycle>(lifecycle)) })
    {
        recordRoutes();
    }
    // The order matters: routes are dismissed while the shell they may belong to still lives, and
    // the shell is deleted while the container, navigator, snack bar and sleep service it was
    // given still exist. The server is stopped last because a test may have started one. A test
    // that never called make() deletes a null pointer, which does nothing.
    ~HomeShellTest() override
    {
        navigator.dismissAll();
        delete shell;
        runVoidTask(container.read(serverProvider).stopServer());
    }

    // Appends the view name of each route as it opens and removes nothing when one closes, so
    // opened is a history of the whole test and its size counts openings, not the routes still on
    // the stack.
    void recordRoutes()
    {
        QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator,
            [this](AppRoute* route) { opened.append(route->view()); });
    }
    // Call it once per test: shell keeps only the latest pointer, and the destructor deletes only
    // that one. The services point at members of the fixture, so the shell must not outlive it.
    HomeShellState& make(std::function<QCoro::Task<void>()> startupWork = {})
    {
        HomeShellState::Services services;
        services.container = &container;
        services.navigator = &navigator;
        services.snackBar = &snackBar;
        services.sleep = &sleep;
        services.startupWork = std::move(startupWork);
        // Counts the requests instead of opening a route, so the Devices button leaves opened
        // unchanged.
        services.openAddDevice = [this] { ++addDeviceOpened; };
        shell = new HomeShellState(std::move(services));
        return *shell;
    }

    // Discovery as the sleep, wake and quit tests play it; nothing by default.
    std::shared_ptr<DiscoveryLifecycleScript> lifecycle = std::make_shared<DiscoveryLifecycleScript>();
    ProviderContainer container;
    AppNavigator navigator;
    SnackBarService snackBar;
    DesktopSleepService sleep;
    HomeShellState* shell = nullptr;
    QStringList opened;
    int addDeviceOpened = 0;
};

TEST(HomeTabTable, EveryTabHasItsLabelTwoIconsAndItsView)
{
    const std::pair<HomeTab, std::pair<const char*, const char*>> cases[] = {
        { HomeTab::browse, { "Browse", "BrowseTab" } },
        { HomeTab::recent, { "History", "RecentTab" } },
        { HomeTab::devices, { "Devices", "DevicesTab" } },
        { HomeTab::settings, { "Settings", "SettingsPage" } },
        { HomeTab::about, { "About", "AboutPage" } },
    };
    // Together with the five cases below this pins the whole table: a tab added to it fails here
    // until the expected size and the cases follow.
    ASSERT_EQ(homeTabTable().size(), 5);
    for (const auto& [tab, expected] : cases) {
        SCOPED_TRACE(enumName(tab).toStdString());
        EXPECT_EQ(homeTabEntry(tab).tab, tab);
        EXPECT_EQ(homeTabLabel(tab), QString::fromLatin1(expected.first));
        EXPECT_EQ(homeTabEntry(tab).view, QString::fromLatin1(expected.second));
        EXPECT_NE(homeTabEntry(tab).icon, homeTabEntry(tab).selectedIcon);
    }
    // A view the module does not hold leaves an empty surface instead of a broken page.
    EXPECT_EQ(homeTabViewUrl(QStringLiteral("NoSuchView")), QString());
    EXPECT_EQ(homeTabViewUrl(QStringLiteral("AboutPage")),
        QStringLiteral("qrc:/qt/qml/Wendaro/Screens/AboutPage.qml"));
}

// The steps are 256 pixels per unit of ratio, rounded up to the next image: 1 needs 256, 1.5 and 2
// take 512, and 2.01 already takes 1024. Below 1 the smallest image stays. NaN, for which every
// ordered comparison is false, is expected to get the largest.
TEST(AppIconAsset, TheImageCoversThePixelRatio)
{
    const std::pair<double, const char*> cases[] = {
        { 0.5, "assets/img/app_icon-256.png" },
        { 1, "assets/img/app_icon-256.png" },
        { 1.5, "assets/img/app_icon-512.png" },
        { 2, "assets/img/app_icon-512.png" },
        { 2.01, "assets/img/app_icon-1024.png" },
        { 3, "assets/img/app_icon-1024.png" },
        { std::numeric_limits<double>::quiet_NaN(), "assets/img/app_icon-1024.png" },
    };
    for (const auto& [ratio, asset] : cases)
        EXPECT_EQ(appIconAssetFor(ratio), QString::fromLatin1(asset)) << ratio;
}

// The width is compared as it is, not rounded: 699.9 would round to 700 and lose the compact
// frame. NaN is not below 700, so it gives the wide frame.
TEST_F(HomeShellTest, TheFrameIsCompactBelow700LogicalPixels)
{
    HomeShellState& home = make();
    const std::pair<double, bool> cases[] = {
        { 320, true },
        { 699, true },
        { 699.9, true },
        { 700, false },
        { 1280, false },
        { std::numeric_limits<double>::quiet_NaN(), false },
    };
    for (const auto& [width, compact] : cases) {
        home.setWindowWidth(width);
        EXPECT_EQ(home.compact(), compact) << width;
    }
}

TEST_F(HomeShellTest, NarrowingTheWindowOnSettingsOrAboutGoesBackToBrowseAfterTheFrame)
{
    HomeShellState& home = make();
    for (const HomeTab wideOnly : { HomeTab::settings, HomeTab::about }) {
        // Each round starts wide again, since the round before left the window at 699, where these
        // two tabs do not stay selected.
        home.setWindowWidth(700);
        home.setHomeTab(int(wideOnly));
        EXPECT_EQ(home.tab(), wideOnly);
        // The bottom bar never selects outside its three tabs.
        EXPECT_EQ(home.bottomBarIndex(), 0);
        // Crossing the bound only schedules the return to Browse. The tab is still the old one
        // right after the call, and the spin below runs the event loop that carries the change
        // out.
        home.setWindowWidth(699);
        EXPECT_EQ(home.tab(), wideOnly) << "not before the compact frame was drawn";
        ASSERT_TRUE(spinUntil([&] { return home.tab() == HomeTab::browse; }));
        EXPECT_EQ(container.read(homeTabProvider).state(), HomeTab::browse);
    }
    // The first three tabs stay where they are.
    home.setHomeTab(int(HomeTab::devices));
    home.setWindowWidth(500);
    // Gives a scheduled return to Browse the chance to run, so that the check below would notice
    // one that should not have been made.
    QCoreApplication::processEvents();
    EXPECT_EQ(home.tab(), HomeTab::devices);
    EXPECT_EQ(home.bottomBarIndex(), 2);
}

TEST_F(HomeShellTest, TheTabIsMirroredIntoTheProviderAndTheDrawerPushesSettingsAndAbout)
{
    HomeShellState& home = make();
    home.setWindowWidth(500);
    // The second argument tells whether the choice came from the drawer (true) or the side bar
    // (false). It decides whether Settings and About are pushed as pages or selected as tabs;
    // Recent is selected as a tab even from the drawer.
    home.chooseDestination(int(HomeTab::recent), true);
    EXPECT_EQ(home.tab(), HomeTab::recent);
    EXPECT_EQ(container.read(homeTabProvider).state(), HomeTab::recent);

    for (const HomeTab pushed : { HomeTab::settings, HomeTab::about }) {
        home.chooseDestination(int(pushed), true);
        // The pushed page lies over the shell, whose own tab stays on Recent and is there again
        // after going back.
        EXPECT_EQ(home.tab(), HomeTab::recent);
        ASSERT_NE(navigator.top(), nullptr);
        EXPECT_EQ(navigator.top()->view(), QStringLiteral("HomeTabPage"));
        EXPECT_EQ(qobject_cast<HomeTabPageState*>(navigator.top()->state())->tab(), int(pushed));
        // Closes the page so that top() in the next round is the page pushed in that round.
        navigator.back();
    }
    // The side bar selects them as tabs.
    home.setWindowWidth(900);
    home.chooseDestination(int(HomeTab::about), false);
    EXPECT_EQ(home.tab(), HomeTab::about);
    EXPECT_EQ(container.read(homeTabProvider).state(), HomeTab::about);
    // 7 lies past the last tab, and the selection stays where it was.
    home.setHomeTab(7);
    EXPECT_EQ(home.tab(), HomeTab::about);

    // The Devices tab's state is made by the shell, once.
    QObject* devices = home.tabState(int(HomeTab::devices));
    EXPECT_NE(qobject_cast<DevicesTabState*>(devices), nullptr);
    // A second call returns the same object, so whatever the Devices tab holds survives leaving
    // the tab and coming back.
    EXPECT_EQ(home.tabState(int(HomeTab::devices)), devices);
    EXPECT_EQ(home.tabState(int(HomeTab::about)), nullptr);
}

TEST_F(HomeShellTest, EachTabHasItsFloatingButton)
{
    HomeShellState& home = make();
    struct Case {
        HomeTab tab;
        bool visible;
        int icon;
        const char* tooltip;
    };
    // Where the button is hidden, its icon reads 0 and its tooltip key is empty instead of keeping
    // those of the tab shown before.
    const Case cases[] = {
        { HomeTab::browse, true, icons::kTune, "home.quickOptions" },
        { HomeTab::recent, true, icons::kDeleteSweep, "common.clear" },
        { HomeTab::devices, true, icons::kAdd, "devices.addDevice" },
        { HomeTab::settings, false, 0, "" },
        { HomeTab::about, false, 0, "" },
    };
    for (const Case& c : cases) {
        home.setHomeTab(int(c.tab));
        SCOPED_TRACE(enumName(c.tab).toStdString());
        EXPECT_EQ(home.fabVisible(), c.visible);
        EXPECT_EQ(home.fabIcon(), c.icon);
        EXPECT_EQ(home.fabTooltipKey(), QString::fromLatin1(c.tooltip));
    }

    home.setHomeTab(int(HomeTab::browse));
    home.activateFab();
    EXPECT_EQ(opened, QStringList { "QuickOptionsSheet" });
    EXPECT_EQ(navigator.top()->kind(), AppRoute::Kind::sheet);
    navigator.dismissAll();

    home.setHomeTab(int(HomeTab::devices));
    home.activateFab();
    EXPECT_EQ(addDeviceOpened, 1);

    // In the Recent tab's selection mode its floating button is gone.
    home.setHomeTab(int(HomeTab::recent));
    home.setRecentSelectionMode(true);
    EXPECT_FALSE(home.fabVisible());
    // Activating the hidden button must do nothing: opened still holds just the quick options
    // sheet from above.
    home.activateFab();
    EXPECT_EQ(opened.size(), 1);
    home.setRecentSelectionMode(false);
    EXPECT_TRUE(home.fabVisible());

    // With history to clear, it asks first.
    RecentFileEntry entry;
    entry.id = QStringLiteral("e1");
    entry.fileName = QStringLiteral("a.txt");
    entry.timestamp = QDateTime::currentDateTimeUtc();
    runVoidTask(container.read(recentFilesProvider).addRecentEntry(entry));
    ASSERT_FALSE(container.read(recentFilesProvider).state().isEmpty());
    home.setRecentDeviceFilter(-1, QString(), QString());
    home.activateFab();
    // The second opening is the question; the first was the quick options sheet. It is awaited
    // because it need not be open when activateFab() returns.
    ASSERT_TRUE(spinUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(navigator.top()->kind(), AppRoute::Kind::dialog);
    // Closing the dialog with true is the yes. The history is cleared only after that answer,
    // hence another wait.
    navigator.top()->closeWith(true);
    ASSERT_TRUE(spinUntil([&] { return container.read(recentFilesProvider).state().isEmpty(); }));
}

TEST_F(HomeShellTest, TheServerFailureShowsOnlyOnceTheStartStepFinished)
{
    // The start-up work ends at once and starts no server, so after the start step the shell finds
    // none running.
    HomeShellState& home = make([]() -> QCoro::Task<void> { co_return; });
    EXPECT_FALSE(home.serverFailure()) << "no server runs yet, but the start has not finished";
    runVoidTask(home.runStartStep());
    EXPECT_TRUE(home.startupFinished());
    EXPECT_TRUE(home.serverFailure());
    EXPECT_EQ(container.read(homeTabProvider).state(), HomeTab::browse);

    int changes = 0;
    // Connected after the start step, so that changes counts only what the server's start brings
    // about.
    QObject::connect(&home, &HomeShellState::serverFailureChanged, [&changes] { ++changes; });
    runTask(container.read(serverProvider).startServerWith(QStringLiteral("Box"), freePort()));
    EXPECT_FALSE(home.serverFailure());
    EXPECT_GT(changes, 0);

    // Dismissing the restart question does nothing.
    QObject::connect(&navigator, &AppNavigator::routeOpened, &navigator,
        [](AppRoute* route) { QTimer::singleShot(0, route, [route] { route->dismiss(); }); });
    const int port = container.read(serverProvider).state()->port;
    // runVoidTask returns when the action has ended, and the action waits for the answer to its
    // question. The zero timer set above dismisses the sheet from inside the event loop; without
    // it nothing here would answer.
    runVoidTask(home.restartServerAction());
    EXPECT_EQ(opened, QStringList { "ConfirmSheet" });
    ASSERT_TRUE(container.read(serverProvider).state().has_value());
    // The same port, and no snack bar, show that the running server was left alone.
    EXPECT_EQ(container.read(serverProvider).state()->port, port);
    EXPECT_FALSE(snackBar.visible());
}

TEST_F(HomeShellTest, SleepWakeAndQuitReachTheHandlerOnceTheStartStepRegisteredIt)
{
    // The container's scripted discovery was given this same pointer, so hooks set here are the
    // ones it plays.
    const std::shared_ptr<DiscoveryLifecycleScript> hooks = lifecycle;
    QStringList calls;
    hooks->stopForSleep = [&calls]() -> QCoro::Task<void> {
        calls.append(QStringLiteral("sleep"));
        co_return;
    };
    hooks->resumeAfterWake = [&calls]() -> QCoro::Task<void> {
        calls.append(QStringLiteral("wake"));
        co_return;
    };
    hooks->stopForQuit = [&calls]() -> QCoro::Task<void> {
        calls.append(QStringLiteral("quit"));
        co_return;
    };
    // The permissions go into the same list as the hooks, so the final comparison also proves that
    // each is given only after discovery has stopped.
    QObject::connect(&sleep, &DesktopSleepService::sleepAllowed, [&calls] { calls.append("sleep allowed"); });
    QObject::connect(
        &sleep, &DesktopSleepService::terminationAllowed, [&calls] { calls.append("quit allowed"); });

    HomeShellState& home = make();
    // Without a registered handler the event is dropped, not kept for later: the final list has
    // one sleep, the one emitted after the start step.
    Q_EMIT sleep.event(QString::fromLatin1(kSleepEvent));
    EXPECT_TRUE(calls.isEmpty());
    runVoidTask(home.runStartStep());
    EXPECT_TRUE(home.sleepHandlerRegistered());
    // A second run must not register the handler again; if it did, an event would be handled twice
    // and the list would hold more than five entries.
    runVoidTask(home.runStartStep());
    for (const char* event : { kSleepEvent, kWokeUpEvent, kTerminateAppEvent, "other" })
        Q_EMIT sleep.event(QString::fromLatin1(event));
    // Sleep and quit each add two entries and wake adds one, which makes five; the unknown event
    // adds none. Waiting for at least five and then running the loop once more lets a surplus
    // entry show up in the comparison.
    ASSERT_TRUE(spinUntil([&] { return calls.size() >= 5; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (QStringList { "sleep", "sleep allowed", "wake", "quit", "quit allowed" }));
}

TEST_F(HomeShellTest, QuickOptionsStoreTheirSettingsAndFollowOnlyThem)
{
    SettingsNotifier& settings = container.read(settingsProvider);
    QuickOptionsSheetState options(settings);
    int changes = 0;
    QObject::connect(&options, &QuickOptionsSheetState::changed, [&changes] { ++changes; });
    EXPECT_TRUE(options.openFilesWithSingleClick());
    EXPECT_TRUE(options.confirmFileBrowserClose());
    EXPECT_TRUE(options.saveHistory());

    options.setOpenFilesWithSingleClick(false);
    options.setConfirmFileBrowserClose(false);
    options.setSaveHistory(false);
    // The setters return before the values are stored. The last one set is awaited, and then all
    // three are read, first from the state and then from persistence.
    ASSERT_TRUE(spinUntil([&] { return !options.saveHistory(); }));
    EXPECT_FALSE(options.openFilesWithSingleClick());
    EXPECT_FALSE(options.confirmFileBrowserClose());
    const SettingsState stored = loadSettingsState(container.read(persistenceProvider));
    EXPECT_FALSE(stored.openFilesWithSingleClick);
    EXPECT_FALSE(stored.confirmFileBrowserClose);
    EXPECT_FALSE(stored.saveHistory);

    // The grid view setting is not on this sheet, so storing it must not emit changed.
    const int before = changes;
    runVoidTask(settings.setGridView(true));
    EXPECT_EQ(changes, before);
}

} // namespace
} // namespace wendaro
