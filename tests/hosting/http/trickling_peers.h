#pragma once

// Strangers that hold the server's connections by sending slowly, as a hostile device on the
// network would: from many loopback addresses (a private network's loopback takes any
// 127.x.y.z as a source), each peer opens a TLS connection, sends its opening once the
// handshake is done, then one byte of its rest at every tick, and opens a new connection a
// moment after the server closed the last one.

#include "test_tls_identity.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <utility>
#include <vector>

namespace wendaro::testing {

class TricklingPeers {
public:
    struct Options {
        quint16 port = 0;
        QByteArray opening; // sent at once when the handshake is done
        QByteArray rest; // one byte of it per tick, from its start again once it is all sent
        std::chrono::milliseconds tick { 500 };
        std::chrono::milliseconds reopenPause { 300 };
        // Each peer opens again on a timer of its own, after half to one and a half times the
        // pause, instead of at the first tick after the pause: a steady stream of newcomers
        // rather than waves.
        bool reopenOnItsOwn = false;
        const TestTlsIdentity* identity = nullptr; // presented in the handshake
    };

    // `count` peers spread over `addresses` source addresses 127.0.<block>.1 and up, 250 of
    // them in a block, the next ones in the blocks after it.
    TricklingPeers(Options options, int addresses, int count, int block = 1)
        : m_options(std::move(options))
    {
        for (int i = 0; i < count; ++i) {
            Peer peer;
            const int address = i % addresses;
            peer.source = QHostAddress(
                QStringLiteral("127.0.%1.%2").arg(block + address / 250).arg(1 + address % 250));
            m_peers.push_back(std::move(peer));
        }
        m_tick.setInterval(m_options.tick);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { tick(); });
    }
    ~TricklingPeers() { stop(); }
    TricklingPeers(const TricklingPeers&) = delete;
    TricklingPeers& operator=(const TricklingPeers&) = delete;

    void start()
    {
        m_tick.start();
        tick();
    }

    void stop()
    {
        m_tick.stop();
        for (Peer& peer : m_peers) {
            if (peer.socket) {
                peer.socket->disconnect();
                peer.socket->abort();
                peer.socket.reset();
            }
        }
    }

    // Connections that have sent their opening and are still open.
    int holding() const
    {
        return int(std::count_if(m_peers.begin(), m_peers.end(), [](const Peer& peer) {
            return peer.socket && peer.held && peer.socket->state() == QAbstractSocket::ConnectedState;
        }));
    }

    // Connections the server closed after they had sent their opening.
    int closedByServer() const { return m_closed; }

    // The longest any connection stayed open after its opening: until the server closed it,
    // or until now for those still open.
    std::chrono::milliseconds longestHeld() const
    {
        std::chrono::milliseconds longest = m_longestClosed;
        for (const Peer& peer : m_peers) {
            if (peer.socket && peer.held) {
                longest = std::max(longest, since(peer.heldSince));
            }
        }
        return longest;
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Peer {
        QHostAddress source;
        std::unique_ptr<QSslSocket> socket;
        bool held = false;
        Clock::time_point heldSince;
        Clock::time_point reopenAt;
        qsizetype sent = 0;
    };

    static std::chrono::milliseconds since(Clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    void tick()
    {
        // New connections in waves, so that the handshakes do not all fall in one moment.
        constexpr int kOpensPerTick = 64;
        int opened = 0;
        for (Peer& peer : m_peers) {
            if (peer.socket && peer.held && peer.socket->state() == QAbstractSocket::ConnectedState) {
                peer.socket->write(m_options.rest.mid(peer.sent++ % m_options.rest.size(), 1));
            } else if (!peer.socket && Clock::now() >= peer.reopenAt && opened < kOpensPerTick) {
                ++opened;
                open(peer);
            }
        }
    }

    void open(Peer& peer)
    {
        peer.socket = std::make_unique<QSslSocket>();
        peer.held = false;
        peer.sent = 0;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (m_options.identity) {
            configuration.setPrivateKey(m_options.identity->privateKey);
            configuration.setLocalCertificate(m_options.identity->certificate);
        }
        peer.socket->setSslConfiguration(configuration);
        QSslSocket* socket = peer.socket.get();
        QObject::connect(socket, &QSslSocket::encrypted, socket, [this, &peer] {
            peer.held = true;
            peer.heldSince = Clock::now();
            peer.socket->write(m_options.opening);
        });
        const auto closed = [this, &peer] {
            if (!peer.socket) {
                return;
            }
            if (peer.held) {
                ++m_closed;
                m_longestClosed = std::max(m_longestClosed, since(peer.heldSince));
            }
            peer.socket->disconnect();
            // Not from inside its own signal.
            peer.socket.release()->deleteLater();
            peer.reopenAt = Clock::now() + m_options.reopenPause;
            if (m_options.reopenOnItsOwn) {
                // Gone with the peers, and after a stop() the tick is stopped too.
                const auto pause = m_options.reopenPause / 2
                    + std::chrono::milliseconds(
                        QRandomGenerator::global()->bounded(qint64(m_options.reopenPause.count()) + 1));
                QTimer::singleShot(pause, &m_tick, [this, &peer] {
                    if (m_tick.isActive() && !peer.socket) {
                        open(peer);
                    }
                });
            }
        };
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, closed);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, closed);
        socket->bind(peer.source);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_options.port);
    }

    Options m_options;
    std::vector<Peer> m_peers; // never resized once made: the sockets' handlers hold references
    QTimer m_tick;
    int m_closed = 0;
    std::chrono::milliseconds m_longestClosed { 0 };
};

// The same peers on a thread of their own, so that their half of each handshake does not take
// the time of the server's half in this process: a hostile device does its own on its own CPU.
class TricklingPeersThread {
public:
    TricklingPeersThread(TricklingPeers::Options options, int addresses, int count, int block = 1)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onThread(
            [&] { m_peers = std::make_unique<TricklingPeers>(std::move(options), addresses, count, block); });
    }
    ~TricklingPeersThread()
    {
        onThread([this] { m_peers.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    TricklingPeersThread(const TricklingPeersThread&) = delete;
    TricklingPeersThread& operator=(const TricklingPeersThread&) = delete;

    void start()
    {
        onThread([this] { m_peers->start(); });
    }
    void stop()
    {
        onThread([this] { m_peers->stop(); });
    }

private:
    template <typename Step> void onThread(Step step)
    {
        QMetaObject::invokeMethod(&m_context, step, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject m_context;
    std::unique_ptr<TricklingPeers> m_peers;
};

} // namespace wendaro::testing
