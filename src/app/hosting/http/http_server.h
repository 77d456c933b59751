#pragma once

#include "core/async/lifetime_guard.h"
#include "hosting/http/give_way_choice.h"
#include "hosting/http/http_server_limits.h"
#include "hosting/http/request_handler.h"
#include "hosting/http/server_tls_context.h"
#include "hosting/http/shared_tls_context.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <stdexcept>

class QSslSocket;
class QTimer;

namespace wendaro {

class HttpConnection;
class PacedListener;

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
// pause. It accepts a few connections at a time, and the event loop turns between two
// batches, so that peers who connect again as soon as they are closed can neither hold the
// server in its accepting nor pile up the connections it closed for them. The cap in all is
// lowered to what the open-file limit leaves room for.
//
// A paired device is served whatever strangers hold. A stranger is a connection that has not
// shown a paired device's certificate: every connection in its handshake, and one whose
// client presented no certificate or one of no paired device. Strangers are bounded per
// remote address and hold at most strangerPlaces() of the cap together. A new connection
// from an address at its limit takes the place of one of that address's strangers, so that a
// paired device behind a busy address still gets in; it is closed only when all of them are
// handshakes in their first second. Once strangers hold their share, a new connection takes
// the place of a stranger of the address that holds the most, or of its own address when
// that holds nearly as many: a new address always gets in, and no address pushes another
// below its own share. At the cap in all a stranger gives way the same way, whatever it is
// doing; only with no stranger left does the idle connection of a paired device waiting
// longest, and with none of those either the new connection is closed. Of one address, a
// handshake in its first second goes last, a stranger with nothing under way (an older
// handshake, a connection between requests) before one with a request under way, and the
// one waiting longest first (GiveWayChoice).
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
    // Connections that have not shown a paired device's certificate, handshakes included.
    int strangerConnections() const { return m_strangers; }
    // The cap in all in force (see HttpServerLimits::maxConnections).
    int maxConnections() const { return m_limits.maxConnections; }

    // Whether a client certificate's fingerprint (lower-case SHA-1 hexadecimal) is that of a
    // paired device. Asked when a handshake ends, and again of a connection about to give
    // way or to be kept as a paired device's, so that a device paired or removed meanwhile
    // counts as what it is now.
    void setPairedPeerCheck(std::function<bool(const QString& fingerprint)> isPaired);

    // Stops listening and drops every open connection at once (a forced close). Handlers that
    // are still running finish, but their answers are not sent.
    QCoro::Task<> close();

private:
    using Clock = std::chrono::steady_clock;

    struct Handshake {
        QString address;
        Clock::time_point started;
        QTimer* timeout = nullptr; // a child of the socket
    };
    struct OpenConnection {
        std::shared_ptr<HttpConnection> connection;
        QString address;
        Clock::time_point opened;
        bool paired = false;
    };
    // One that may give way: a handshake or an open connection, never both.
    struct Place {
        QSslSocket* handshake = nullptr;
        std::shared_ptr<HttpConnection> connection;
        QString address;
    };

    HttpServer(RequestHandler handler, HttpServerLimits limits, const ServerTlsContext& tls);
    void incoming(QSslSocket* socket);
    void handshakeDone(QSslSocket* socket);
    void dropHandshake(QSslSocket* socket);
    void acceptFailed();
    bool takePlace(const QString& address);
    // At the strangers' share or at the address's limit: whether a stranger gave way to a
    // newcomer from this address, or none has to any more.
    bool makeRoomForStranger(const QString& newcomer, GiveWayFor reason);
    // At the cap in all: whether anyone gave way.
    bool makeRoom(const QString& newcomer);
    // The stranger that gives way to a newcomer from this address, if any.
    std::optional<Place> strangerToGiveWay(const QString& newcomer, GiveWayFor reason);
    bool isPairedPeer(const HttpConnection& connection) const;
    void setPaired(OpenConnection& open, bool paired);
    void addStranger(const QString& address);
    void removeStranger(const QString& address);
    void giveWay(const Place& place);
    void releasePlace(const QString& address, bool stranger);
    // The connection's entry, taken off the list; none when it had left it already.
    std::optional<OpenConnection> connectionEnded(HttpConnection* connection);
    void returnMemoryLater(std::chrono::milliseconds pause);

    RequestHandler m_handler;
    HttpServerLimits m_limits;
    SharedTlsContext m_tls;
    std::unique_ptr<PacedListener> m_listener;
    int m_strangerPlaces = 0; // strangerPlaces() of the cap in force
    QHash<QSslSocket*, Handshake> m_handshaking;
    std::function<bool(const QString&)> m_isPairedPeer;
    QList<OpenConnection> m_connections;
    QHash<QString, int> m_strangersByAddress; // handshaking and established
    int m_strangers = 0;
    int m_places = 0; // strangers and paired devices' connections
    bool m_acceptRetryPending = false;
    int m_freedSinceTrim = 0;
    std::chrono::milliseconds m_trimPause {};
    std::unique_ptr<QTimer> m_trimTimer;
    Lifetime m_lifetime; // lets a connection that ends later know the server is gone
};

} // namespace wendaro
