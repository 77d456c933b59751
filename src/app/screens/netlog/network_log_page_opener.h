#pragma once

#include "core/providers/provider_container.h"
#include "screens/netlog/network_log_page_services.h"

#include <QCoro/QCoroTask>

namespace wendaro {

// Pushes the network log and diagnostics page over the others and completes once it is
// closed.
QCoro::Task<void> openNetworkLogPage(NetworkLogPageServices services);

// The same with the application's services.
QCoro::Task<void> openNetworkLogPage(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
