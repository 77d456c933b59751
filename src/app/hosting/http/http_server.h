#pragma once

#include "core/async/lifetime_guard.h"
#include "hosting/http/http_server_limits.h"
#include "hosting/http/request_handler.h"
#include "hosting/http/server_tls_context.h"
#include "hosting/http/shared_tls_context.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <stdexcept>

class QSslSocket;
class QTimer;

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
// pause. Connections are bounded per remote address and in all; the cap in all is lowered
// to what the open-file limit leaves room for. At that cap a new connection takes the place
// of the connection waiting longest with no request under way, first among those still in
// their handshake, those that never sent a request and those without a paired certificate;
// idle connections of paired devices go only when there are no others.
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
    // The cap in all in force (see HttpServerLimits::maxConnections).
    int maxConnections() const { return m_limits.maxConnections; }

    // Whether a client certificate's fingerprint (lower-case SHA-1 hexadecimal) is that of a
    // paired device; its connections are the last to give up their place at the cap.
    void setPairedPeerCheck(std::function<bool(const QString& fingerprint)> isPaired);

    // Stops listening and drops every open connection at once (a forced close). Handlers that
    // are still running finish, but their answers are not sent.
    QCoro::Task<> close();

private:
    HttpServer(RequestHandler handler, HttpServerLimits limits, const ServerTlsContext& tls);
    void incoming(qintptr descriptor);
    void handshakeDone(QSslSocket* socket);
    void dropHandshake(QSslSocket* socket);
    void acceptFailed();
    bool takePlace(const QString& address);
    bool makeRoom();
    void releasePlace(const QString& address);
    // False when the connection had left the list already.
    bool connectionEnded(HttpConnection* connection);
    void returnMemoryLater(std::chrono::milliseconds pause);

    struct Handshake {
        QString address;
        std::chrono::steady_clock::time_point started;
    };

    RequestHandler m_handler;
    HttpServerLimits m_limits;
    SharedTlsContext m_tls;
    std::unique_ptr<TlsListener> m_listener;
    QHash<QSslSocket*, Handshake> m_handshaking;
    std::function<bool(const QString&)> m_isPairedPeer;
    QList<std::shared_ptr<HttpConnection>> m_connections;
    QHash<QString, int> m_placesByAddress; // handshaking and established
    int m_places = 0;
    bool m_acceptRetryPending = false;
    int m_freedSinceTrim = 0;
    std::chrono::milliseconds m_trimPause {};
    std::unique_ptr<QTimer> m_trimTimer;
    Lifetime m_lifetime; // lets a connection that ends later know the server is gone
};

} // namespace wendaro
