#include "screens/netlog/app_data_reset.h"

#include "core/logging/logger.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/persistence/persistence_service.h"
#include "hosting/server/server_notifier.h"

namespace wendaro {

namespace {

const Logger kLog("Server");

} // namespace

QCoro::Task<void> resetApplicationData(ProviderContainer& container)
{
    // Memory is emptied and closed before the first await, so that nothing written meanwhile
    // lands after the reset.
    QCoro::Task<void> cleared = container.read(persistenceProvider).resetAllData();
    container.read(favoriteDevicesProvider).setState({});
    std::exception_ptr failure;
    try {
        co_await cleared;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        auto stopping = container.read(serverProvider).stopServer();
        co_await stopping;
    } catch (const std::exception& error) {
        kLog.warning(
            QStringLiteral("Stopping the server after the reset failed"), QString::fromUtf8(error.what()));
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace wendaro
