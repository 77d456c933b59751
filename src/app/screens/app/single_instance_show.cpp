#include "screens/app/single_instance_show.h"

#include "core/identity/security_context_store.h"
#include "hosting/routes/show_request_handler.h"
#include "transfers/clients/certificate_pin_store.h"
#include "transfers/clients/http_client_set.h"
#include "transfers/clients/peer_urls.h"

namespace wendaro {

QCoro::Task<bool> singleInstanceShow(const PersistenceService& persistence)
{
    try {
        const StoredSecurityContext identity = readSecurityContext(persistence.store());
        CertificatePinStore pins;
        const std::unique_ptr<PeerHttpClient> client = createApiClient(int(kShowConnectTimeout.count()),
            identity, pins, int(kShowReceiveTimeout.count()), qint64(kShowSendTimeout.count()));
        PeerRequest request;
        request.method = "POST";
        request.url = apiUrl(ApiRoute::show, QStringLiteral("127.0.0.1"), persistence.readPort(),
            { { QStringLiteral("token"), readShowToken(persistence.store()) } });
        request.expectedFingerprint = identity.certificateHash;
        co_await client->send(request);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

} // namespace wendaro
