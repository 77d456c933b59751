/*
 * Runs the home shell: which tab is current, what its floating button does, and the state objects
 * behind the tabs. A navigation choice comes in through chooseDestination and ends as a tab
 * switch, a pushed page or a server restart; the button goes through activateFab. Tab states are
 * made on first request and kept as children of the shell. Longer work runs as coroutines that
 * launch hands to launchAction, and these check after a wait whether the shell still exists.
 * runStartStep has to finish before a missing server counts as a failure.
 */
#include "screens/app/home_shell_state.h"

#include "core/logging/logger.h"
#include "core/settings/settings_notifier.h"
#include "discovery/container_discovery_lifecycle.h"
#include "discovery/scans/discovery_controller.h"
#include "hosting/server/server_notifier.h"
#include "screens/app/app_icon_asset.h"
#include "screens/app/home_shell_icons.h"
#include "screens/app/home_tab_page_state.h"
#include "screens/app/home_tab_table.h"
#include "screens/app/quick_options_sheet_state.h"
#include "screens/browse/browse_tab_state.h"
#include "screens/browser/file_browser_opener.h"
#include "screens/browser/file_browser_page_actions.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/common/action_launcher.h"
#include "screens/common/confirm_sheet.h"
#include "screens/common/content_layout.h"
#include "screens/common/history_clear_prompts.h"
#include "screens/common/home_tab_notifier.h"
#include "screens/common/screen_format.h"
#include "screens/devices/add_device_dialog.h"
#include "screens/devices/devices_tab_state.h"
#include "screens/folders/shared_folders_page_opener.h"
#include "screens/recent/recent_tab_state.h"
#include "screens/settings/settings_page_state.h"
#include "screens/uploads/browser_upload_page_opener.h"
#include "translations/locale_settings.h"

#include <algorithm>
#include <QTimer>

namespace wendaro {

namespace {

const Logger kLog("Init");

QString text(const char* path)
{
    return currentTranslations()->textAt(QString::fromLatin1(path));
}

} // namespace

HomeShellState::HomeShellState(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_navigator(m_services.navigator)
    , m_snackBar(m_services.snackBar)
    , m_compact(isCompactWidth(m_windowWidth))
{
    // The new state itself is not needed: serverFailure reads the provider afresh, so telling the
    // views to ask again is enough.
    m_services.container->read(serverProvider).watch(this, [this](const OptionalServerState&) {
        Q_EMIT serverFailureChanged();
    });
}

void HomeShellState::setWindowWidth(double width)
{
    if (width == m_windowWidth) {
        return;
    }
    m_windowWidth = width;
    m_compact = isCompactWidth(width);
    Q_EMIT layoutChanged();
    // Settings and About are no tabs of the compact frame: once it has been drawn, the
    // shell goes back to Browse.
    if (m_compact && m_tab > HomeTab::devices && !m_browseQueued) {
        // Dragging the window edge changes the width many times before the timer fires; the flag
        // keeps that to one queued switch. The condition is tested again inside, because by then
        // the window may be wide again or another tab chosen.
        m_browseQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_browseQueued = false;
            if (m_compact && m_tab > HomeTab::devices) {
                setHomeTab(int(HomeTab::browse));
            }
        });
    }
}

// Until the start step is over, an empty server state just means the server has not started yet.
// From then on it means that no server is running, and the shell offers the restart.
bool HomeShellState::serverFailure() const
{
    return m_startupFinished && !m_services.container->read(serverProvider).state().has_value();
}

// Has to agree with fabIcon, fabTooltipKey and activateFab, which branch on the same tabs. On
// Recent the button also gives way while entries are being selected.
bool HomeShellState::fabVisible() const
{
    switch (m_tab) {
    case HomeTab::browse:
    case HomeTab::devices:
        return true;
    case HomeTab::recent:
        return !m_recentSelectionMode;
    case HomeTab::settings:
    case HomeTab::about:
        return false;
    }
    return false;
}

int HomeShellState::fabIcon() const
{
    switch (m_tab) {
    case HomeTab::browse:
        return icons::kTune;
    case HomeTab::recent:
        return icons::kDeleteSweep;
    case HomeTab::devices:
        return icons::kAdd;
    case HomeTab::settings:
    case HomeTab::about:
        break;
    }
    return 0;
}

QString HomeShellState::fabTooltipKey() const
{
    switch (m_tab) {
    case HomeTab::browse:
        return QStringLiteral("home.quickOptions");
    case HomeTab::recent:
        return QStringLiteral("common.clear");
    case HomeTab::devices:
        return QStringLiteral("devices.addDevice");
    case HomeTab::settings:
    case HomeTab::about:
        break;
    }
    return {};
}

