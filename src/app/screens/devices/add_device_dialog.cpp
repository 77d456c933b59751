/*
 * Offers the nearby devices that are not paired yet and starts a pairing or an address look-up
 * from there. Watches on the nearby and the paired devices both lead to rebuild(), which filters
 * one list by the other and hands the outcome to the model. The same state starts the scans and
 * launches the coroutines behind the dialog's actions. Choosing a device or the look-up closes the
 * dialog first, so those coroutines copy what they need into locals beforehand.
 */
#include "screens/devices/add_device_dialog.h"

#include "core/paired/favorite_devices_notifier.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/client_pairing_service.h"
#include "discovery/scans/discovery_controller.h"
#include "screens/common/action_launcher.h"
#include "screens/common/close_route.h"
#include "screens/devices/device_type_icon.h"
#include "screens/home/address_probe_dialog_state.h"

#include <QSet>

namespace wendaro {
namespace {

const Logger kLog(QStringLiteral("AddDeviceDialog"));

} // namespace

QList<Device> unpairedCandidates(const QList<Device>& nearby, const QList<FavoriteDevice>& paired)
{
    // Fingerprints are compared in lower case, so "AB12" on one side and "ab12" on the other count
    // as the same device. Building the set once spares a walk through the paired list for each
    // nearby device.
    QSet<QString> pairedFingerprints;
    for (const FavoriteDevice& device : paired)
        pairedFingerprints.insert(device.fingerprint.toLower());
    QList<Device> candidates;
    for (const Device& device : nearby) {
        if (!pairedFingerprints.contains(device.fingerprint.toLower()))
            candidates.append(device);
    }
    return candidates;
}

int NearbyCandidatesModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant NearbyCandidatesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_devices.size())
        return {};
    const Device& device = m_devices.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case aliasRole:
        return device.alias;
    case iconRole:
        return deviceTypeIcon(device.deviceType);
    case ipRole:
        return device.ip;
    default:
        return {};
    }
}

QHash<int, QByteArray> NearbyCandidatesModel::roleNames() const
{
    return { { aliasRole, "alias" }, { iconRole, "iconCode" }, { ipRole, "ip" } };
}

void NearbyCandidatesModel::update(QList<Device> devices)
{
    const int before = count();
    updateRows(
        m_devices, std::move(devices), [](const Device& device) { return device.ip; },
        [](const Device& a, const Device& b) {
            return a.alias == b.alias && a.deviceType == b.deviceType && a.ip == b.ip;
        });
    // The count is a property of its own beside the rows, so it needs its own signal. One device
    // replacing another leaves it alone: three rows before and three after emit nothing.
    if (count() != before)
        Q_EMIT countChanged();
}

AddDeviceDialogState::AddDeviceDialogState(ProviderContainer& container, AppNavigator& navigator)
    : m_container(container)
    , m_navigator(&navigator)
{
    NearbyDevicesNotifier& nearby = container.read(nearbyDevicesProvider);
    // Taken before any callback runs, so that a scan already under way is not mistaken for one
    // that has just started.
    m_lastScanning = nearby.state().scanningNow;
    nearby.watch(this, [this](const NearbyDevicesState& state) {
        rebuild();
        // The nearby state also changes when devices come and go, so the signal is sent only when
        // the flag itself flips.
        if (state.scanningNow != m_lastScanning) {
            m_lastScanning = state.scanningNow;
            Q_EMIT scanningChanged();
        }
    });
    container.read(favoriteDevicesProvider).watch(this, [this](const QList<FavoriteDevice>&) { rebuild(); });
    // Fills the list with what is known already, without waiting for a watch to report a change.
    rebuild();
}

bool AddDeviceDialogState::scanning() const
{
    return m_container.read(nearbyDevicesProvider).state().scanningNow;
}

void AddDeviceDialogState::rebuild()
{
    m_candidates.update(unpairedCandidates(m_container.read(nearbyDevicesProvider).orderedDevices(),
        m_container.read(favoriteDevicesProvider).state()));
}

void AddDeviceDialogState::shown()
{
    // The flag is never reset, so further calls do nothing; refresh() is the way to scan again
    // while the dialog is open.
    if (m_scanStarted)
        return;
    m_scanStarted = true;
    launch(m_container.read(discoveryControllerProvider).smartScan(), QStringLiteral("Scanning"));
}

void AddDeviceDialogState::refresh()
{
    launch(m_container.read(discoveryControllerProvider).forceSmartScan(), QStringLiteral("Scanning"));
}

void AddDeviceDialogState::choose(int row)
{
    // The dialog closes on the way: the pair request reports its own failures, the log the rest.
    launchAction(
        nullptr, chooseCandidate(row), { kLog, QStringLiteral("Pairing with a nearby device"), nullptr });
}

void AddDeviceDialogState::lookUpAddress()
{
    launchAction(
        nullptr, openAddressLookUp(), { kLog, QStringLiteral("Opening the address look-up"), nullptr });
}

void AddDeviceDialogState::launch(QCoro::Task<void> task, const QString& action)
{
    launchAction(this, std::move(task), { kLog, action, nullptr });
}

QCoro::Task<void> AddDeviceDialogState::chooseCandidate(int row)
{
    // The row comes from the view and may be out of range after a rebuild. The route check keeps a
    // second tap from sending another request once the dialog has closed.
    if (row < 0 || row >= m_candidates.count() || !isRouteShown(this))
        co_return;
    ProviderContainer& container = m_container;
    // A copy, because at() refers into the model, which is a member and goes away with this state.
    const Device device = m_candidates.devices().at(row);
    // Closing the dialog deletes this state; the request needs only the container.
    closeRoute(this, QVariant());
    auto paired = container.read(pairingServiceProvider).sendPairRequest(device, false);
    co_await paired;
}

QCoro::Task<void> AddDeviceDialogState::openAddressLookUp()
{
    if (!m_navigator || !isRouteShown(this))
        co_return;
    ProviderContainer& container = m_container;
    // Copied out like the container reference, since no member may be read after the route is
    // closed.
    const QPointer<AppNavigator> navigator = m_navigator;
    closeRoute(this, QVariant());
    auto lookUp = showAddDeviceByAddressDialog(container, *navigator);
    co_await lookUp;
}

QCoro::Task<void> showAddDeviceDialog(ProviderContainer& container, AppNavigator& navigator)
{
    auto opened = navigator.open(AppRoute::Kind::dialog, QStringLiteral("AddDeviceDialog"),
        new AddDeviceDialogState(container, navigator));
    // The dialog acts through its state, so the route is awaited just for its end and the result
    // is dropped.
    co_await opened;
}

QCoro::Task<void> showAddDeviceByAddressDialog(ProviderContainer& container, AppNavigator& navigator)
{
    auto opened = navigator.open(AppRoute::Kind::dialog, QStringLiteral("AddDeviceByAddressDialog"),
        new AddressProbeDialogState(container));
    co_await opened;
}

} // namespace wendaro
