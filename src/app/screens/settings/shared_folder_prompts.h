#pragma once

#include "hosting/roots/shared_folder_editing.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <QObject>

namespace wendaro {

// The questions and messages of editing the shared folders, asked for `page` (the
// shared-folders list): the folder picker given, the unavailable-folder dialog, and failures
// in the error snack bar while that page exists.
SharedFolderPrompts sharedFolderPrompts(const QObject* page, AppNavigator& navigator,
    SnackBarService& snackBar, std::function<QCoro::Task<std::optional<QString>>()> chooseDirectory);

} // namespace wendaro
