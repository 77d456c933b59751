/*
 * Backs the tab with this device's name and the paired devices, and turns taps and drags into
 * changes of the store. The request methods and finishDrag launch coroutines, which ask the user
 * where needed and then dispatch an action to the paired-devices notifier. After an edit or a
 * removal the rows change only when the notifier reports the new list. A drag moves its row at
 * once and stays pending until its dispatch ends, and lists arriving meanwhile are shown with the
 * pending moves applied.
 */
#include "screens/devices/devices_tab_state.h"

#include "core/paired/favorite_device_placement.h"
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
    paired.watch(this, [this](const QList<FavoriteDevice>& devices) { showDevices(devices); });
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

void DevicesTabState::showDevices(const QList<FavoriteDevice>& devices)
{
    QList<FavoriteDevice> shown = devices;
    // Applied oldest first, each to the result of the one before; a move that cannot be placed is
    // skipped. With A, B, C stored and C just dragged to the front, a list arriving because B was
    // renamed still shows C, A, B.
    for (const auto& [serial, move] : m_pendingMoves) {
        if (std::optional<QList<FavoriteDevice>> placed = placedNextTo(shown, move))
            shown = std::move(*placed);
    }
    m_rows.reset(std::move(shown));
}

QCoro::Task<void> DevicesTabState::movePairedDevice(int from, int to)
{
    // Worked out before the rows move, because both indexes refer to the list as it stands now. No
    // value means there is nothing to move.
    const std::optional<MoveFavoriteDeviceNextToAction> move = moveNextToFor(m_rows.devices(), from, to);
    if (!move)
        co_return;
    // Shown before it is stored, so the row does not jump back while the dispatch is running.
    m_rows.move(from, to);
    const QPointer<DevicesTabState> self(this);
    // Several drags can wait at once and may even be alike, so each gets a number by which exactly
    // that one is removed later.
    const quint64 serial = ++m_lastMove;
    m_pendingMoves.append({ serial, *move });
    FavoriteDevicesNotifier& paired = m_container.read(favoriteDevicesProvider);
    try {
        auto stored = paired.dispatch(*move);
        co_await stored;
    } catch (const std::exception&) {
        // The rows keep the dragged order until the next list arrives; the store is unchanged.
    }
    // Reached after success and failure alike; a failed move left in the list would be applied to
    // every later one. The tab may be gone after the wait, hence the check.
    if (self)
        self->m_pendingMoves.removeIf([serial](const auto& pending) { return pending.first == serial; });
}

QCoro::Task<void> DevicesTabState::editPairedDevice(int row)
{
    if (!m_navigator || row < 0 || row >= m_rows.count())
        co_return;
    // The container reference and the shown device are locals because this state may be deleted
    // while the dialog is open; no member is read after the wait.
    ProviderContainer& container = m_container;
    const FavoriteDevice shown = m_rows.devices().at(row);
    auto asked = showPairedDeviceDialog(*m_navigator, shown);
    const std::optional<FavoriteDevice> edited = co_await asked;
    if (!edited)
        co_return;
    // Only the choices the person changed: the entry may have changed while the dialog was
    // open, its other choices too.
    const FavoriteDeviceAction edit
        = EditFavoriteDeviceAction { edited->fingerprint, changedChoices(shown, *edited) };
    auto stored = container.read(favoriteDevicesProvider).dispatch(edit);
    co_await stored;
}

QCoro::Task<void> DevicesTabState::removePairedDevice(int row)
{
    if (!m_navigator || row < 0 || row >= m_rows.count())
        co_return;
    const QPointer<DevicesTabState> self(this);
    // Copied before asking: the list may change while the question is open, and the row could then
    // hold another device. The removal goes by the fingerprint of the device the user was asked
    // about.
    const FavoriteDevice device = m_rows.devices().at(row);
    const auto texts = currentTranslations();
    auto asked = showConfirmDialog(*m_navigator,
        texts->browser().confirmDeleteItem(pairedDeviceShownName(device)), texts->common().cannotBeUndone());
    const std::optional<bool> confirmed = co_await asked;
    // Comparing with true covers both a plain no and a question closed without an answer.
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
