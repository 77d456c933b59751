#pragma once

#include "screens/browser/file_browser_actions.h"
#include "screens/uploads/upload_page_services.h"

namespace wendaro {

// How the file browser's actions open the upload page with the application's services
// (FileBrowserPageActions::setUploadPageOpener).
UploadPageOpener browserUploadPageOpener(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
