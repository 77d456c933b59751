#pragma once

#include "core/providers/provider_container.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

namespace wendaro {

// Lets the settings page's row show the welcome flow again (the welcome lives above the
// settings page, so the page only asks for it through its requests).
void installWelcomeAgainOpener(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
