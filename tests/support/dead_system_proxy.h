#pragma once

#include <QNetworkProxyFactory>

namespace wendaro::testing {

// For its lifetime, the program's proxy settings are those of a desktop that names a proxy
// for every connection and datagram, one that nobody runs: whatever goes through it fails.
// It counts how often it was asked; Qt never asks it for a loopback address.
class DeadSystemProxy {
public:
    DeadSystemProxy() { QNetworkProxyFactory::setApplicationProxyFactory(new Factory(m_queries)); }
    ~DeadSystemProxy() { QNetworkProxyFactory::setApplicationProxyFactory(nullptr); }
    DeadSystemProxy(const DeadSystemProxy&) = delete;
    DeadSystemProxy& operator=(const DeadSystemProxy&) = delete;

    int queries() const { return m_queries; }

private:
    class Factory : public QNetworkProxyFactory {
    public:
        explicit Factory(int& queries)
            : m_queries(queries)
        {
        }
        QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery&) override
        {
            ++m_queries;
            return { QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 1) };
        }

    private:
        int& m_queries;
    };

    int m_queries = 0;
};

} // namespace wendaro::testing
