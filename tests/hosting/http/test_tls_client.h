#pragma once

// A TLS client that sends raw bytes and reads raw HTTP/1.1 answers, for tests that need
// control over the wire (keep-alive, malformed requests, partial bodies).

#include "support/test_env.h"
#include "test_tls_identity.h"

#include <chrono>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QSslSocket>

namespace wendaro::testing {

struct RawResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Header names match in any case, and the first match wins. The later values of a repeated
    // header can be read only from the list itself.
    std::optional<QByteArray> header(QByteArrayView name) const
    {
        for (const auto& field : headers) {
            if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
                return field.second;
            }
        }
        return std::nullopt;
    }
};

class RawTlsClient {
public:
    // With an identity the client presents its certificate.
    explicit RawTlsClient(quint16 port, const TestTlsIdentity* identity = &clientIdentity())
        : m_port(port)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Self-signed test certificates lead to no known authority, so checking the server's
        // certificate would end the handshake with an error.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (identity) {
            configuration.setPrivateKey(identity->privateKey);
            configuration.setLocalCertificate(identity->certificate);
        }
        m_socket.setSslConfiguration(configuration);
    }

    // Connects from this local address (another loopback address, another peer).
    void bindTo(const QHostAddress& local) { m_socket.bind(local); }

    bool connect(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
        // A refused or failed handshake ends the wait at once.
        spinUntil([this] { return m_socket.isEncrypted() || isClosed(); }, timeout);
        return m_socket.isEncrypted();
    }

    // Only queues the bytes. They go out while a later call waits and lets the socket's events
    // run.
    void send(const QByteArray& bytes) { m_socket.write(bytes); }

    // Writes and waits until the bytes have left this side.
    bool sendAll(const QByteArray& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        m_socket.write(bytes);
        return spinUntil(
            [this] {
                // Answers that arrive during a long send move to the buffer here, ready for the
                // next read.
                pull();
                // Counts both the plain bytes not yet encrypted and the encrypted bytes not yet
                // written out. A lost connection ends the wait as well, so true alone does not
                // mean that the other side got everything.
                return m_socket.bytesToWrite() + m_socket.encryptedBytesToWrite() == 0
                    || m_socket.state() != QAbstractSocket::ConnectedState;
            },
            timeout);
    }

    // One answer; interim 1xx answers are skipped. For an answer to HEAD pass head = true.
    std::optional<RawResponse> readResponse(
        bool head = false, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        std::optional<RawResponse> result;
        spinUntil(
            [&] {
                pull();
                result = tryParse(head);
                return result.has_value() || isClosed();
            },
            timeout);
        // An answer with neither a length nor chunks ends where the connection ends, so it can be
        // parsed only now, with the closed flag set.
        if (!result && isClosed()) {
            pull();
            result = tryParse(head, true);
        }
        return result;
    }

    // An answer that is here already, without waiting.
    std::optional<RawResponse> pollResponse()
    {
        pull();
        return tryParse(false);
    }

    bool waitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return spinUntil(
            [this] {
                pull();
                return isClosed();
            },
            timeout);
    }

    bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    QSslSocket& socket() { return m_socket; }
    const QByteArray& unread() const { return m_buffer; }

private:
    void pull() { m_buffer.append(m_socket.readAll()); }

    // Parses from the front of the buffer on every call. While an answer is incomplete the buffer
    // stays as it is, so the next call starts over with more bytes.
    std::optional<RawResponse> tryParse(bool head, bool closed = false)
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return std::nullopt;
            }
            RawResponse response;
            // Splitting at the line feed leaves a carriage return at the end of the lines, which
            // the trimming below removes.
            const QList<QByteArray> lines = m_buffer.first(end).split('\n');
            const QList<QByteArray> statusParts = lines.first().trimmed().split(' ');
            response.status = statusParts.value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) {
                    response.headers.append(
                        { lines[i].first(colon).trimmed(), lines[i].sliced(colon + 1).trimmed() });
                }
            }
            qsizetype bodyStart = end + 4;
            if (response.status >= 100 && response.status < 200) {
                m_buffer.remove(0, bodyStart);
                continue;
            }
            // These answers have no body even when they carry a Content-Length, so waiting for one
            // would never end.
            if (head || response.status == 204 || response.status == 304) {
                m_buffer.remove(0, bodyStart);
                return response;
            }
            if (const auto length = response.header("content-length")) {
                const qsizetype size = length->toLongLong();
                if (m_buffer.size() - bodyStart < size) {
                    return std::nullopt;
                }
                response.body = m_buffer.sliced(bodyStart, size);
                m_buffer.remove(0, bodyStart + size);
                return response;
            }
            if (response.header("transfer-encoding").value_or(QByteArray()).contains("chunked")) {
                qsizetype position = bodyStart;
                QByteArray body;
                for (;;) {
                    // For 5, CRLF, hello, CRLF, 0, CRLF, CRLF at position 0: the line end is at 1
                    // and the size is 5, so 10 bytes must be there, the data starts at 3 and the
                    // next position is 10. There the line end is at 11, the size is 0, and the
                    // answer ends at 15.
                    const qsizetype lineEnd = m_buffer.indexOf("\r\n", position);
                    if (lineEnd < 0) {
                        return std::nullopt;
                    }
                    const qsizetype size
                        = m_buffer.sliced(position, lineEnd - position).toLongLong(nullptr, 16);
                    if (size == 0) {
                        if (m_buffer.size() < lineEnd + 4) {
                            return std::nullopt;
                        }
                        response.body = body;
                        m_buffer.remove(0, lineEnd + 4);
                        return response;
                    }
                    if (m_buffer.size() < lineEnd + 2 + size + 2) {
                        return std::nullopt;
                    }
                    body.append(m_buffer.sliced(lineEnd + 2, size));
                    position = lineEnd + 2 + size + 2;
                }
            }
            if (!closed) {
                return std::nullopt;
            }
            response.body = m_buffer.sliced(bodyStart);
            m_buffer.clear();
            return response;
        }
    }

    quint16 m_port;
    QSslSocket m_socket;
    QByteArray m_buffer;
};

} // namespace wendaro::testing
