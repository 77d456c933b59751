#pragma once

#include "core/providers/provider_container.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace wendaro {

// What the network log page reads and calls besides its providers; tests replace each.
struct NetworkLogPageServices {
    ProviderContainer* container = nullptr;
    QPointer<AppNavigator> navigator;
    QPointer<SnackBarService> snackBar;
    std::function<void(const QString&)> setClipboardText;
    // The text form of this computer's system information.
    std::function<QCoro::Task<QString>()> systemInfo;
    // The text form of each display; not set where the platform lists none.
    std::function<QCoro::Task<QStringList>()> displays;
    // The text form of the window's size, pixel ratio and insets.
    std::function<QString()> mediaInfo;
    // Name, version and locale of the operating system, one per line.
    std::function<QString()> operatingSystem;
    QString programPath;
    // Empties the stored preferences for the next start; the running instance keeps its state
    // and follows later changes in memory only.
    std::function<QCoro::Task<void>()> resetAllData;
};

// The application's own: the clipboard, QSysInfo, the screens and the reset of the store.
NetworkLogPageServices networkLogPageServices(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
