#include "hosting/server/server_advertising.h"

namespace wendaro {

QCoro::Task<void> AttachedServerAdvertising::stopAdvertisingAndBrowsing()
{
    // Kept alive while it stops, even if another service is attached meanwhile.
    const std::shared_ptr<ServerAdvertising> advertising = m_advertising;
    if (!advertising) {
        co_return;
    }
    auto stopped = advertising->stopAdvertisingAndBrowsing();
    co_await stopped;
}

} // namespace wendaro
