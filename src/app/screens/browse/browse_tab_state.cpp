/*
 * Keeps the state of the Browse tab and runs its actions. It watches the favorites, the nearby
 * computers, this device and the settings; a change in them runs rebuild(), which splits the cards
 * between the two models and emits changed(). Actions are coroutines started through launch(), and
 * those that touch the tab after a wait hold a QPointer, as the tab may be gone by then. Filter
 * flips show at once because m_pendingFlips is laid over the stored mask. The cards' busy marks
 * come from isBusy(), and refreshBusy() announces their changes.
 */
#include "screens/browse/browse_tab_state.h"

#include "core/paired/favorite_devices_notifier.h"
#include "core/platform/open_url.h"
#include "core/settings/settings_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/client_this_device.h"
#include "discovery/scans/discovery_controller.h"
#include "hosting/checks/file_hosting_support.h"
#include "hosting/local/local_browse_session.h"
#include "screens/browse/browse_links.h"
#include "screens/common/action_launcher.h"

#include <QDesktopServices>
#include <QScopeGuard>
#include <QUrl>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("BrowseTab"));

const QString kThisDeviceKey = QStringLiteral("this_device");

bool thisDeviceCanHost(ProviderContainer& container)
{
    return isFileHostingSupported()
        && isHostingDeviceType(container.read(thisDeviceProvider).state().deviceType);
}

} // namespace

