/*
 * Builds HTTP clients that share one identity and one pin store and differ only in their
 * time-outs.
 */
#include "transfers/clients/http_client_set.h"

#include "transfers/clients/certificate_pinning.h"

namespace wendaro {

std::unique_ptr<PeerHttpClient> createApiClient(int connectTimeoutMs, const StoredSecurityContext& identity,
    CertificatePinStore& pins, std::optional<int> receiveTimeoutMs, std::optional<qint64> sendTimeoutMs)
{
    const PeerTimeouts timeouts { connectTimeoutMs, receiveTimeoutMs.value_or(0),
        sendTimeoutMs.value_or(connectTimeoutMs) };
    // The client keeps a reference to pins, so the store must outlive it.
    return std::make_unique<PeerHttpClient>(timeouts, createPinnedSslConfiguration(identity), pins);
}

// Pairing's 360 s receive limit outlasts the host's 300 s wait for its user. Thirty days are
// 2,592,000,000 ms, beyond a 32-bit int, hence the LL.
HttpClientSet::HttpClientSet(const StoredSecurityContext& identity, CertificatePinStore& pins)
    : m_short(createApiClient(2000, identity, pins, 2000, 2000))
    , m_pairing(createApiClient(5000, identity, pins, 360'000, 30'000))
    , m_transfer(createApiClient(5000, identity, pins, 120'000, 30LL * 24 * 3600 * 1000))
{
}

} // namespace wendaro
