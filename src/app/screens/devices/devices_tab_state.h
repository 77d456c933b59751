#pragma once

#include "core/providers/provider_container.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "screens/devices/paired_devices_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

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
    // `to` is the device's final index.
    QCoro::Task<void> movePairedDevice(int from, int to);

Q_SIGNALS:
    void thisDeviceChanged();

private:
    void launch(QCoro::Task<void> task, const QString& action);

    ProviderContainer& m_container;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    PairedDevicesModel m_rows;
};

} // namespace wendaro
