/*
 * Chooses the port, binds the server and hands it out only once it has proved ready.
 */
#include "hosting/server/server_launch.h"

#include "core/records/network_endpoint.h"
#include "hosting/server/bind_and_serve.h"
#include "hosting/server/server_readiness.h"

#include <exception>

namespace wendaro {

quint16 effectiveServerPort(int port)
{
    // A setting of 70000 gives 41288, and so does 0: no free port is picked on this path.
    return isPortInRange(port) ? quint16(port) : quint16(kDefaultServerPort);
}

QCoro::Task<std::shared_ptr<HttpServer>> launchServer(quint16 port,
    std::shared_ptr<const RequestRouter> router, ServerTlsContext tls, QString fingerprint,
    HttpServerLimits limits)
{
    std::shared_ptr<HttpServer> server = bindAndServe(port, std::move(router), tls, limits);
    // Carries the failure out of the handler, because C++ allows no co_await inside a catch block.
    std::exception_ptr failure;
    try {
        co_await waitUntilServerReady(fingerprint, *server);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await server->close();
        std::rethrow_exception(failure);
    }
    co_return server;
}

} // namespace wendaro
