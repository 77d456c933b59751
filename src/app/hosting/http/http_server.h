#pragma once

#include "core/async/lifetime_guard.h"
#include "hosting/http/http_server_limits.h"
#include "hosting/http/request_handler.h"
#include "hosting/http/server_tls_context.h"

#include <memory>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <stdexcept>

class QSslSocket;

namespace wendaro {

class HttpConnection;
class TlsListener;

// The server socket could not be bound (port in use, no permission).
class ServerBindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A listening HTTPS server: accepts TLS connections, asks each client for a certificate
// without requiring one (peers are self-signed and are checked by the handlers against the
// fingerprints of paired devices), and hands every request to one handler.
//
// It keeps accepting whatever peers do: a handshake that fails or times out frees its
// place at once, and when accepting fails (no descriptor left) it tries again after a
// pause. Connections are bounded per remote address and in all.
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
    // Connections still in their TLS handshake.
    int handshakingConnections() const;

    // Stops listening and drops every open connection at once (a forced close). Handlers that
    // are still running finish, but their answers are not sent.
    QCoro::Task<> close();

private:
    HttpServer(RequestHandler handler, HttpServerLimits limits);
    void incoming(qintptr descriptor);
    void handshakeDone(QSslSocket* socket);
    void dropHandshake(QSslSocket* socket);
    void acceptFailed();
    bool takePlace(const QString& address);
    void releasePlace(const QString& address);
    void connectionEnded(HttpConnection* connection);

    RequestHandler m_handler;
    HttpServerLimits m_limits;
    QSslConfiguration m_tls;
    std::unique_ptr<TlsListener> m_listener;
    QHash<QSslSocket*, QString> m_handshaking; // and the remote address of each
    QList<std::shared_ptr<HttpConnection>> m_connections;
    QHash<QString, int> m_placesByAddress; // handshaking and established
    int m_places = 0;
    bool m_acceptRetryPending = false;
    Lifetime m_lifetime; // lets a connection that ends later know the server is gone
};

} // namespace wendaro
