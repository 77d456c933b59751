#pragma once

#include "core/identity/security_notifier.h"
#include "core/identity/stored_security_context.h"
#include "core/providers/provider_container.h"
#include "transfers/clients/certificate_pin_store.h"
#include "transfers/clients/peer_http_client.h"

#include <memory>
#include <optional>

namespace wendaro {

// A client with the pinned TLS setup. Without a receive time-out waits for data are
// unbounded; without a send time-out sending is bounded by the connect time-out.
std::unique_ptr<PeerHttpClient> createApiClient(int connectTimeoutMs, const StoredSecurityContext& identity,
    CertificatePinStore& pins, std::optional<int> receiveTimeoutMs = std::nullopt,
    std::optional<qint64> sendTimeoutMs = std::nullopt);

// The three shared clients: probes (short), the pair request whose host waits up to 300 s
// for its user (pairing), and every files API call (transfer).
class HttpClientSet {
public:
    HttpClientSet(const StoredSecurityContext& identity, CertificatePinStore& pins);

    PeerHttpClient& shortClient() const { return *m_short; }
    PeerHttpClient& pairingClient() const { return *m_pairing; }
    PeerHttpClient& transferClient() const { return *m_transfer; }

private:
    std::unique_ptr<PeerHttpClient> m_short;
    std::unique_ptr<PeerHttpClient> m_pairing;
    std::unique_ptr<PeerHttpClient> m_transfer;
};

inline const Provider<HttpClientSet> httpClientsProvider { "httpClientsProvider",
    [](ProviderContainer& container) {
        return std::make_shared<HttpClientSet>(
            container.read(securityProvider).state(), container.read(certificatePinStoreProvider));
    } };

} // namespace wendaro
