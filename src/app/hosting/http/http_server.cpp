#include "hosting/http/http_server.h"

#include "core/logging/logger.h"
#include "hosting/http/http_connection.h"
#include "hosting/http/server_tls_configuration.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace wendaro {

namespace {

const Logger& serverLogger()
{
    static const Logger logger(QStringLiteral("Server"));
    return logger;
}

QString printableAddress(const QHostAddress& address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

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

HttpServer::HttpServer(RequestHandler handler, HttpServerLimits limits)
    : m_handler(std::move(handler))
    , m_limits(limits)
{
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
    std::shared_ptr<HttpServer> server(new HttpServer(std::move(handler), limits));
    server->m_tls = serverSslConfiguration(tls);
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

bool HttpServer::takePlace(const QString& address)
{
    if (m_places >= m_limits.maxConnections) {
        serverLogger().fine(QStringLiteral("Refused a connection from ") + address
            + QStringLiteral(": too many open in all"));
        return false;
    }
    int& fromAddress = m_placesByAddress[address];
    if (fromAddress >= m_limits.maxConnectionsPerAddress) {
        serverLogger().fine(
            QStringLiteral("Refused a connection from ") + address + QStringLiteral(": too many open"));
        return false;
    }
    ++fromAddress;
    ++m_places;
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
}

void HttpServer::incoming(qintptr descriptor)
{
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString address = printableAddress(socket->peerAddress());
    if (!takePlace(address)) {
        socket->abort();
        delete socket;
        return;
    }
    m_handshaking.insert(socket, address);
    socket->setSslConfiguration(m_tls);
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
    socket->startServerEncryption();
}

void HttpServer::dropHandshake(QSslSocket* socket)
{
    const auto found = m_handshaking.find(socket);
    if (found == m_handshaking.end()) {
        return;
    }
    releasePlace(found.value());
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
    const QString address = found.value();
    m_handshaking.erase(found);
    // The connection listens to the socket from here on; these were for the handshake.
    QObject::disconnect(socket, nullptr, socket, nullptr);
    const auto connection = std::make_shared<HttpConnection>(socket, m_handler, m_limits);
    m_connections.append(connection);
    HttpConnection* raw = connection.get();
    connection->start([this, raw, address, alive = m_lifetime.guard()] {
        if (alive) {
            releasePlace(address);
            connectionEnded(raw);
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

void HttpServer::connectionEnded(HttpConnection* connection)
{
    m_connections.removeIf([connection](const auto& open) { return open.get() == connection; });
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