// The members are initialized in their declared order, so m_pushFileBrowser takes its copy before
// the parameter is moved into m_opener. Whether this computer can host is read once here and stays
// fixed for the life of the tab.
BrowseTabState::BrowseTabState(ProviderContainer& container, SnackBarService& snackBar,
    PushFileBrowser pushFileBrowser, PushSharedFolders pushSharedFolders, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_pushFileBrowser(pushFileBrowser)
    , m_pushSharedFolders(std::move(pushSharedFolders))
    , m_opener(container, snackBar, std::move(pushFileBrowser))
    , m_snackBar(&snackBar)
    , m_visible([this](const QString& key) { return isBusy(key); })
    , m_hidden([this](const QString& key) { return isBusy(key); })
    , m_canHost(thisDeviceCanHost(container))
    , m_hiddenTypes(deviceTypesInMask(container.read(settingsProvider).state().hideDeviceTypes))
    , m_helpUrl(builtGuideUrl())
    , m_openUrl([](const QString& address) {
        launchAction(nullptr, wendaro::openUrl(address), { kLog, QStringLiteral("Opening a link"), nullptr });
    })
{
    const auto rebuildOnChange = [this](const auto&) { rebuild(); };
    container.read(favoriteDevicesProvider).watch(this, rebuildOnChange);
    container.read(nearbyDevicesProvider).watch(this, rebuildOnChange);
    container.read(thisDeviceProvider).watch(this, rebuildOnChange);
    // The types are read again first, because rebuild() filters by m_hiddenTypes and not by the
    // mask in the settings.
    container.read(settingsProvider).watch(this, [this](const SettingsState&) {
        refreshHiddenTypes();
        rebuild();
    });
    connect(&m_opener, &PairedDeviceOpener::busyKeysChanged, this, &BrowseTabState::refreshBusy);
    rebuild();
}

bool BrowseTabState::scanning() const
{
    return m_container.read(nearbyDevicesProvider).state().scanningNow;
}

QVariantList BrowseTabState::filterTypes() const
{
    QVariantList types { int(DeviceType::mac), int(DeviceType::windows), int(DeviceType::linux) };
    // QML reads this list as constant, which holds because m_canHost does not change after
    // construction.
    if (m_canHost)
        types.append(int(DeviceType::thisDevice));
    return types;
}

void BrowseTabState::setHelpLink(QString url, std::function<void(const QString&)> openUrl)
{
    m_helpUrl = std::move(url);
    m_openUrl = std::move(openUrl);
}

void BrowseTabState::openHelp()
{
    if (!m_helpUrl.isEmpty() && m_openUrl)
        m_openUrl(m_helpUrl);
}

bool BrowseTabState::isBusy(const QString& key) const
{
    // This computer is opened by openThisDevice() and not through m_opener, so it has a flag of
    // its own.
    return key == kThisDeviceKey ? m_thisDeviceBusy : m_opener.isBusy(key);
}

bool BrowseTabState::isTypeHidden(int type) const
{
    return m_hiddenTypes.contains(DeviceType(type));
}

void BrowseTabState::toggleHiddenType(int type)
{
    const DeviceType flipped = DeviceType(type);
    PendingFlips& pending = m_pendingFlips[flipped];
    // isTypeHidden() already counts the flips still being stored, so quick taps alternate: from a
    // shown type, the first tap gives hidden with count 1, the second gives shown with count 2.
    pending.hidden = !isTypeHidden(type);
    ++pending.count;
    refreshHiddenTypes();
    rebuild();
    launch(storeHiddenTypeFlip(flipped), QStringLiteral("Storing the hidden device types"));
}

QCoro::Task<void> BrowseTabState::storeHiddenTypeFlip(DeviceType type)
{
    const QPointer<BrowseTabState> self(this);
    // Stored or refused, the filter shows the stored types again once no flip of this one waits.
    const auto settled = qScopeGuard([self, type] {
        if (!self)
            return;
        const auto pending = self->m_pendingFlips.find(type);
        // With two flips waiting, the first to end leaves count 1 and the entry still overrides
        // the stored value; the second brings it to 0 and the entry goes.
        if (pending != self->m_pendingFlips.end() && --pending->second.count <= 0)
            self->m_pendingFlips.erase(pending);
        self->refreshHiddenTypes();
        self->rebuild();
    });
    auto storing = m_container.read(settingsProvider).toggleHideDeviceType(type);
    co_await storing;
}

void BrowseTabState::refreshHiddenTypes()
{
    qint64 mask = m_container.read(settingsProvider).state().hideDeviceTypes;
    for (const auto& [type, pending] : m_pendingFlips) {
        // A pending flip changes only its own type's bit: on a stored mask of 5, hiding the type
        // of bit 2 gives 7, and showing the type of bit 4 gives 1.
        const qint64 bit = deviceTypeMask({ type });
        mask = pending.hidden ? (mask | bit) : (mask & ~bit);
    }
    m_hiddenTypes = deviceTypesInMask(mask);
}

void BrowseTabState::toggleShowMore()
{
    m_showMore = !m_showMore;
    Q_EMIT changed();
}

void BrowseTabState::rescan()
{
    launch(m_container.read(discoveryControllerProvider).forceSmartScan(), QStringLiteral("Scanning"));
}

void BrowseTabState::refresh()
{
    if (m_refreshing)
        return;
    // Set before the scan is launched, so that another pull returns at the check above.
    setRefreshing(true);
    launch(refreshScan(), QStringLiteral("Scanning"));
}

QCoro::Task<void> BrowseTabState::refreshScan()
{
    const QPointer<BrowseTabState> self(this);
    try {
        auto scanning = m_refreshScan ? m_refreshScan()
                                      : m_container.read(discoveryControllerProvider).forceSmartScan();
        co_await scanning;
    } catch (...) {
        // The flag is cleared on failure too, or refresh() would return early from then on. The
        // exception then goes on to the caller, so launch() still gets the failure.
        if (self)
            self->setRefreshing(false);
        throw;
    }
    if (self)
        setRefreshing(false);
}

void BrowseTabState::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    Q_EMIT changed();
}

void BrowseTabState::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, m_snackBar });
}

