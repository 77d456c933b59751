#pragma once

#include <memory>
#include <QSslConfiguration>

class QSslContext;
class QSslSocket;

namespace wendaro {

// The TLS context every connection of one server shares: the OpenSSL context with the key,
// the certificate chain and the settings, made once for the first connection and handed to
// every later one. Left to itself each socket makes a context of its own from the same
// settings, which costs a copy of the key and some 18 KiB per open connection, and the
// making of it on every handshake.
//
// Each connection keeps what it must have alone: its own handshake, client certificate and
// keys. A shared context could let a new connection resume an earlier one's session and so
// skip its certificate; the server resumes none, by ticket or by session identifier, so
// every connection still does a full handshake and presents its certificate anew.
class SharedTlsContext {
public:
    explicit SharedTlsContext(QSslConfiguration configuration);
    ~SharedTlsContext();
    SharedTlsContext(const SharedTlsContext&) = delete;
    SharedTlsContext& operator=(const SharedTlsContext&) = delete;

    // Starts the server side of the handshake on a connected socket with the shared settings
    // and context; the first socket's context becomes the shared one.
    void startServerEncryption(QSslSocket& socket);

    // The context held for the sockets to come; null until one started.
    const QSslContext* context() const { return m_context.get(); }
    // The context a socket uses; null before its handshake started.
    static const QSslContext* contextOf(QSslSocket& socket);

private:
    QSslConfiguration m_configuration;
    std::shared_ptr<QSslContext> m_context;
};

} // namespace wendaro
