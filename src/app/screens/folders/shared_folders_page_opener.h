#pragma once

#include "core/providers/provider_container.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"
#include "screens/folders/folder_picker.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// The route name of the shared-folders page's view.
inline constexpr const char* kSharedFoldersView = "SharedFoldersPage";

// Opens the shared-folders page over the others as a full page and completes once it has
// closed, whichever way. Without a title the page names the application; without a picker
// it asks with systemFolderPicker. `rowsOpenFolder`: a tap on a row shows its folder.
// Without a transition the page rises as it does from the Browse tab.
QCoro::Task<void> openSharedFoldersPage(ProviderContainer& container, AppNavigator& navigator,
    SnackBarService& snackBar, std::optional<QString> title = std::nullopt,
    std::shared_ptr<FolderPicker> picker = nullptr, bool rowsOpenFolder = false,
    std::optional<RouteTransition> transition = std::nullopt);

} // namespace wendaro