QVariantList HomeShellState::tabs() const
{
    QVariantList tabs;
    for (const HomeTabEntry& entry : homeTabTable()) {
        tabs.append(QVariantMap {
            { QStringLiteral("index"), int(entry.tab) },
            { QStringLiteral("icon"), entry.icon },
            { QStringLiteral("selectedIcon"), entry.selectedIcon },
            { QStringLiteral("labelKey"), entry.labelKey },
            { QStringLiteral("view"), entry.view },
            { QStringLiteral("viewUrl"), homeTabViewUrl(entry.view) },
        });
    }
    return tabs;
}

// Accepts positions in the tab table and ignores the rest: -1 and an index equal to the table's
// size both change nothing. The provider is told even when the tab is already current, and before
// the signals, so their receivers find the new tab there. fabChanged goes along because the
// button's icon, tooltip and visibility depend on the tab.
void HomeShellState::setHomeTab(int index)
{
    if (index < 0 || index >= int(homeTabTable().size())) {
        return;
    }
    const HomeTab tab = HomeTab(index);
    m_services.container->read(homeTabProvider).dispatch(HomeTabAction { tab });
    if (tab != m_tab) {
        m_tab = tab;
        Q_EMIT currentTabChanged();
        Q_EMIT fabChanged();
    }
}

// The failure entry is tested first, so its index is never turned into a HomeTab. In the drawer,
// the entries up to Devices switch the tab, while Settings and About open as pages, since the
// compact frame has no tabs for them. Outside the drawer every remaining index is a tab switch.
void HomeShellState::chooseDestination(int index, bool drawerForm)
{
    if (index >= kFailureDestination) {
        restartServer();
        return;
    }
    if (!drawerForm || index <= int(HomeTab::devices)) {
        setHomeTab(index);
        return;
    }
    pushTabAsPage(HomeTab(index));
}

// In a right-to-left layout the side bar sits at the far edge, so the offset is what remains of
// the window: with a bar of 200, a window of 1000 gives 800. A window narrower than the bar gives
// 0, not a negative offset.
double HomeShellState::sideBarPatternOffset(bool rightToLeft, double windowWidth) const
{
    return rightToLeft ? std::max(0.0, windowWidth - sideBarWidth()) : 0.0;
}

// The page shares the state object of the tab, so both show the same data. For About tabState
// returns null, and the page gets no state.
void HomeShellState::pushTabAsPage(HomeTab tab)
{
    if (m_navigator) {
        m_navigator->push(AppRoute::Kind::page, QStringLiteral("HomeTabPage"),
            new HomeTabPageState(tab, tabState(int(tab))));
    }
}

void HomeShellState::activateFab()
{
    // The request can come while the button is hidden; without this check, Recent would start
    // clearing the history in the middle of a selection.
    if (!fabVisible()) {
        return;
    }
    switch (m_tab) {
    case HomeTab::browse:
        openQuickOptions();
        break;
    case HomeTab::recent:
        launch(clearHistoryAction(), QStringLiteral("Clearing the history"));
        break;
    case HomeTab::devices:
        openAddDevice();
        break;
    case HomeTab::settings:
    case HomeTab::about:
        break;
    }
}

void HomeShellState::openQuickOptions()
{
    if (m_navigator) {
        m_navigator->push(AppRoute::Kind::sheet, QStringLiteral("QuickOptionsSheet"),
            new QuickOptionsSheetState(m_services.container->read(settingsProvider)));
    }
}

void HomeShellState::openAddDevice()
{
    if (m_services.openAddDevice) {
        m_services.openAddDevice();
    } else if (m_navigator) {
        launch(showAddDeviceDialog(*m_services.container, *m_navigator), QStringLiteral("Adding a device"));
    }
}

