#pragma once

#include "hosting/http/http_server.h"
#include "hosting/http/request_router.h"

#include <memory>
#include <qcoro/qcorotask.h>

namespace wendaro {

inline constexpr int kDefaultServerPort = 41288;

// The port a start uses: the setting when it is 1..65535, else 41288.
quint16 effectiveServerPort(int port);

// Binds the server with the router and waits until it answers its own info request as the
// device with this fingerprint. When it does not, the server is closed (the port is free
// again) and the readiness failure passes on; a bind failure passes on too. Port 0 picks a
// free port. Stopping is close() of the result; a restart closes before it launches anew.
QCoro::Task<std::shared_ptr<HttpServer>> launchServer(quint16 port,
    std::shared_ptr<const RequestRouter> router, ServerTlsContext tls, QString fingerprint,
    HttpServerLimits limits = {});

} // namespace wendaro
