#include "hosting/http/http_server.h"

#include "core/async/file_work.h"
#include "core/async/file_workers_start.h"
#include "core/logging/logger.h"
#include "core/records/network_endpoint.h"
#include "core/startup/open_file_limit.h"
#include "hosting/http/connection_budget.h"
#include "hosting/http/http_connection.h"
#include "hosting/http/server_tls_configuration.h"

#include <algorithm>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace wendaro {

namespace {

const Logger& serverLogger()
{
    static const Logger logger(QStringLiteral("Server"));
    return logger;
}

// After this many connections closed or freed their buffers as they went idle, once no more
// do for a moment, the memory they held goes back to the system; the allocator would keep it
// for ever otherwise, in holes between what the connections still hold. After a close the
// pause outlasts the linger of a closing socket (HttpServerLimits::lingerTimeout), which frees
// it only then.
constexpr int kFreesBeforeTrim = 32;
constexpr std::chrono::milliseconds kTrimPauseAfterLinger { 1'000 };
constexpr std::chrono::milliseconds kTrimPauseAfterIdle { 250 };

} // namespace

// Hands every accepted descriptor to the server at once, so that no connection waits in a
// queue of the listening socket: a queue that a handshake never leaves would stop accepting.
class TlsListener : public QTcpServer {
public:
    explicit TlsListener(std::function<void(qintptr)> onIncoming)
        : m_onIncoming(std::move(onIncoming))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};

HttpServer::HttpServer(RequestHandler handler, HttpServerLimits limits, const ServerTlsContext& tls)
    : m_handler(std::move(handler))
    , m_limits(limits)
    , m_tls(serverSslConfiguration(tls))
{
    m_limits.maxConnections = connectionCapFor(openFileLimit(), m_limits.maxConnections);
    m_trimTimer = std::make_unique<QTimer>();
    m_trimTimer->setSingleShot(true);
    QObject::connect(m_trimTimer.get(), &QTimer::timeout, [this] {
        m_freedSinceTrim = 0;
        m_trimPause = {};
#if defined(__GLIBC__)
        // On a file worker: over a large heap the trim takes seconds, and the window shares
        // this thread. The future is not awaited; the trim reports nothing.
        runFileWork([] { ::malloc_trim(0); });
#endif
    });
}

HttpServer::~HttpServer()
{
    m_lifetime.end();
    for (QSslSocket* socket : m_handshaking.keys()) {
        socket->abort();
        delete socket;
    }
    // Ended here rather than from the event loop, which may not run again (the program
    // quitting): a connection left waiting would keep itself and its frames for ever.
    for (const std::shared_ptr<HttpConnection>& connection : QList(m_connections)) {
        connection->abortAndEnd();
    }
}

std::shared_ptr<HttpServer> HttpServer::listen(const QHostAddress& address, quint16 port,
    RequestHandler handler, const ServerTlsContext& tls, HttpServerLimits limits)
{
    // Requests use them; none may have to start while peers hold every descriptor.
    startFileWorkers();
    std::shared_ptr<HttpServer> server(new HttpServer(std::move(handler), limits, tls));
    HttpServer* raw = server.get();
    server->m_listener
        = std::make_unique<TlsListener>([raw](qintptr descriptor) { raw->incoming(descriptor); });
    QObject::connect(server->m_listener.get(), &QTcpServer::acceptError, server->m_listener.get(),
        [raw] { raw->acceptFailed(); });
    if (!server->m_listener->listen(address, port)) {
        throw ServerBindError((QStringLiteral("Could not listen on port ") + QString::number(port)
            + QStringLiteral(": ") + server->m_listener->errorString())
                                  .toStdString());
    }
    return server;
}

quint16 HttpServer::port() const
{
    return m_listener && m_listener->isListening() ? m_listener->serverPort() : 0;
}

bool HttpServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

int HttpServer::openConnections() const
{
    return int(m_connections.size());
}

int HttpServer::handshakingConnections() const
{
    return int(m_handshaking.size());
}

void HttpServer::setPairedPeerCheck(std::function<bool(const QString& fingerprint)> isPaired)
{
    m_isPairedPeer = std::move(isPaired);
}

bool HttpServer::takePlace(const QString& address)
{
    if (m_placesByAddress.value(address) >= m_limits.maxConnectionsPerAddress) {
        serverLogger().fine(
            QStringLiteral("Refused a connection from ") + address + QStringLiteral(": too many open"));
        return false;
    }
    if (m_places >= m_limits.maxConnections && !makeRoom()) {
        serverLogger().fine(QStringLiteral("Refused a connection from ") + address
            + QStringLiteral(": too many open in all, each with a request under way"));
        return false;
    }
    ++m_placesByAddress[address];
    ++m_places;
    return true;
}

bool HttpServer::makeRoom()
{
    // The one waiting longest goes, in the first group that has one: handshakes, connections
    // that never sent a request or showed no paired certificate, then idle paired ones.
    using Clock = std::chrono::steady_clock;
    QSslSocket* handshake = nullptr;
    Clock::time_point handshakeSince = Clock::time_point::max();
    for (auto it = m_handshaking.cbegin(); it != m_handshaking.cend(); ++it) {
        if (it.value().started < handshakeSince) {
            handshakeSince = it.value().started;
            handshake = it.key();
        }
    }
    std::shared_ptr<HttpConnection> stranger;
    std::shared_ptr<HttpConnection> paired;
    for (const std::shared_ptr<HttpConnection>& connection : std::as_const(m_connections)) {
        if (!connection->isAwaitingRequest()) {
            continue;
        }
        const bool known = connection->answeredRequests() > 0 && !connection->peerFingerprint().isEmpty()
            && m_isPairedPeer && m_isPairedPeer(connection->peerFingerprint());
        std::shared_ptr<HttpConnection>& oldest = known ? paired : stranger;
        if (!oldest || connection->awaitingSince() < oldest->awaitingSince()) {
            oldest = connection;
        }
    }
    if (handshake && (!stranger || handshakeSince <= stranger->awaitingSince())) {
        dropHandshake(handshake);
        return true;
    }
    const std::shared_ptr<HttpConnection> victim = stranger ? stranger : paired;
    if (!victim) {
        return false;
    }
    // Its place is free from now on; its own end finds it gone from the list.
    releasePlace(victim->remoteAddress());
    connectionEnded(victim.get());
    victim->abort();
    return true;
}

void HttpServer::releasePlace(const QString& address)
{
    const auto found = m_placesByAddress.find(address);
    if (found == m_placesByAddress.end()) {
        return;
    }
    --m_places;
    if (--found.value() <= 0) {
        m_placesByAddress.erase(found);
    }
    returnMemoryLater(m_limits.lingerTimeout + kTrimPauseAfterLinger);
}

void HttpServer::incoming(qintptr descriptor)
{
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString address = addressText(socket->peerAddress());
    if (!takePlace(address)) {
        socket->abort();
        delete socket;
        return;
    }
    m_handshaking.insert(socket, Handshake { address, std::chrono::steady_clock::now() });
    QObject::connect(socket, &QSslSocket::encrypted, socket, [this, socket] { handshakeDone(socket); });
    // A peer that closes, resets or speaks no TLS ends here, as does the time-out below.
    QObject::connect(
        socket, &QAbstractSocket::errorOccurred, socket, [this, socket] { dropHandshake(socket); });
    QObject::connect(
        socket, &QAbstractSocket::disconnected, socket, [this, socket] { dropHandshake(socket); });
    QTimer::singleShot(m_limits.handshakeTimeout, socket, [this, socket, alive = m_lifetime.guard()] {
        if (alive) {
            dropHandshake(socket);
        }
    });
    m_tls.startServerEncryption(*socket);
}

void HttpServer::dropHandshake(QSslSocket* socket)
{
    const auto found = m_handshaking.find(socket);
    if (found == m_handshaking.end()) {
        return;
    }
    releasePlace(found.value().address);
    m_handshaking.erase(found);
    QObject::disconnect(socket, nullptr, socket, nullptr);
    socket->abort();
    socket->deleteLater();
}

void HttpServer::handshakeDone(QSslSocket* socket)
{
    const auto found = m_handshaking.find(socket);
    if (found == m_handshaking.end()) {
        return;
    }
    const QString address = found.value().address;
    m_handshaking.erase(found);
#if defined(TCP_QUICKACK)
    // The client's last handshake message is acknowledged now, not after the system's delay
    // (40 ms): a client that waits for that acknowledgement before sending a small request
    // (Nagle's rule) would otherwise wait with it. A TLS 1.3 server sends nothing after that
    // message that could carry the acknowledgement, as no session ticket follows.
    const int quickAck = 1;
    ::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &quickAck, sizeof quickAck);
#endif
    // The connection listens to the socket from here on; these were for the handshake.
    QObject::disconnect(socket, nullptr, socket, nullptr);
    const auto connection = std::make_shared<HttpConnection>(socket, m_handler, m_limits);
    m_connections.append(connection);
    HttpConnection* raw = connection.get();
    connection->start(
        [this, raw, address, alive = m_lifetime.guard()] {
            // One that gave its place to a newer connection left the list then.
            if (alive && connectionEnded(raw)) {
                releasePlace(address);
            }
        },
        [this, alive = m_lifetime.guard()] {
            if (alive) {
                returnMemoryLater(kTrimPauseAfterIdle);
            }
        });
}

