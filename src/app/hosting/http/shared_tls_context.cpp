#include "hosting/http/shared_tls_context.h"

#include <QSslSocket>
#include <utility>

// Qt's private socket headers use a keyword the project turns off.
#define emit Q_EMIT
#include <QtNetwork/private/qsslsocket_p.h>
#undef emit

namespace wendaro {

SharedTlsContext::SharedTlsContext(QSslConfiguration configuration)
    : m_configuration(std::move(configuration))
{
}

SharedTlsContext::~SharedTlsContext() = default;

void SharedTlsContext::startServerEncryption(QSslSocket& socket)
{
    socket.setSslConfiguration(m_configuration);
    if (m_context) {
        // Kept by the socket instead of one it would make from the configuration.
        QSslSocketPrivate::checkSettingSslContext(&socket, m_context);
    }
    socket.startServerEncryption();
    if (!m_context) {
        // Null when the socket could not start (its error is reported to its owner already):
        // the next socket tries anew.
        m_context = QSslSocketPrivate::sslContext(&socket);
    }
}

const QSslContext* SharedTlsContext::contextOf(QSslSocket& socket)
{
    return QSslSocketPrivate::sslContext(&socket).get();
}

} // namespace wendaro
