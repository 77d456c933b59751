/*
 * Opens the page by giving the navigator a new state object and waiting for the route to end; the
 * overload for the application builds the services first.
 */
#include "screens/netlog/network_log_page_opener.h"

#include "screens/netlog/network_log_page_state.h"

namespace wendaro {

QCoro::Task<void> openNetworkLogPage(NetworkLogPageServices services)
{
    // Copied out first, because the services are moved into the state before the navigator is
    // used.
    const QPointer<AppNavigator> navigator = services.navigator;
    if (!navigator) {
        co_return;
    }
    auto* state = new NetworkLogPageState(std::move(services));
    // Not dismissible: the page's own close refuses while a reset runs.
    auto opened = navigator->open(AppRoute::Kind::page, QStringLiteral("NetworkLogPage"), state, false);
    co_await opened;
}

QCoro::Task<void> openNetworkLogPage(
    ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar)
{
    auto opening = openNetworkLogPage(networkLogPageServices(container, navigator, snackBar));
    co_await opening;
}

} // namespace wendaro