void HttpServer::acceptFailed()
{
    // Qt stops accepting after an error such as EMFILE; nothing else would start it again.
    if (!m_listener || m_acceptRetryPending) {
        return;
    }
    serverLogger().warning(
        QStringLiteral("Accepting a connection failed; trying again shortly"), m_listener->errorString());
    m_acceptRetryPending = true;
    QTimer::singleShot(m_limits.acceptRetryPause, m_listener.get(), [this] {
        m_acceptRetryPending = false;
        m_listener->resumeAccepting();
    });
}

bool HttpServer::connectionEnded(HttpConnection* connection)
{
    return m_connections.removeIf([connection](const auto& open) { return open.get() == connection; }) > 0;
}

void HttpServer::returnMemoryLater(std::chrono::milliseconds pause)
{
    // Restarted by each one, so that it runs once a burst is over, not during it.
    m_trimPause = std::max(m_trimPause, pause);
    if (++m_freedSinceTrim >= kFreesBeforeTrim || m_places == 0) {
        m_trimTimer->start(m_trimPause);
    }
}

QCoro::Task<> HttpServer::close()
{
    if (m_listener) {
        m_listener->close();
        m_listener.reset();
    }
    for (QSslSocket* socket : m_handshaking.keys()) {
        dropHandshake(socket);
    }
    const QList<std::shared_ptr<HttpConnection>> open = std::exchange(m_connections, {});
    for (const std::shared_ptr<HttpConnection>& connection : open) {
        connection->abort();
    }
    m_placesByAddress.clear();
    m_places = 0;
    co_return;
}

} // namespace wendaro