void BrowseTabState::rebuild()
{
    const SettingsState& settings = m_container.read(settingsProvider).state();
    const BrowseEntries entries = browseEntries(m_container.read(nearbyDevicesProvider).orderedDevices(),
        m_container.read(favoriteDevicesProvider).state(), m_hiddenTypes, settings.hideUnpaired, m_canHost);
    QList<BrowseEntry> visible = entries.visible;
    QList<BrowseEntry> hidden = entries.hidden;
    if (entries.thisDeviceListed) {
        // Added after the ranked computers, so this computer's card comes last in its section.
        const BrowseEntry thisDevice = thisDeviceEntry(m_container.read(thisDeviceProvider).state());
        (entries.thisDeviceHidden ? hidden : visible).append(thisDevice);
    }
    // placeholderAnimates() needs the counts before and after this rebuild: going from 3 to 2
    // animates, going from 0 to 2 does not. Both are set before the models update, so a slot on
    // their countChanged reads the new values.
    m_lastVisibleCount = m_visibleCount;
    m_visibleCount = entries.visibleCount();
    m_visible.update(std::move(visible));
    m_hidden.update(std::move(hidden));
    Q_EMIT changed();
}

void BrowseTabState::refreshBusy()
{
    m_visible.refreshBusy();
    m_hidden.refreshBusy();
}

// The result points into a model's own list and is good only until the next rebuild(); null when
// no card has the key.
const BrowseEntry* BrowseTabState::entryOf(const QString& key) const
{
    for (const BrowseCardsModel* model : { &m_visible, &m_hidden }) {
        for (const BrowseEntry& entry : model->entries()) {
            if (BrowseCardsModel::keyOf(entry) == key)
                return &entry;
        }
    }
    return nullptr;
}

void BrowseTabState::open(const QString& key)
{
    if (key == kThisDeviceKey) {
        launch(openThisDevice(), QStringLiteral("Opening this device"));
        return;
    }
    // A key whose card has gone in the meantime is ignored.
    if (const BrowseEntry* entry = entryOf(key))
        launch(openEntry(*entry), QStringLiteral("Opening a device"));
}

// Takes the entry by value, since a rebuild during the wait may replace the list that entryOf()
// pointed into.
QCoro::Task<void> BrowseTabState::openEntry(BrowseEntry entry)
{
    auto opened = m_opener.openPairedDevice(BrowseDeviceCard { entry.favorite, entry.device, entry.paired });
    co_await opened;
}

QCoro::Task<void> BrowseTabState::openThisDevice()
{
    // A second tap ends here, before the guard below exists, so it cannot free the card while the
    // first is still opening.
    if (m_thisDeviceBusy)
        co_return;
    m_thisDeviceBusy = true;
    refreshBusy();
    const QPointer<BrowseTabState> self(this);
    // These locals live in the coroutine's frame and stay usable after a wait, when the members
    // may be gone with the tab.
    ProviderContainer& container = m_container;
    const PushFileBrowser pushFileBrowser = m_pushFileBrowser;
    const PushSharedFolders pushSharedFolders = m_pushSharedFolders;
    // Whatever way this ends, the card is free again while the tab is shown.
    const auto release = qScopeGuard([self] {
        if (self) {
            self->m_thisDeviceBusy = false;
            self->refreshBusy();
        }
    });
    auto opening = openLocalBrowseSession(container);
    BrowseSession session = co_await opening;
    if (!self)
        co_return;
    // Without roots there is nothing to browse, so the shared-folders page comes first. Once it
    // closes, a new session is opened to pick up what was shared; if that one is empty too, the
    // action ends without a browser.
    if (session.roots.isEmpty()) {
        if (!pushSharedFolders)
            co_return;
        auto sharing = pushSharedFolders();
        co_await sharing;
        if (!self)
            co_return;
        auto reopening = openLocalBrowseSession(container);
        session = co_await reopening;
        if (session.roots.isEmpty())
            co_return;
    }
    // The guard is released only when this wait ends, so the card stays busy until the file
    // browser's task is done.
    auto browsing = pushFileBrowser(std::move(session));
    co_await browsing;
}

} // namespace wendaro
