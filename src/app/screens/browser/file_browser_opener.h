#pragma once

#include "core/files/browse_session.h"
#include "core/providers/provider_container.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <functional>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

class FileBrowserPageState;

// The route name of the file browser's view.
inline constexpr const char* kFileBrowserView = "FileBrowserPage";

// Opens the file browser over the session as a full page, at the initial root (the only
// one when the session has one and none is given) and the folder below it, and completes
// once the page has closed. `onOpened` sees the page's state as it opens (the actions are
// wired there).
QCoro::Task<void> openFileBrowserPage(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, BrowseSession session, std::optional<QString> initialRootId = std::nullopt,
    QString initialRelativePath = {}, std::function<void(FileBrowserPageState&)> onOpened = {});

} // namespace wendaro
