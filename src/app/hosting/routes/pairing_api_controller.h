#pragma once

#include "core/providers/provider_container.h"
#include "hosting/http/rate_limiter.h"
#include "hosting/routes/pending_pair_request.h"
#include "hosting/server/server_context.h"

#include <chrono>
#include <memory>
#include <QCoro/QCoroTask>

namespace wendaro {

inline constexpr std::chrono::milliseconds kPairAnswerTimeout = std::chrono::seconds(300);
// Hellos a minute per remote address from certificates of no paired device. A device says
// hello when it hears an announcement (at most one in 10 s) or scans; a stranger saying
// hello with a new certificate each time would put a new device in the nearby list each time.
inline constexpr int kUnpairedHelloRateLimit = 20;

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
    RateLimiter& unpairedHelloLimiter() { return m_unpairedHelloLimiter; }
    std::chrono::milliseconds pairAnswerTimeout() const { return m_pairAnswerTimeout; }
    // The pair request that waits for the person's answer, while anything holds it.
    std::shared_ptr<PendingPairRequest> pendingPair() const { return m_pendingPair.lock(); }
    void setPendingPair(const std::shared_ptr<PendingPairRequest>& request) { m_pendingPair = request; }

    // Run when the server stops; the controller holds nothing to release.
    QCoro::Task<void> stop() { co_return; }

private:
    ServerContext m_context;
    RateLimiter m_infoLimiter;
    RateLimiter m_pairLimiter;
    RateLimiter m_unpairedHelloLimiter;
    std::chrono::milliseconds m_pairAnswerTimeout;
    std::weak_ptr<PendingPairRequest> m_pendingPair;
};

} // namespace wendaro
