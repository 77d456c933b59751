/*
 * Helpers for measuring how much memory a client needs while it sends a large body. SinkPeerServer
 * is a TLS server that counts the body instead of keeping it, and ResidentGrowth samples the
 * process's resident size meanwhile. Both work through signals, so the event loop has to run
 * during the transfer.
 */
#pragma once

#include "core/identity/pem_text.h"
#include "core/identity/stored_security_context.h"

#include <algorithm>
#include <functional>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace wendaro::testing {

// Reads and drops every byte it receives and answers once the declared length arrived,
// so that only the client's memory shows in this process.
class SinkPeerServer {
public:
    explicit SinkPeerServer(const StoredSecurityContext& identity)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // QueryPeer asks the client for its certificate but still completes the handshake when
        // that certificate cannot be verified, as with a self-signed one.
        config.setPeerVerifyMode(QSslSocket::QueryPeer);
        config.setLocalCertificate(QSslCertificate(certificatePem(pemBody(identity.certificate)).toLatin1()));
        config.setPrivateKey(QSslKey(rsaPrivateKeyPem(pemBody(identity.privateKey)).toLatin1(), QSsl::Rsa));
        m_server.setSslConfiguration(config);
        // Drains the queue, as more than one connection may be waiting per signal.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { take(socket); });
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    qint64 bodyBytes = 0;
    // What pulled() returned when the first body byte was seen; stays -1 while there was none or
    // pulled is not set.
    qint64 pulledAtFirstBodyByte = -1;
    std::function<qint64()> pulled;

private:
    // Collects the head until its blank line, then only counts. The counters belong to the server,
    // not to a socket, and are not reset, so use one server for one request that declares its
    // length.
    void take(QTcpSocket* socket)
    {
        const QByteArray data = socket->readAll();
        if (m_expected < 0) {
            m_head += data;
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = m_head.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            // 15 is the length of "content-length:". If it is the last header, no line end
            // follows, the computed length is negative and mid() takes the rest.
            m_expected = head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            // Body bytes that came with the head count too: 160 bytes collected with the blank
            // line at 100 leave 160 - 100 - 4 = 56.
            bodyBytes = m_head.size() - end - 4;
            m_head.clear();
        } else {
            bodyBytes += data.size();
        }
        if (bodyBytes > 0 && pulledAtFirstBodyByte < 0 && pulled)
            pulledAtFirstBodyByte = pulled();
        if (bodyBytes >= m_expected)
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    }

    QSslServer m_server;
    QByteArray m_head;
    qint64 m_expected = -1;
};

// This process's resident size in bytes.
inline qint64 residentBytes()
{
    // This file exists on Linux; where it cannot be opened the size is given as 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Read in one go because files under /proc report a size of zero. "VmRSS: 1234 kB" gives 1234
    // * 1024 = 1263616.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// The most this process's resident size grew above its size at construction, sampled every
// 20 ms while the event loop runs.
class ResidentGrowth {
public:
    ResidentGrowth()
    {
        QObject::connect(
            &m_sampler, &QTimer::timeout, [this] { m_peak = std::max(m_peak, residentBytes()); });
        m_sampler.start(20);
    }
    // Never negative, as the peak starts at the first measurement and can only rise.
    qint64 peak() const { return m_peak - m_before; }
    void stop() { m_sampler.stop(); }

private:
    // Must stay above m_peak, which is initialised from it.
    qint64 m_before = residentBytes();
    qint64 m_peak = m_before;
    QTimer m_sampler;
};

} // namespace wendaro::testing
