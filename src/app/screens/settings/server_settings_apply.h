#pragma once

#include "core/providers/provider_container.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <optional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace wendaro {

// Who runs a change of this device's name or port: the page whose life bounds the sequence
// and the snack bar that reports its failure.
struct ServerSettingsCaller {
    ProviderContainer& container;
    QPointer<const QObject> page;
    QPointer<SnackBarService> snackBar;
};

// Restarts the server with the name and port (the stored ones where not given), stores the
// values the server really runs with (it trims the name and corrects the port) where the
// person has not changed the setting during the restart, then lets the network find this
// device again under them: the nearby list is emptied, multicast listens
// anew with an announcement and a light scan runs on. A failure ends the sequence with an
// error snack bar; what was stored before it stays.
QCoro::Task<void> applyServerSettings(
    ServerSettingsCaller caller, std::optional<QString> alias, std::optional<int> port);

// What the same name typed again does.
enum class SameDeviceName {
    ignored,
    // Starts a server that is not running; ignored while it runs.
    restartsAStoppedServer,
};

// Asks for a new device name, stores it and applies it through applyServerSettings; a
// dismissed prompt, an empty name or the same name (as `sameName` says) changes nothing.
QCoro::Task<void> editDeviceName(
    ServerSettingsCaller caller, AppNavigator& navigator, SameDeviceName sameName);

} // namespace wendaro
