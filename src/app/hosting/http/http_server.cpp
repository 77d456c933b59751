#include "hosting/http/http_server.h"

#include "core/logging/logger.h"
#include "hosting/http/http_connection.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

namespace wendaro {

HttpServer::HttpServer(RequestHandler handler, HttpServerLimits limits)
    : m_handler(std::move(handler))
    , m_limits(limits)
    , m_alive(std::make_shared<bool>(true))
{
}

HttpServer::~HttpServer()
{
    *m_alive = false;
    for (const std::shared_ptr<HttpConnection>& connection : QList(m_connections)) {
        connection->abort();
    }
}

std::shared_ptr<HttpServer> HttpServer::listen(const QHostAddress& address, quint16 port,
    RequestHandler handler, const ServerTlsContext& tls, HttpServerLimits limits)
{
    std::shared_ptr<HttpServer> server(new HttpServer(std::move(handler), limits));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPrivateKey(tls.privateKey);
    configuration.setLocalCertificateChain(tls.certificateChain);
    configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
    server->m_server = std::make_unique<QSslServer>();
    server->m_server->setSslConfiguration(configuration);
    server->m_server->setHandshakeTimeout(int(limits.handshakeTimeout.count()));
    HttpServer* raw = server.get();
    // In this Qt version newConnection() arrives one connection late for TLS servers.
    QObject::connect(server->m_server.get(), &QTcpServer::pendingConnectionAvailable, server->m_server.get(),
        [raw] { raw->acceptPending(); });
    if (!server->m_server->listen(address, port)) {
        throw ServerBindError((QStringLiteral("Could not listen on port ") + QString::number(port)
            + QStringLiteral(": ") + server->m_server->errorString())
                                  .toStdString());
    }
    return server;
}

quint16 HttpServer::port() const
{
    return m_server && m_server->isListening() ? m_server->serverPort() : 0;
}

bool HttpServer::isListening() const
{
    return m_server && m_server->isListening();
}

int HttpServer::openConnections() const
{
    return int(m_connections.size());
}

void HttpServer::acceptPending()
{
    while (m_server) {
        QTcpSocket* next = m_server->nextPendingConnection();
        if (!next) {
            return;
        }
        auto* socket = qobject_cast<QSslSocket*>(next);
        next->setParent(nullptr);
        if (!socket || !socket->isEncrypted()) {
            next->abort();
            next->deleteLater();
            continue;
        }
        const auto connection = std::make_shared<HttpConnection>(socket, m_handler, m_limits);
        const QString address = connection->remoteAddress();
        const auto sameAddress = std::count_if(m_connections.cbegin(), m_connections.cend(),
            [&address](const auto& open) { return open->remoteAddress() == address; });
        if (sameAddress >= m_limits.maxConnectionsPerAddress) {
            Logger(QStringLiteral("Server"))
                .fine(QStringLiteral("Refused a connection from ") + address
                    + QStringLiteral(": too many open"));
            connection->abort();
            continue;
        }
        m_connections.append(connection);
        HttpConnection* raw = connection.get();
        connection->start([this, raw, alive = std::weak_ptr<bool>(m_alive)] {
            if (const auto living = alive.lock(); living && *living) {
                connectionEnded(raw);
            }
        });
    }
}

void HttpServer::connectionEnded(HttpConnection* connection)
{
    m_connections.removeIf([connection](const auto& open) { return open.get() == connection; });
}

QCoro::Task<> HttpServer::close()
{
    if (m_server) {
        m_server->close();
        // The server object also owns the sockets still in their handshake.
        m_server.reset();
    }
    const QList<std::shared_ptr<HttpConnection>> open = std::exchange(m_connections, {});
    for (const std::shared_ptr<HttpConnection>& connection : open) {
        connection->abort();
    }
    co_return;
}

} // namespace wendaro
