#pragma once

#include "core/providers/provider_container.h"
#include "hosting/http/rate_limiter.h"
#include "hosting/server/server_context.h"

#include <chrono>
#include <QCoro/QCoroTask>

namespace wendaro {

inline constexpr std::chrono::milliseconds kPairAnswerTimeout = std::chrono::seconds(300);

// What tests change of the device routes: the limiters' clock and the time a pair request
// waits for the host user's answer.
struct PairingApiOptions {
    RateLimiter::Clock clock;
    std::chrono::milliseconds pairAnswerTimeout = kPairAnswerTimeout;
};

// The owner of the device routes (info, hello, pair, show), made once per server notifier,
// so that its limiters' buckets survive a restart.
class PairingApiController {
public:
    explicit PairingApiController(ServerContext context, PairingApiOptions options = {});

    ServerContext& context() { return m_context; }
    ProviderContainer& container() { return m_context.container(); }
    RateLimiter& infoLimiter() { return m_infoLimiter; }
    RateLimiter& pairLimiter() { return m_pairLimiter; }
    std::chrono::milliseconds pairAnswerTimeout() const { return m_pairAnswerTimeout; }

    // Run when the server stops; the controller holds nothing to release.
    QCoro::Task<void> stop() { co_return; }

private:
    ServerContext m_context;
    RateLimiter m_infoLimiter;
    RateLimiter m_pairLimiter;
    std::chrono::milliseconds m_pairAnswerTimeout;
};

} // namespace wendaro