// Makes a tab's state on the first request and returns the same object afterwards; the shell owns
// it as its parent. The result is null for About, for an unknown index, and once the navigator or
// snack bar is gone, because the states take both.
QObject* HomeShellState::tabState(int index)
{
    if (!m_navigator || !m_snackBar) {
        return nullptr;
    }
    if (index == int(HomeTab::devices)) {
        if (!m_devicesTab) {
            m_devicesTab = new DevicesTabState(*m_services.container, *m_navigator, *m_snackBar, this);
        }
        return m_devicesTab;
    }
    if (index == int(HomeTab::settings)) {
        // One for the tab and for the page pushed from the compact drawer alike.
        auto* settings = findChild<SettingsPageState*>(QString(), Qt::FindDirectChildrenOnly);
        // There is no member for this state: an earlier one is found again because it was made as
        // a direct child of the shell.
        if (!settings) {
            SettingsPageState::Services services;
            services.container = m_services.container;
            services.navigator = m_navigator;
            services.snackBar = m_snackBar;
            settings = new SettingsPageState(std::move(services), this);
        }
        return settings;
    }
    if (index == int(HomeTab::browse)) {
        if (!m_browseTab) {
            ProviderContainer* container = m_services.container;
            const QPointer<AppNavigator> navigator = m_navigator;
            const QPointer<SnackBarService> snackBar = m_snackBar;
            // The captures of a coroutine lambda live in the closure and not in the coroutine's
            // frame, so they are read before the co_await. The navigator and snack bar are
            // QPointers because this runs long after it was made, and they may be gone by then.
            auto pushFileBrowser
                = [container, navigator, snackBar](BrowseSession session) -> QCoro::Task<void> {
                if (!navigator || !snackBar) {
                    co_return;
                }
                // The page's actions open the upload page with the same services.
                const auto withUploads = [container, navigator, snackBar](FileBrowserPageState& page) {
                    page.pageActions().setUploadPageOpener(
                        browserUploadPageOpener(*container, *navigator, *snackBar));
                };
                auto browsing = openFileBrowserPage(
                    *container, *navigator, *snackBar, std::move(session), std::nullopt, {}, withUploads);
                co_await browsing;
            };
            // This computer without a shared folder first asks for one, titled as its card.
            auto pushSharedFolders = [container, navigator, snackBar]() -> QCoro::Task<void> {
                if (!navigator || !snackBar) {
                    co_return;
                }
                auto sharing = openSharedFoldersPage(
                    *container, *navigator, *snackBar, deviceTypeLabel(DeviceType::thisDevice));
                co_await sharing;
            };
            m_browseTab
                = new BrowseTabState(*container, *m_snackBar, pushFileBrowser, pushSharedFolders, this);
        }
        return m_browseTab;
    }
    if (index == int(HomeTab::recent)) {
        if (!m_recentTab) {
            ProviderContainer* container = m_services.container;
            const QPointer<AppNavigator> navigator = m_navigator;
            const QPointer<SnackBarService> snackBar = m_snackBar;
            RecentTabState::Services recent;
            recent.container = container;
            recent.navigator = m_navigator;
            recent.snackBar = m_snackBar;
            recent.pushFileBrowser = [container, navigator, snackBar](BrowseSession session, QString rootId,
                                         QString folder) -> QCoro::Task<void> {
                if (!navigator || !snackBar) {
                    co_return;
                }
                const auto withUploads = [container, navigator, snackBar](FileBrowserPageState& page) {
                    page.pageActions().setUploadPageOpener(
                        browserUploadPageOpener(*container, *navigator, *snackBar));
                };
                auto browsing = openFileBrowserPage(*container, *navigator, *snackBar, std::move(session),
                    std::move(rootId), std::move(folder), withUploads);
                co_await browsing;
            };
            auto* tab = new RecentTabState(std::move(recent), this);
            // The filter the tab restored or the user chose is the one the button clears.
            connect(tab, &RecentTabState::deviceFilterChanged, this, &HomeShellState::setRecentDeviceFilter);
            // A signal sent while the tab was being constructed came before the connection above,
            // so the kept selection is copied over once by hand. Missing parts become empty
            // strings, which setRecentDeviceFilter understands.
            const HistoryDeviceSelection& kept = historyDeviceSelection();
            setRecentDeviceFilter(kept.index, kept.name.value_or(QString()), kept.id.value_or(QString()));
            m_recentTab = tab;
        }
        return m_recentTab;
    }
    return nullptr;
}

void HomeShellState::setRecentSelectionMode(bool active)
{
    if (active != m_recentSelectionMode) {
        m_recentSelectionMode = active;
        Q_EMIT fabChanged();
    }
}

// Index -1 stands for all devices and leaves the other fields at their defaults. Otherwise an
// empty fingerprint selects the local group: index 2 with the fingerprint "ab12" gives that device
// and isLocal false, while index 0 with "" gives no fingerprint and isLocal true.
void HomeShellState::setRecentDeviceFilter(int selectedIndex, const QString& name, const QString& fingerprint)
{
    HistoryClearRequest filter;
    filter.all = selectedIndex == -1;
    if (!filter.all) {
        filter.deviceName = name;
        filter.fingerprint = fingerprint.isEmpty() ? std::nullopt : std::optional<QString>(fingerprint);
        // The group without a fingerprint is this computer's own activity.
        filter.isLocal = !filter.fingerprint.has_value();
    }
    m_historyFilter = filter;
}

