#pragma once

#include "core/providers/provider_container.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

namespace wendaro {

// Gives the client side of pairing its questions and messages: the confirmation sheet before a
// pair request and the snack bars of its outcome, while the navigator is shown.
void installPairingPrompts(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
