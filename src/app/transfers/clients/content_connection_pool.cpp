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

// Closes a connection the pool let go of; it is deleted at the next turn of the event loop,
// as it may be the sender of the signal being handled.
void ContentConnectionPool::discard(QSslSocket* socket)
{
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

QString ContentConnectionPool::hostOf(const QString& key)
{
    return key.section(QLatin1Char('|'), 0, 0);
}

int ContentConnectionPool::idleOfHost(const QString& hostKey) const
{
    int count = 0;
    for (auto it = m_idle.cbegin(); it != m_idle.cend(); ++it)
        if (hostOf(it.key()) == hostKey)
            count += int(it->size());
    return count;
}

bool ContentConnectionPool::acquire(const QString& key, const void* waiter, Granted granted)
{
    const QString hostKey = hostOf(key);
    // Behind those who asked first.
    if (m_waiting.value(hostKey).empty() && grantNow(key, granted))
        return true;
    m_waiting[hostKey].push_back(Waiter { waiter, key, std::move(granted) });
    return false;
}

void ContentConnectionPool::cancelWait(const void* waiter)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        std::erase_if(*it, [waiter](const Waiter& waiting) { return waiting.id == waiter; });
        it = it->empty() ? m_waiting.erase(it) : std::next(it);
    }
}

void ContentConnectionPool::release(const QString& key, QSslSocket* keep)
{
    const QString hostKey = hostOf(key);
    auto it = m_inUse.find(hostKey);
    if (it != m_inUse.end() && --*it <= 0)
        m_inUse.erase(it);
    if (keep)
        put(key, keep);
    serveWaiting(hostKey);
}

bool ContentConnectionPool::roomForNew(const QString& hostKey, const QString& key)
{
    const int held = m_inUse.value(hostKey);
    if (held + idleOfHost(hostKey) < kPerHost)
        return true;
    if (held >= kPerHost)
        return false;
    // Every other slot is an idle connection under another key: the oldest of them goes.
    for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
        if (hostOf(it.key()) != hostKey || it.key() == key || it->isEmpty())
            continue;
        QSslSocket* oldest = it->takeFirst().data();
        if (it->isEmpty())
            m_idle.erase(it);
        if (oldest) {
            discard(oldest);
        }
        return true;
    }
    return held + idleOfHost(hostKey) < kPerHost;
}

bool ContentConnectionPool::grantNow(const QString& key, const Granted& granted)
{
    const QString hostKey = hostOf(key);
    QSslSocket* socket = take(key);
    if (!socket && !roomForNew(hostKey, key))
        return false;
    ++m_inUse[hostKey];
    granted(socket);
    return true;
}

// Hands freed slots to the waiting in order. A grant may start or end other requests of
// the host at once; their changes are served after the current pass, not inside it.
void ContentConnectionPool::serveWaiting(const QString& hostKey)
{
    if (m_serving) {
        if (!m_serveAgain.contains(hostKey))
            m_serveAgain.append(hostKey);
        return;
    }
    m_serving = true;
    QList<QString> hosts { hostKey };
    while (!hosts.isEmpty()) {
        const QString host = hosts.takeFirst();
        while (true) {
            auto it = m_waiting.find(host);
            if (it == m_waiting.end())
                break;
            if (it->empty()) {
                m_waiting.erase(it);
                break;
            }
            const QString key = it->front().key;
            QSslSocket* socket = take(key);
            if (!socket && !roomForNew(host, key))
                break;
            it = m_waiting.find(host);
            Waiter waiter = std::move(it->front());
            it->pop_front();
            if (it->empty())
                m_waiting.erase(it);
            ++m_inUse[host];
            waiter.granted(socket);
        }
        hosts += std::exchange(m_serveAgain, {});
    }
    m_serving = false;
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
            discard(oldest);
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
    discard(socket);
    // Its slot is free for a request that waits.
    serveWaiting(hostOf(key));
}

} // namespace wendaro
