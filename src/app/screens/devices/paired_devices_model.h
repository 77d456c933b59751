#pragma once

#include "core/records/favorite_device.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The rows of the Devices tab: its own copy of the paired devices, so that a dragged row
// shows its new place at once, before the stored list comes back in that order.
class PairedDevicesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the Devices tab")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { idRole = Qt::UserRole + 1, shownNameRole, iconRole, fingerprintRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_devices.size()); }
    const QList<FavoriteDevice>& devices() const { return m_devices; }
    // A new list from the store replaces the copy.
    void reset(QList<FavoriteDevice> devices);
    // Moves a row in the copy only; `to` is the row's final index.
    void move(qsizetype from, qsizetype to);

Q_SIGNALS:
    void countChanged();

private:
    QList<FavoriteDevice> m_devices;
};

// The name the lists show for a paired device: its edited alias when it has one.
QString pairedDeviceShownName(const FavoriteDevice& device);

} // namespace wendaro
