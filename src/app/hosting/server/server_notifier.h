#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"
#include "core/settings/default_device_name.h"
#include "hosting/http/http_server_limits.h"
#include "hosting/routes/pairing_api_controller.h"
#include "hosting/server/files_api_routes.h"
#include "hosting/server/server_context.h"

#include <memory>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// Owns the one HTTPS server: its state is present while it runs and absent while it is
// stopped. The route controllers are made on first use and kept across every stop and
// start, so their rate-limit buckets survive a restart.
class ServerNotifier : public Notifier<OptionalServerState> {
public:
    explicit ServerNotifier(
        ProviderContainer& container, PairingApiOptions pairingOptions = {}, HttpServerLimits limits = {});
    ~ServerNotifier() override;

    // Starts with the settings' device name and port.
    QCoro::Task<OptionalServerState> startServer();
    // Nothing when a server runs already. A bind or readiness failure passes on and leaves
    // the server stopped.
    QCoro::Task<OptionalServerState> startServerWith(QString alias, int port);
    // Never fails on a stopped server.
    QCoro::Task<void> stopServer();
    QCoro::Task<OptionalServerState> restartServer();
    QCoro::Task<OptionalServerState> restartServerWith(QString alias, int port);

    // Ends one upload that a paired device is sending here; false when none has that id.
    QCoro::Task<bool> cancelUploadSession(QString sessionId);

    ServerContext context();

private:
    PairingApiController& pairingApi();
    FilesApiRoutes& filesApi();

    ProviderContainer& m_container;
    PairingApiOptions m_pairingOptions;
    HttpServerLimits m_limits;
    std::shared_ptr<PairingApiController> m_pairingApi;
    std::shared_ptr<FilesApiRoutes> m_filesApi;
};

inline const Provider<ServerNotifier> serverProvider { "serverProvider",
    [](ProviderContainer& container) { return std::make_shared<ServerNotifier>(container); } };

} // namespace wendaro
