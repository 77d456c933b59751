/*
 * Sets up what the device routes share: three rate limiters with 60-second windows on one clock,
 * and the time limit for a pair answer.
 */
#include "hosting/routes/pairing_api_controller.h"

namespace wendaro {

PairingApiController::PairingApiController(ServerContext context, PairingApiOptions options)
    : m_context(std::move(context))
    , m_infoLimiter(kInfoRateLimit, std::chrono::seconds(60), options.clock)
    , m_pairLimiter(kPairRateLimit, std::chrono::seconds(60), options.clock)
    , m_unpairedHelloLimiter(kUnpairedHelloRateLimit, std::chrono::seconds(60), options.clock)
    , m_pairAnswerTimeout(options.pairAnswerTimeout)
{
}

} // namespace wendaro
