/*
 * Starts, stops and restarts the HTTPS server and publishes its state, which is nullopt while the
 * server is stopped. A start registers the routes of both controllers on a fresh router, launches
 * the server, publishes the state and then advertises. A stop ends the advertising first and
 * clears the state last. The controllers are made on first use, kept across restarts, and reach
 * the notifier through the callbacks of a ServerContext.
 */
#include "hosting/server/server_notifier.h"

#include "core/identity/pem_text.h"
#include "core/identity/security_notifier.h"
#include "core/logging/logger.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/settings/settings_notifier.h"
#include "hosting/http/request_router.h"
#include "hosting/routes/device_route_table.h"
#include "hosting/server/server_advertising.h"
#include "hosting/server/server_launch.h"

#include <stdexcept>

namespace wendaro {

namespace {
const Logger kLog("Server");
} // namespace

ServerNotifier::ServerNotifier(
    ProviderContainer& container, PairingApiOptions pairingOptions, HttpServerLimits limits)
    : Notifier<OptionalServerState>(std::nullopt)
    , m_container(container)
    , m_pairingOptions(std::move(pairingOptions))
    , m_limits(limits)
{
}

ServerNotifier::~ServerNotifier() = default;

ServerContext ServerNotifier::context()
{
    // The callbacks capture this notifier, so a context must not be used after the notifier is
    // gone.
    ServerContext context;
    context.container = [this]() -> ProviderContainer& { return m_container; };
    context.currentState = [this]() -> ServerState {
        if (!state()) {
            throw std::logic_error("the server is not running");
        }
        return *state();
    };
    context.updateState = [this](const ServerStateTransform& transform) {
        setState(transform(state()));
        return state();
    };
    return context;
}

PairingApiController& ServerNotifier::pairingApi()
{
    if (!m_pairingApi) {
        m_pairingApi = std::make_shared<PairingApiController>(context(), m_pairingOptions);
    }
    return *m_pairingApi;
}

FilesApiRoutes& ServerNotifier::filesApi()
{
    if (!m_filesApi) {
        m_filesApi = m_container.read(filesApiFactoryProvider)(context());
    }
    return *m_filesApi;
}

QCoro::Task<bool> ServerNotifier::cancelUploadSession(QString sessionId)
{
    co_return co_await filesApi().cancelUploadSession(std::move(sessionId));
}

QCoro::Task<OptionalServerState> ServerNotifier::startServer()
{
    const SettingsState& settings = m_container.read(settingsProvider).state();
    co_return co_await startServerWith(settings.deviceName, settings.port);
}

QCoro::Task<OptionalServerState> ServerNotifier::startServerWith(QString alias, int port)
{
    // Here nullopt means that no new server was started; the running one and its state stay as
    // they are.
    if (state()) {
        kLog.info(QStringLiteral("Server already running."));
        co_return std::nullopt;
    }
    alias = alias.trimmed();
    if (alias.isEmpty()) {
        alias = defaultDeviceName();
    }
    const quint16 effectivePort = effectiveServerPort(port);
    // A reference into the provider's state, used only before the launch suspends: the fingerprint
    // and the TLS context are taken from it by then.
    const StoredSecurityContext& identity = m_container.read(securityProvider).state();
    const QString fingerprint = identity.certificateHash.toLower();

    auto router = std::make_shared<RequestRouter>();
    // Called to create the controller: the next line passes the shared pointer itself, which is
    // null before the first call.
    pairingApi();
    registerPairingRoutes(m_pairingApi, alias, fingerprint, effectivePort, *router);
    filesApi().registerFilesRoutes(*router);

    kLog.info(QStringLiteral("Starting server..."));
    const ServerTlsContext tls = ServerTlsContext::fromPem(
        rsaPrivateKeyPem(identity.privateKey).toLatin1(), certificatePem(identity.certificate).toLatin1());
    // A bind or readiness failure leaves here as an exception before a state is set, so the
    // notifier still counts as stopped.
    std::shared_ptr<HttpServer> server
        = co_await launchServer(effectivePort, router, tls, fingerprint, m_limits);
    // Reads the paired list at each check, so a device paired or removed later counts without a
    // restart.
    server->setPairedPeerCheck([container = &m_container](const QString& peer) {
        return container->read(favoriteDevicesProvider).findByFingerprint(peer).has_value();
    });

    ServerState next;
    next.httpServer = server;
    next.alias = alias;
    next.port = effectivePort;
    kLog.info(QStringLiteral("Server started. (Port: ") + QString::number(effectivePort)
        + QStringLiteral(", HTTPS only)"));
    // Set before the advertising starts, because currentState() throws as long as there is no
    // state.
    setState(next);

    if (m_container.read(settingsProvider).state().mdnsScan) {
        m_container.read(serverAdvertisingProvider).startAdvertisingAndBrowsing(effectivePort);
    }
    co_return next;
}

QCoro::Task<void> ServerNotifier::stopServer()
{
    kLog.info(QStringLiteral("Stopping server..."));
    // Done whatever mdnsScan says now, as the setting may have changed since the start.
    auto advertisingStopped = m_container.read(serverAdvertisingProvider).stopAdvertisingAndBrowsing();
    co_await advertisingStopped;
    co_await pairingApi().stop();
    co_await filesApi().cancelAllUploadSessions();
    if (state() && state()->httpServer) {
        // Holds the server through its close, even if the state lets go of it meanwhile.
        const std::shared_ptr<HttpServer> server = state()->httpServer;
        co_await server->close();
    }
    // Cleared last, so currentState() still answers while uploads are canceled and the server
    // closes.
    setState(std::nullopt);
    kLog.info(QStringLiteral("Server stopped."));
}

QCoro::Task<OptionalServerState> ServerNotifier::restartServer()
{
    // The stop must finish first: a start does nothing while a state is set, and it needs the port
    // free.
    co_await stopServer();
    co_return co_await startServer();
}

QCoro::Task<OptionalServerState> ServerNotifier::restartServerWith(QString alias, int port)
{
    co_await stopServer();
    co_return co_await startServerWith(std::move(alias), port);
}

} // namespace wendaro
