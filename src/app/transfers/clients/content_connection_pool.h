#pragma once

#include <deque>
#include <functional>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QString>

namespace wendaro {

// The connections of content requests. At most kPerHost of them are open to one address and
// port at a time, idle ones included: a request beyond that waits, in the order of asking,
// until one ends, while an idle one kept under another key gives way at once, so no request
// waits for a connection nobody uses. Idle connections are kept for the next request to the
// same address, port and expected certificates (the key), so that a folder of small files
// costs one handshake instead of one per file; one goes after kIdleSeconds, when the peer
// closes it, or when more than kIdlePerKey wait under one key.
//
// Keys begin with the host key ("address:port"), followed by "|".
class ContentConnectionPool : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleSeconds = 15;
    static constexpr int kIdlePerKey = 6;
    static constexpr int kPerHost = 6;

    // Called once a slot is the caller's: with a kept connection of its key (the caller owns
    // it from then on), or with null when a new connection may be opened.
    using Granted = std::function<void(QSslSocket* kept)>;

    ContentConnectionPool() = default;
    ~ContentConnectionPool() override;

    // Asks for one of the host's slots for the key. Answers true when it was granted at once
    // (`granted` has then run); otherwise `granted` runs when a slot frees, unless
    // cancelWait(waiter) came first.
    bool acquire(const QString& key, const void* waiter, Granted granted);
    void cancelWait(const void* waiter);
    // Gives a slot back, with the open connection to keep for the key when its last answer
    // was read whole and its last user has disconnected from it (ownership passes), or with
    // null when its connection was closed.
    void release(const QString& key, QSslSocket* keep);

    int idleCount(const QString& key) const { return int(m_idle.value(key).size()); }
    // Connections to the host held by requests, and those kept idle.
    int inUse(const QString& hostKey) const { return m_inUse.value(hostKey); }
    int idleOfHost(const QString& hostKey) const;
    int waitingFor(const QString& hostKey) const { return int(m_waiting.value(hostKey).size()); }

private:
    struct Waiter {
        const void* id;
        QString key;
        Granted granted;
    };

    static QString hostOf(const QString& key);
    void discard(QSslSocket* socket);
    // An open connection for the key, or null.
    QSslSocket* take(const QString& key);
    void put(const QString& key, QSslSocket* socket);
    void drop(const QString& key, QSslSocket* socket);
    // Makes room for a new connection to the host when it can; answers whether there is.
    bool roomForNew(const QString& hostKey, const QString& key);
    bool grantNow(const QString& key, const Granted& granted);
    void serveWaiting(const QString& hostKey);

    QHash<QString, QList<QPointer<QSslSocket>>> m_idle;
    QHash<QString, int> m_inUse;
    QHash<QString, std::deque<Waiter>> m_waiting;
    bool m_serving = false;
    QList<QString> m_serveAgain;
};

} // namespace wendaro
