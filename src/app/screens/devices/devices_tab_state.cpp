#include "screens/devices/devices_tab_state.h"

#include "core/paired/favorite_devices_notifier.h"
#include "discovery/pairing/client_this_device.h"
#include "screens/common/action_launcher.h"
#include "screens/common/confirm_dialog.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/devices/reorder_target.h"
#include "screens/settings/server_settings_apply.h"
#include "translations/locale_settings.h"

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("DevicesTab"));

} // namespace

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

void DevicesTabState::requestRename()
{
    launch(renameThisDevice(), QStringLiteral("Renaming this device"));
}

void DevicesTabState::requestEdit(int row)
{
    launch(editPairedDevice(row), QStringLiteral("Editing a paired device"));
}

void DevicesTabState::requestRemove(int row)
{
    launch(removePairedDevice(row), QStringLiteral("Removing a paired device"));
}

void DevicesTabState::finishDrag(int from, int to)
{
    launch(movePairedDevice(from, int(correctedReorderTarget(from, to))),
        QStringLiteral("Moving a paired device"));
}

void DevicesTabState::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, m_snackBar });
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
    // Only the user's choices: the rest of the entry may have changed while the dialog was open.
    const FavoriteDeviceAction edit = EditFavoriteDeviceAction { edited->fingerprint, choicesOf(*edited) };
    auto stored = container.read(favoriteDevicesProvider).dispatch(edit);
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
    auto renaming = editDeviceName({ m_container, this, m_snackBar }, *m_navigator, SameDeviceName::ignored);
    co_await renaming;
}

} // namespace wendaro
