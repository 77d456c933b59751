#include "hosting/http/http_server.h"

#include "core/async/file_work.h"
#include "core/async/file_workers_start.h"
#include "core/logging/logger.h"
#include "core/records/network_endpoint.h"
#include "core/startup/open_file_limit.h"
#include "hosting/http/connection_budget.h"
#include "hosting/http/http_connection.h"
#include "hosting/http/paced_listener.h"
#include "hosting/http/server_tls_configuration.h"

#include <algorithm>
#include <QSslSocket>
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

HttpServer::HttpServer(RequestHandler handler, HttpServerLimits limits, const ServerTlsContext& tls)
    : m_handler(std::move(handler))
    , m_limits(limits)
    , m_tls(serverSslConfiguration(tls))
{
    m_limits.maxConnections = connectionCapFor(openFileLimit(), m_limits.maxConnections);
    m_strangerPlaces = strangerPlaces(m_limits.maxConnections);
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
    for (const OpenConnection& open : QList(m_connections)) {
        open.connection->abortAndEnd();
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
        = std::make_unique<PacedListener>([raw](QSslSocket* socket) { raw->incoming(socket); });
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
    if (m_strangersByAddress.value(address) >= m_limits.maxStrangerConnectionsPerAddress
        && !makeRoomForStranger(address, GiveWayFor::AddressLimit)) {
        serverLogger().fine(
            QStringLiteral("Refused a connection from ") + address + QStringLiteral(": too many open"));
        return false;
    }
    if (m_strangers >= m_strangerPlaces && !makeRoomForStranger(address, GiveWayFor::Room)) {
        return false; // not reached: a stranger can always give way
    }
    if (m_places >= m_limits.maxConnections && !makeRoom(address)) {
        serverLogger().fine(QStringLiteral("Refused a connection from ") + address
            + QStringLiteral(": too many open in all, each a paired device's with a request under way"));
        return false;
    }
    addStranger(address);
    ++m_places;
    return true;
}

bool HttpServer::makeRoomForStranger(const QString& newcomer, GiveWayFor reason)
{
    const std::optional<Place> stranger = strangerToGiveWay(newcomer, reason);
    if (reason == GiveWayFor::Room
            ? m_strangers < m_strangerPlaces
            : m_strangersByAddress.value(newcomer) < m_limits.maxStrangerConnectionsPerAddress) {
        return true; // some of them turned out to be paired devices'
    }
    if (!stranger) {
        return false;
    }
    giveWay(*stranger);
    return true;
}

bool HttpServer::makeRoom(const QString& newcomer)
{
    std::optional<Place> stranger = strangerToGiveWay(newcomer, GiveWayFor::Room);
    if (!stranger) {
        // A device removed since its handshake is a stranger now.
        for (OpenConnection& open : m_connections) {
            if (open.paired && !isPairedPeer(*open.connection)) {
                setPaired(open, false);
            }
        }
        stranger = strangerToGiveWay(newcomer, GiveWayFor::Room);
    }
    if (stranger) {
        giveWay(*stranger);
        return true;
    }
    const OpenConnection* idle = nullptr;
    for (const OpenConnection& open : std::as_const(m_connections)) {
        if (open.connection->isAwaitingRequest()
            && (!idle || open.connection->awaitingSince() < idle->connection->awaitingSince())) {
            idle = &open;
        }
    }
    if (!idle) {
        return false;
    }
    giveWay(Place { nullptr, idle->connection, idle->address });
    return true;
}

std::optional<HttpServer::Place> HttpServer::strangerToGiveWay(const QString& newcomer, GiveWayFor reason)
{
    for (;;) {
        GiveWayChoice choice(m_strangersByAddress, newcomer, reason, Clock::now());
        std::optional<Place> chosen;
        for (auto it = m_handshaking.cbegin(); it != m_handshaking.cend(); ++it) {
            if (choice.consider(
                    { it.value().address, StrangerStanding::Doing::Handshake, it.value().started })) {
                chosen = Place { it.key(), nullptr, it.value().address };
            }
        }
        for (const OpenConnection& open : std::as_const(m_connections)) {
            const bool idle = open.connection->isAwaitingRequest();
            if (!open.paired
                && choice.consider({ open.address,
                    idle ? StrangerStanding::Doing::Waiting : StrangerStanding::Doing::Request,
                    idle ? open.connection->awaitingSince() : open.opened })) {
                chosen = Place { nullptr, open.connection, open.address };
            }
        }
        if (!chosen || !chosen->connection || !isPairedPeer(*chosen->connection)) {
            return chosen;
        }
        // Paired since its handshake: it stays, and counts as a paired device's from now on.
        for (OpenConnection& open : m_connections) {
            if (open.connection == chosen->connection) {
                setPaired(open, true);
            }
        }
    }
}

bool HttpServer::isPairedPeer(const HttpConnection& connection) const
{
    return !connection.peerFingerprint().isEmpty() && m_isPairedPeer
        && m_isPairedPeer(connection.peerFingerprint());
}

void HttpServer::setPaired(OpenConnection& open, bool paired)
{
    if (open.paired == paired) {
        return;
    }
    open.paired = paired;
    if (paired) {
        removeStranger(open.address);
    } else {
        addStranger(open.address);
    }
}

void HttpServer::addStranger(const QString& address)
{
    ++m_strangersByAddress[address];
    ++m_strangers;
}

void HttpServer::removeStranger(const QString& address)
{
    const auto found = m_strangersByAddress.find(address);
    if (found != m_strangersByAddress.end()) {
        --m_strangers;
        if (--found.value() <= 0) {
            m_strangersByAddress.erase(found);
        }
    }
}

void HttpServer::giveWay(const Place& place)
{
    if (place.handshake) {
        dropHandshake(place.handshake);
        return;
    }
    // Its place is free from now on; its own end finds it gone from the list.
    if (const std::optional<OpenConnection> ended = connectionEnded(place.connection.get())) {
        releasePlace(ended->address, !ended->paired);
    }
    place.connection->abort();
}

void HttpServer::releasePlace(const QString& address, bool stranger)
{
    --m_places;
    if (stranger) {
        removeStranger(address);
    }
    returnMemoryLater(m_limits.lingerTimeout + kTrimPauseAfterLinger);
}

void HttpServer::incoming(QSslSocket* socket)
{
    const QString address = addressText(socket->peerAddress());
    if (!takePlace(address)) {
        socket->abort();
        delete socket;
        return;
    }
    // A child of the socket, gone with it: a single-shot timer of the toolkit would stay for
    // its whole time-out however soon the handshake ended, thousands of them under a flood.
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    m_handshaking.insert(socket, Handshake { address, Clock::now(), timeout });
    QObject::connect(socket, &QSslSocket::encrypted, socket, [this, socket] { handshakeDone(socket); });
    // A peer that closes, resets or speaks no TLS ends here, as does the time-out.
    QObject::connect(
        socket, &QAbstractSocket::errorOccurred, socket, [this, socket] { dropHandshake(socket); });
    QObject::connect(
        socket, &QAbstractSocket::disconnected, socket, [this, socket] { dropHandshake(socket); });
    QObject::connect(timeout, &QTimer::timeout, socket, [this, socket, alive = m_lifetime.guard()] {
        if (alive) {
            dropHandshake(socket);
        }
    });
    timeout->start(m_limits.handshakeTimeout);
    m_tls.startServerEncryption(*socket);
}

void HttpServer::dropHandshake(QSslSocket* socket)
{
    const auto found = m_handshaking.find(socket);
    if (found == m_handshaking.end()) {
        return;
    }
    releasePlace(found.value().address, true);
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
    const Handshake handshake = found.value();
    m_handshaking.erase(found);
    delete handshake.timeout;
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
    m_connections.append(OpenConnection { connection, handshake.address, handshake.started });
    if (isPairedPeer(*connection)) {
        setPaired(m_connections.back(), true);
    }
    HttpConnection* raw = connection.get();
    connection->start(
        [this, raw, alive = m_lifetime.guard()] {
            if (!alive) {
                return;
            }
            // One that gave its place to a newer connection left the list then.
            if (const std::optional<OpenConnection> ended = connectionEnded(raw)) {
                releasePlace(ended->address, !ended->paired);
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

std::optional<HttpServer::OpenConnection> HttpServer::connectionEnded(HttpConnection* connection)
{
    for (qsizetype i = 0; i < m_connections.size(); ++i) {
        if (m_connections[i].connection.get() == connection) {
            return m_connections.takeAt(i);
        }
    }
    return std::nullopt;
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
    const QList<OpenConnection> open = std::exchange(m_connections, {});
    for (const OpenConnection& connection : open) {
        connection.connection->abort();
    }
    m_strangersByAddress.clear();
    m_strangers = 0;
    m_places = 0;
    co_return;
}

} // namespace wendaro
