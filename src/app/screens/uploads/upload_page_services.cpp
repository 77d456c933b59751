/*
 * Collects the upload page's services from the container and the two objects passed in. Navigator
 * and snack bar are kept as guarded pointers, settings and keep-awake as shared ones. The device
 * type is read once, and nowMs stays unset.
 */
#include "screens/uploads/upload_page_services.h"

#include "discovery/pairing/client_this_device.h"
#include "screens/common/platform_tests.h"
#include "screens/uploads/file_dialog_picker.h"

namespace wendaro {

UploadPageServices uploadPageServices(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    UploadPageServices services;
    services.navigator = &navigator;
    services.snackBar = &snackBar;
    services.settings = container.share(settingsProvider);
    services.keepAwake = container.share(keepAwakeProvider);
    services.picker = std::make_shared<FileDialogPicker>(navigator);
    services.thisDeviceType = container.read(thisDeviceProvider).state().deviceType;
    services.desktop = isDesktop();
    return services;
}

} // namespace wendaro
