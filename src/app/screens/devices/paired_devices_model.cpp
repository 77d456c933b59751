/*
 * Serves the Devices tab's rows to a Qt view from a private copy of the paired devices. A view
 * reads through rowCount, data and roleNames, while reset and move change the copy inside Qt's
 * begin and end notifications. The index checks in move must come before beginMoveRows, since a
 * begun move has to be finished.
 */
#include "screens/devices/paired_devices_model.h"

#include "screens/devices/device_type_icon.h"
#include "screens/devices/reorder_target.h"

namespace wendaro {

QString pairedDeviceShownName(const FavoriteDevice& device)
{
    return device.editedAlias.value_or(device.alias);
}

int PairedDevicesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant PairedDevicesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_devices.size())
        return {};
    const FavoriteDevice& device = m_devices.at(index.row());
    switch (role) {
    case idRole:
        return device.id;
    case Qt::DisplayRole:
    case shownNameRole:
        return pairedDeviceShownName(device);
    case iconRole:
        return deviceTypeIcon(device.deviceType);
    case fingerprintRole:
        return device.fingerprint;
    default:
        return {};
    }
}

QHash<int, QByteArray> PairedDevicesModel::roleNames() const
{
    return { { idRole, "deviceId" }, { shownNameRole, "shownName" }, { iconRole, "iconCode" },
        { fingerprintRole, "fingerprint" } };
}

void PairedDevicesModel::reset(QList<FavoriteDevice> devices)
{
    // Taken before the swap: replacing three devices by three others resets the rows without
    // countChanged.
    const int before = count();
    beginResetModel();
    m_devices = std::move(devices);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

void PairedDevicesModel::move(qsizetype from, qsizetype to)
{
    if (from == to || from < 0 || to < 0 || from >= m_devices.size() || to >= m_devices.size())
        return;
    // Qt counts the destination before the removal, the list after it.
    const int destination = int(from < to ? to + 1 : to);
    // Moving B from 1 to 3 in A B C D announces destination 4, then takes B out and inserts it at
    // 3, giving A C D B.
    beginMoveRows({}, int(from), int(from), {}, destination);
    moveListItem(m_devices, from, to);
    endMoveRows();
}

} // namespace wendaro
