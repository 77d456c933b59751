#pragma once

#include "hosting/http/http_server_limits.h"
#include "hosting/http/request_handler.h"
#include "hosting/http/server_tls_context.h"

#include <memory>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <stdexcept>

class QSslServer;

namespace wendaro {

class HttpConnection;

// The server socket could not be bound (port in use, no permission).
class ServerBindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A listening HTTPS server: accepts TLS connections, asks each client for a certificate
// without requiring one (peers are self-signed and are checked by the handlers against the
// fingerprints of paired devices), and hands every request to one handler.
class HttpServer {
public:
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds to the address and port (0 picks a free port) and serves. Throws ServerBindError.
    static std::shared_ptr<HttpServer> listen(const QHostAddress& address, quint16 port,
        RequestHandler handler, const ServerTlsContext& tls, HttpServerLimits limits = {});

    // The port the server listens on; 0 once closed.
    quint16 port() const;
    bool isListening() const;
    // Established connections now open.
    int openConnections() const;

    // Stops listening and drops every open connection at once (a forced close). Handlers that
    // are still running finish, but their answers are not sent.
    QCoro::Task<> close();

private:
    HttpServer(RequestHandler handler, HttpServerLimits limits);
    void acceptPending();
    void connectionEnded(HttpConnection* connection);

    RequestHandler m_handler;
    HttpServerLimits m_limits;
    std::unique_ptr<QSslServer> m_server;
    QList<std::shared_ptr<HttpConnection>> m_connections;
    std::shared_ptr<bool> m_alive; // lets a connection that ends later know the server is gone
};

} // namespace wendaro
