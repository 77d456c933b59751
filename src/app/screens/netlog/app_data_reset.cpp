#include "screens/netlog/app_data_reset.h"

#include "core/persistence/persistence_service.h"

namespace wendaro {

QCoro::Task<void> resetApplicationData(ProviderContainer& container)
{
    QCoro::Task<void> cleared = container.read(persistenceProvider).resetAllData();
    co_await cleared;
}

} // namespace wendaro
