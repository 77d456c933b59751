#pragma once

#include "core/paired/favorite_device_actions.h"
#include "core/providers/provider_container.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "screens/devices/paired_devices_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <utility>

namespace wendaro {

// The Devices tab: the name other devices see this computer under, and the paired devices
// in the order the user drags them into. Everything shown comes from the paired-devices
// and this-device providers; the only state of its own is the rows' copy.
class DevicesTabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home shell")
    Q_PROPERTY(QString thisDeviceName READ thisDeviceName NOTIFY thisDeviceChanged)
    Q_PROPERTY(wendaro::PairedDevicesModel* pairedDevices READ pairedDevices CONSTANT)
public:
    DevicesTabState(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar,
        QObject* parent = nullptr);

    // The running server's alias, "-" while it is stopped.
    QString thisDeviceName() const;
    PairedDevicesModel* pairedDevices() { return &m_rows; }

    Q_INVOKABLE void requestRename();
    Q_INVOKABLE void requestEdit(int row);
    Q_INVOKABLE void requestRemove(int row);
    // A finished drag: `to` counts the dragged row still in its old place.
    Q_INVOKABLE void finishDrag(int from, int to);

    QCoro::Task<void> renameThisDevice();
    QCoro::Task<void> editPairedDevice(int row);
    QCoro::Task<void> removePairedDevice(int row);
    // `to` is the row's final index. The device moves next to the devices it was dropped
    // between, found by their ids when the move's turn comes: rows the list shows are not
    // always the ones stored yet.
    QCoro::Task<void> movePairedDevice(int from, int to);

Q_SIGNALS:
    void thisDeviceChanged();

private:
    void launch(QCoro::Task<void> task, const QString& action);
    // The stored list with the moves not stored yet made on it, so that the dragged rows keep
    // their places while other changes of the list arrive.
    void showDevices(const QList<FavoriteDevice>& devices);

    ProviderContainer& m_container;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    PairedDevicesModel m_rows;
    QList<std::pair<quint64, MoveFavoriteDeviceNextToAction>> m_pendingMoves;
    quint64 m_lastMove = 0;
};

} // namespace wendaro
