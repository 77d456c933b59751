#pragma once

#include "core/enums/device_type.h"
#include "core/platform/keep_awake.h"
#include "core/providers/provider_container.h"
#include "core/settings/settings_notifier.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "transfers/uploads/upload_pickers.h"

#include <functional>
#include <memory>
#include <QPointer>

namespace wendaro {

// What the upload page uses besides its target: the dialogs and messages, the stored list or
// grid choice, the keep-awake hold, the desktop file dialog and this computer's kind (the
// progress card's icon when the files go to this computer's own folders).
struct UploadPageServices {
    QPointer<AppNavigator> navigator;
    QPointer<SnackBarService> snackBar;
    std::shared_ptr<SettingsNotifier> settings;
    std::shared_ptr<KeepAwake> keepAwake;
    std::shared_ptr<LocalFilesPicker> picker;
    DeviceType thisDeviceType = DeviceType::thisDevice;
    bool desktop = true;
    // Wall clock in milliseconds; the system's when not set.
    std::function<qint64()> nowMs;
};

// The application's services for the page, read from the container; the files are picked
// with the desktop file dialog shown through the navigator.
UploadPageServices uploadPageServices(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
