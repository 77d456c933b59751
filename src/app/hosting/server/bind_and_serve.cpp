/*
 * Wraps the router as the request handler of an IPv4-only listener, so a client connecting over
 * IPv6 does not reach it.
 */
#include "hosting/server/bind_and_serve.h"

namespace wendaro {

std::shared_ptr<HttpServer> bindAndServe(quint16 port, std::shared_ptr<const RequestRouter> router,
    const ServerTlsContext& tls, HttpServerLimits limits)
{
    return HttpServer::listen(
        QHostAddress(QHostAddress::AnyIPv4), port, RequestRouter::handlerOf(std::move(router)), tls, limits);
}

} // namespace wendaro
