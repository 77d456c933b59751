/*
 * Runs a TLS server in the event loop of the test's own thread, so a test has to spin that loop
 * for anything to move and needs no locks. Decrypted bytes gather in one buffer per socket until a
 * whole request is there; it is then cut out, recorded and answered. A hanging answer parks the
 * socket instead, until the test asks for the parked ones to be answered. Tests set the answer or
 * handler first and read the records and counters afterwards.
 */
#pragma once

#include "core/identity/pem_text.h"
#include "core/identity/stored_security_context.h"

#include <algorithm>
#include <functional>
#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace wendaro::testing {

// A tiny HTTPS peer on loopback: answers every complete request with one canned answer
// (or never, when hanging), or with what the handler makes of the request; keeps
// connections alive and counts what it decrypted.
class FakePeerServer {
public:
    // A non-empty raw overrides every field but hang and closeAfter.
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
        QByteArray extraHeaders;
        bool hang = false;
        QByteArray contentType = "application/json";
        // Sends no Content-Length and ends the body by closing the connection.
        bool closeInsteadOfLength = false;
        // Sent as it stands instead of the answer built from the fields above.
        QByteArray raw {};
        // Closes the connection once the answer is written.
        bool closeAfter = false;
    };
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QByteArray head; // request line and headers, lower-cased
        QByteArray body;
        QByteArray path() const
        {
            const qsizetype query = target.indexOf('?');
            return query < 0 ? target : target.left(query);
        }
    };

    explicit FakePeerServer(const StoredSecurityContext& identity, quint16 port = 0)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // Asks the client for its certificate, yet lets the handshake go on without one.
        config.setPeerVerifyMode(QSslSocket::QueryPeer);
        config.setLocalCertificate(QSslCertificate(certificatePem(pemBody(identity.certificate)).toLatin1()));
        config.setPrivateKey(QSslKey(rsaPrivateKeyPem(pemBody(identity.privateKey)).toLatin1(), QSsl::Rsa));
        m_server.setSslConfiguration(config);
        QObject::connect(&m_server, &QSslServer::sslErrors,
            [](QSslSocket* socket, const QList<QSslError>&) { socket->ignoreSslErrors(); });
        // Signalled once the TLS handshake is done, so connections does not count sockets that
        // failed it.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] { acceptAll(); });
        m_server.listen(QHostAddress::LocalHost, port);
    }

    quint16 port() const { return m_server.serverPort(); }
    Answer answer;
    std::function<Answer(const Request&)> handler;
    QList<Request> requests;
    qint64 bytesReceived = 0;
    int connections = 0;
    int openConnections = 0;
    int mostOpenConnections = 0; // at one time
    QList<QByteArray> requestLines;

    // Answers the requests left hanging so far with the current answer.
    void answerHanging()
    {
        // The list is emptied first, so a second call answers nobody twice. A socket deleted
        // meanwhile has turned null. Neither hang nor the handler is consulted here.
        for (const QPointer<QTcpSocket>& socket : std::exchange(m_hanging, {}))
            if (socket)
                writeAnswer(socket, answer);
    }

private:
    void acceptAll()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++connections;
            mostOpenConnections = std::max(mostOpenConnections, ++openConnections);
            // Falls when the socket is deleted, a loop turn after it disconnects.
            QObject::connect(socket, &QObject::destroyed, [this] { --openConnections; });
            auto* buffer = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, buffer] {
                const QByteArray data = socket->readAll();
                bytesReceived += data.size();
                *buffer += data;
                // Takes out one request at most, so a client must await its answer before sending
                // another.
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
        // 15 is the length of "content-length:". For the last header no line end is found, and the
        // negative length makes mid take the rest. Without the header the body counts as empty.
        if (const qsizetype at = head.indexOf("content-length:"); at >= 0)
            length = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        // A 40-byte head announcing 5 body bytes is complete at 40 + 4 + 5 = 49.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        // Cut from the buffer, not from head, to keep the target's case.
        const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
        requestLines.append(requestLine);
        const QList<QByteArray> words = requestLine.split(' ');
        Request request { words.value(0), words.value(1), head, buffer.mid(headerEnd + 4, length) };
        requests.append(request);
        buffer.remove(0, headerEnd + 4 + length);
        const Answer reply = handler ? handler(request) : answer;
        if (reply.hang) {
            m_hanging.append(socket);
            return;
        }
        writeAnswer(socket, reply);
    }

    void writeAnswer(QTcpSocket* socket, const Answer& reply)
    {
        if (!reply.raw.isEmpty()) {
            socket->write(reply.raw);
            if (reply.closeAfter)
                socket->disconnectFromHost();
            return;
        }
        // extraHeaders must end each line with CRLF, since the next header follows directly.
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n"
            + (reply.contentType.isEmpty() ? QByteArray() : "Content-Type: " + reply.contentType + "\r\n")
            + reply.extraHeaders
            + (reply.closeInsteadOfLength
                    ? QByteArray("Connection: close\r\n")
                    : "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n")
            + "\r\n" + reply.body);
        // disconnectFromHost sends what is still queued before it closes.
        if (reply.closeInsteadOfLength || reply.closeAfter)
            socket->disconnectFromHost();
    }

    // Declared after the counters, so its sockets, destroyed with it, can still update them.
    QSslServer m_server;
    QList<QPointer<QTcpSocket>> m_hanging;
};

} // namespace wendaro::testing
