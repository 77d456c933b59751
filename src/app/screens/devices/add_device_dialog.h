#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "screens/common/app_navigator.h"
#include "screens/common/keyed_list_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The devices found on the network that no paired device shares a fingerprint with, in the
// order they were found.
QList<Device> unpairedCandidates(const QList<Device>& nearby, const QList<FavoriteDevice>& paired);

class NearbyCandidatesModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the add-device dialog")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { aliasRole = Qt::UserRole + 1, iconRole, ipRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_devices.size()); }
    const QList<Device>& devices() const { return m_devices; }
    // Row by row: a device coming or going nearby costs one row.
    void update(QList<Device> devices);

Q_SIGNALS:
    void countChanged();

private:
    QList<Device> m_devices;
};

// Lists the unpaired devices nearby; choosing one asks it for a pairing, and a device that
// was not found can be looked up by its address.
class AddDeviceDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showAddDeviceDialog")
    Q_PROPERTY(wendaro::NearbyCandidatesModel* candidates READ candidates CONSTANT)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
public:
    AddDeviceDialogState(ProviderContainer& container, AppNavigator& navigator);

    NearbyCandidatesModel* candidates() { return &m_candidates; }
    bool scanning() const;

    // After the dialog's first frame: one smart scan per opening.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void choose(int row);
    Q_INVOKABLE void lookUpAddress();

    QCoro::Task<void> chooseCandidate(int row);
    QCoro::Task<void> openAddressLookUp();

Q_SIGNALS:
    void scanningChanged();

private:
    void rebuild();
    void launch(QCoro::Task<void> task, const QString& action);

    ProviderContainer& m_container;
    QPointer<AppNavigator> m_navigator;
    NearbyCandidatesModel m_candidates;
    bool m_scanStarted = false;
    bool m_lastScanning = false;
};

// Opens the dialog and completes when it is closed.
QCoro::Task<void> showAddDeviceDialog(ProviderContainer& container, AppNavigator& navigator);
// The look-up by address, opened from the add-device dialog.
QCoro::Task<void> showAddDeviceByAddressDialog(ProviderContainer& container, AppNavigator& navigator);

} // namespace wendaro
