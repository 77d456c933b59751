#include "screens/devices/devices_tab_state.h"

#include "core/paired/favorite_devices_notifier.h"
#include "core/settings/settings_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/client_this_device.h"
#include "discovery/scans/discovery_controller.h"
#include "hosting/server/server_notifier.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/devices/reorder_target.h"
#include "translations/locale_settings.h"

namespace wendaro {

DevicesTabState::DevicesTabState(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_navigator(&navigator)
    , m_snackBar(&snackBar)
{
    FavoriteDevicesNotifier& paired = container.read(favoriteDevicesProvider);
    m_rows.reset(paired.state());
    paired.watch(this, [this](const QList<FavoriteDevice>& devices) { m_rows.reset(devices); });
    container.read(thisDeviceProvider).watch(this, [this](const Device&) { Q_EMIT thisDeviceChanged(); });
}

QString DevicesTabState::thisDeviceName() const
{
    return m_container.read(thisDeviceProvider).state().alias;
}

void DevicesTabState::finishDrag(int from, int to)
{
    movePairedDevice(from, int(correctedReorderTarget(from, to)));
}

QCoro::Task<void> DevicesTabState::movePairedDevice(int from, int to)
{
    m_rows.move(from, to);
    const FavoriteDeviceAction move = MoveFavoriteDeviceAction { from, to };
    try {
        auto stored = m_container.read(favoriteDevicesProvider).dispatch(move);
        co_await stored;
    } catch (const std::exception&) {
        // The rows keep the dragged order until the next list arrives; the store is unchanged.
    }
}

QCoro::Task<void> DevicesTabState::editPairedDevice(int row)
{
    if (!m_navigator || row < 0 || row >= m_rows.count())
        co_return;
    ProviderContainer& container = m_container;
    auto asked = showPairedDeviceDialog(*m_navigator, m_rows.devices().at(row));
    const std::optional<FavoriteDevice> edited = co_await asked;
    if (!edited)
        co_return;
    const FavoriteDeviceAction save = SaveFavoriteDeviceAction { *edited };
    auto stored = container.read(favoriteDevicesProvider).dispatch(save);
    co_await stored;
}

QCoro::Task<void> DevicesTabState::removePairedDevice(int row)
{
    if (!m_navigator || row < 0 || row >= m_rows.count())
        co_return;
    const QPointer<DevicesTabState> self(this);
    const FavoriteDevice device = m_rows.devices().at(row);
    const auto texts = currentTranslations();
    auto asked = showConfirmDialog(*m_navigator,
        texts->browser().confirmDeleteItem(pairedDeviceShownName(device)), texts->common().cannotBeUndone());
    const std::optional<bool> confirmed = co_await asked;
    if (!self || confirmed != true)
        co_return;
    const FavoriteDeviceAction remove = RemoveFavoriteDeviceAction { device.fingerprint };
    auto stored = m_container.read(favoriteDevicesProvider).dispatch(remove);
    co_await stored;
}

QCoro::Task<void> DevicesTabState::renameThisDevice()
{
    if (!m_navigator)
        co_return;
    // The tab may go while the dialog is open or the server restarts; the steps need only these.
    ProviderContainer& container = m_container;
    const QPointer<SnackBarService> snackBar = m_snackBar;
    const QString current = container.read(settingsProvider).state().deviceName;
    TextPromptOptions options;
    options.title = currentTranslations()->settings().deviceName();
    options.initialText = current;
    auto asked = showTextPrompt(*m_navigator, options);
    const std::optional<QString> answer = co_await asked;
    if (!answer || answer->isEmpty() || *answer == current)
        co_return;
    SettingsNotifier& settings = container.read(settingsProvider);
    auto storedName = settings.setDeviceName(*answer);
    co_await storedName;
    OptionalServerState restarted;
    try {
        auto restart = container.read(serverProvider).restartServerWith(*answer, settings.state().port);
        restarted = co_await restart;
    } catch (const std::exception& error) {
        if (snackBar)
            snackBar->showErrorSnackBar(QString::fromUtf8(error.what()));
        co_return;
    }
    if (restarted) {
        auto storedAlias = settings.setDeviceName(restarted->alias);
        co_await storedAlias;
        auto storedPort = settings.setPort(restarted->port);
        co_await storedPort;
    }
    container.read(nearbyDevicesProvider).clearNearbyDevices();
    // Other devices learn the new name from the scan's announcements; nobody waits for it.
    container.read(discoveryControllerProvider).smartScan(true);
}

} // namespace wendaro