QString HomeShellState::appIconSource(double devicePixelRatio) const
{
    return QStringLiteral("qrc:/") + appIconAssetFor(devicePixelRatio);
}

void HomeShellState::restartServer()
{
    launch(restartServerAction(), QStringLiteral("Restarting the server"));
}

void HomeShellState::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, m_snackBar });
}

QCoro::Task<void> HomeShellState::restartServerAction()
{
    if (!m_navigator) {
        co_return;
    }
    const QPointer<HomeShellState> self(this);
    // Taken before the first co_await: afterwards the shell may be destroyed and its members must
    // not be read, while the container does not belong to it.
    ProviderContainer& container = *m_services.container;
    auto asking = showConfirmSheet(*m_navigator,
        { text("server.failureTitle"), text("server.failureMessage"), text("server.restartServer"), true });
    const std::optional<bool> answer = co_await asking;
    // Covers both a refusal (false) and a sheet closed without an answer (nullopt).
    if (!self || answer != true) {
        co_return;
    }
    try {
        auto restarting = container.read(serverProvider).restartServer();
        co_await restarting;
        if (!self) {
            co_return;
        }
        if (m_snackBar) {
            m_snackBar->showSuccessSnackBar(text("server.restarted"));
        }
        auto scanning = container.read(discoveryControllerProvider).quickScan(false);
        co_await scanning;
    } catch (const std::exception&) {
        // A failed scan lands here as well as a failed restart. Once the shell is gone its
        // m_snackBar cannot be read, so the report goes out without a snack bar.
        reportActionFailure({ kLog, QStringLiteral("Restarting the server"), self ? m_snackBar : nullptr,
                                text("server.failureTitle") },
            std::current_exception());
    }
}

QCoro::Task<void> HomeShellState::clearHistoryAction()
{
    if (!m_navigator || !m_snackBar) {
        co_return;
    }
    const QPointer<HomeShellState> self(this);
    try {
        auto clearing = confirmAndClearHistory(
            *m_services.container, m_historyFilter, historyClearPrompts(this, *m_navigator, *m_snackBar));
        co_await clearing;
    } catch (const std::exception&) {
        reportActionFailure({ kLog, QStringLiteral("Clearing the history"), self ? m_snackBar : nullptr },
            std::current_exception());
    }
}

// Does its work once; later calls return at once. A standard exception from the start work is
// logged and goes no further, so the sleep handler is still registered and the start still counts
// as finished. This is what lets serverFailure turn true when the server did not come up. The flag
// is set before the signal because the views read it in response.
QCoro::Task<void> HomeShellState::runStartStep()
{
    if (m_startStepRan) {
        co_return;
    }
    m_startStepRan = true;
    const QPointer<HomeShellState> self(this);
    m_services.container->read(homeTabProvider).dispatch(HomeTabAction { HomeTab::browse });
    if (m_services.startupWork) {
        try {
            auto working = m_services.startupWork();
            co_await working;
        } catch (const std::exception& error) {
            kLog.warning(
                QStringLiteral("Starting the home services failed"), QString::fromUtf8(error.what()));
        }
    }
    if (!self) {
        co_return;
    }
    registerSleepHandler();
    m_startupFinished = true;
    Q_EMIT serverFailureChanged();
}

// Registers once and does nothing without a sleep service. The free function of the same name
// needs its namespace in the call below, since this member hides it. AppSession asks whether the
// handler is registered before it sends the quit through it.
void HomeShellState::registerSleepHandler()
{
    DesktopSleepService* sleep = m_services.sleep;
    if (!sleep || m_sleepHandlerRegistered) {
        return;
    }
    m_sleepHandlerRegistered = true;
    ProviderContainer* container = m_services.container;
    const QPointer<DesktopSleepService> service(sleep);
    const QPointer<SnackBarService> snackBar = m_snackBar;
    // Tied to the service, not to the shell: the shell lives as long as the window.
    wendaro::registerSleepHandler(*sleep, [container, service, snackBar](const QString& name) {
        // The discovery lifecycle is read from the container at each event, not captured. The two
        // callbacks give the desktop its answer, one for ending the application and one for sleep,
        // and each does nothing if the service is gone.
        auto handling = handleSleepEvent(
            name, container->read(discoveryLifecycleProvider),
            [service] {
                if (service) {
                    service->allowAppTermination();
                }
            },
            [service] {
                if (service) {
                    service->allowSleep();
                }
            });
        launchAction(
            nullptr, std::move(handling), { kLog, QStringLiteral("Handling a sleep event"), snackBar });
    });
}

} // namespace wendaro
