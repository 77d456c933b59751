#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QString>

namespace wendaro {

// Idle connections of content requests, kept for the next request to the same address,
// port and expected certificates (the key), so that a folder of small files costs one
// handshake instead of one per file. An idle connection goes after kIdleSeconds, when the
// peer closes it, or when more than kIdlePerKey wait under one key.
class ContentConnectionPool : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleSeconds = 15;
    static constexpr int kIdlePerKey = 6;

    ContentConnectionPool() = default;
    ~ContentConnectionPool() override;

    // An open connection for the key, or null; the caller owns it from then on.
    QSslSocket* take(const QString& key);
    // Keeps an open connection whose last answer was read whole, and from which its last
    // user has disconnected; takes ownership.
    void put(const QString& key, QSslSocket* socket);
    int idleCount(const QString& key) const { return int(m_idle.value(key).size()); }

private:
    void drop(const QString& key, QSslSocket* socket);

    QHash<QString, QList<QPointer<QSslSocket>>> m_idle;
};

} // namespace wendaro
