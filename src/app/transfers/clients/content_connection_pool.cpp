#include "transfers/clients/content_connection_pool.h"

#include <QTimer>

namespace wendaro {

namespace {

const char* const kIdleTimerName = "wendaroIdleTimer";

} // namespace

ContentConnectionPool::~ContentConnectionPool()
{
    for (const QList<QPointer<QSslSocket>>& sockets : std::as_const(m_idle))
        for (const QPointer<QSslSocket>& socket : sockets)
            delete socket.data();
}

QSslSocket* ContentConnectionPool::take(const QString& key)
{
    auto it = m_idle.find(key);
    while (it != m_idle.end() && !it->isEmpty()) {
        QSslSocket* socket = it->takeLast().data();
        if (!socket)
            continue;
        socket->disconnect(this);
        delete socket->findChild<QTimer*>(QLatin1String(kIdleTimerName), Qt::FindDirectChildrenOnly);
        // Bytes from the peer while nobody asked, or a closed connection, make it unusable.
        if (socket->state() == QAbstractSocket::ConnectedState && socket->isEncrypted()
            && socket->bytesAvailable() == 0) {
            if (it->isEmpty())
                m_idle.erase(it);
            return socket;
        }
        socket->abort();
        socket->deleteLater();
    }
    if (it != m_idle.end() && it->isEmpty())
        m_idle.erase(it);
    return nullptr;
}

void ContentConnectionPool::put(const QString& key, QSslSocket* socket)
{
    socket->setParent(nullptr);
    QList<QPointer<QSslSocket>>& sockets = m_idle[key];
    sockets.append(socket);
    while (sockets.size() > kIdlePerKey) {
        QSslSocket* oldest = sockets.takeFirst().data();
        if (oldest) {
            oldest->abort();
            oldest->deleteLater();
        }
    }
    auto* timer = new QTimer(socket);
    timer->setObjectName(QLatin1String(kIdleTimerName));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, key, socket] { drop(key, socket); });
    timer->start(kIdleSeconds * 1000);
    connect(socket, &QAbstractSocket::disconnected, this, [this, key, socket] { drop(key, socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, key, socket] { drop(key, socket); });
    // An idle connection is told nothing; anything it hears means it is no longer in step.
    connect(socket, &QIODevice::readyRead, this, [this, key, socket] { drop(key, socket); });
}

void ContentConnectionPool::drop(const QString& key, QSslSocket* socket)
{
    auto it = m_idle.find(key);
    if (it == m_idle.end())
        return;
    it->removeIf([socket](const QPointer<QSslSocket>& held) { return !held || held.data() == socket; });
    if (it->isEmpty())
        m_idle.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace wendaro
