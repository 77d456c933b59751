#pragma once

#include "core/identity/pem_text.h"
#include "core/identity/stored_security_context.h"

#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace wendaro::testing {

// A tiny HTTPS peer on loopback: answers every complete request with one canned answer
// (or never, when hanging), keeps connections alive and counts what it decrypted.
class FakePeerServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
        QByteArray extraHeaders;
        bool hang = false;
    };

    explicit FakePeerServer(const StoredSecurityContext& identity, quint16 port = 0)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::QueryPeer);
        config.setLocalCertificate(QSslCertificate(certificatePem(pemBody(identity.certificate)).toLatin1()));
        config.setPrivateKey(QSslKey(rsaPrivateKeyPem(pemBody(identity.privateKey)).toLatin1(), QSsl::Rsa));
        m_server.setSslConfiguration(config);
        QObject::connect(&m_server, &QSslServer::sslErrors, [](QSslSocket* socket, const QList<QSslError>&) {
            socket->ignoreSslErrors();
        });
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] { acceptAll(); });
        m_server.listen(QHostAddress::LocalHost, port);
    }

    quint16 port() const { return m_server.serverPort(); }
    Answer answer;
    qint64 bytesReceived = 0;
    int connections = 0;
    QList<QByteArray> requestLines;

private:
    void acceptAll()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++connections;
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, buffer] {
                const QByteArray data = socket->readAll();
                bytesReceived += data.size();
                *buffer += data;
                serveComplete(socket, *buffer);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void serveComplete(QTcpSocket* socket, QByteArray& buffer)
    {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray head = buffer.left(headerEnd).toLower();
        qsizetype length = 0;
        if (const qsizetype at = head.indexOf("content-length:"); at >= 0)
            length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        requestLines.append(buffer.left(buffer.indexOf("\r\n")));
        buffer.remove(0, headerEnd + 4 + length);
        if (answer.hang)
            return;
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: application/json\r\n"
            + answer.extraHeaders + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n"
            + answer.body);
    }

    QSslServer m_server;
};

} // namespace wendaro::testing
