#pragma once

#include "hosting/http/http_server.h"
#include "hosting/http/request_router.h"

#include <memory>

namespace wendaro {

// Binds a TLS server socket on the IPv4 any-address and the port (0 picks a free one) and
// hands every request to the router, with nothing in between. A handler's exception is
// answered 500. Throws ServerBindError.
std::shared_ptr<HttpServer> bindAndServe(quint16 port, std::shared_ptr<const RequestRouter> router,
    const ServerTlsContext& tls, HttpServerLimits limits = {});

} // namespace wendaro
