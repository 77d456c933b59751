// Strangers that open a new connection the moment the server closes one of theirs, many more of
// them than the server holds: every newcomer takes the place of another, for as long as they
// keep at it. What the server leaves of the connections it closed must go as it goes on, not
// once the strangers stop.

#include "http_server_fixture.h"
#include "support/descriptor_limit.h"
#include "support/time_scale.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <QtCore/private/qhooks_p.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace wendaro;
using namespace wendaro::testing;
using namespace std::chrono_literals;

namespace {

// The objects alive in the process, counted as they are made and destroyed, and the most
// there were at once since the count began: what a server holds of a connection (its sockets,
// their notifiers, its timers) are such objects.
class LiveObjects {
public:
    LiveObjects()
    {
        s_live = 0;
        s_most = 0;
        m_savedAdd = qtHookData[QHooks::AddQObject];
        m_savedRemove = qtHookData[QHooks::RemoveQObject];
        qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&added);
        qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&removed);
    }
    ~LiveObjects()
    {
        qtHookData[QHooks::AddQObject] = m_savedAdd;
        qtHookData[QHooks::RemoveQObject] = m_savedRemove;
    }
    LiveObjects(const LiveObjects&) = delete;
    LiveObjects& operator=(const LiveObjects&) = delete;

    // Since the count began: negative when more went than came.
    long now() const { return s_live; }
    long most() const { return s_most; }
    void restartMost() { s_most = s_live.load(); }

private:
    static void added(QObject*)
    {
        const long live = ++s_live;
        long most = s_most;
        while (live > most && !s_most.compare_exchange_weak(most, live)) { }
    }
    static void removed(QObject*) { --s_live; }

    static inline std::atomic<long> s_live { 0 };
    static inline std::atomic<long> s_most { 0 };
    quintptr m_savedAdd = 0;
    quintptr m_savedRemove = 0;
};

// TCP connections from many loopback addresses, on a thread of their own, each opened again
// at once when the server closes it. They send nothing: the server holds each in its handshake
// until a newcomer takes its place. Plain sockets, so that the peers make no objects of the
// kind counted above.
class ChurningPeers {
public:
    ChurningPeers(quint16 port, int addresses, int perAddress)
        : m_port(port)
    {
        for (int a = 0; a < addresses; ++a) {
            for (int i = 0; i < perAddress; ++i) {
                m_sources.push_back(htonl((127u << 24) | (200u << 8) | unsigned(1 + a)));
            }
        }
    }
    ~ChurningPeers() { stop(); }
    ChurningPeers(const ChurningPeers&) = delete;
    ChurningPeers& operator=(const ChurningPeers&) = delete;

    // Churns until the server has closed `closures` of them, or the time is up.
    void start(int closures, std::chrono::milliseconds limit)
    {
        m_thread = std::thread([this, closures, limit] { churn(closures, limit); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool isDone() const { return m_done; }
    int closedByServer() const { return m_closed; }

private:
    void churn(int closures, std::chrono::milliseconds limit)
    {
        const int poll = ::epoll_create1(EPOLL_CLOEXEC);
        std::vector<int> descriptors(m_sources.size(), -1);
        for (size_t i = 0; i < m_sources.size(); ++i) {
            descriptors[i] = open(poll, i);
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        epoll_event events[64];
        while (!m_stop && m_closed < closures && std::chrono::steady_clock::now() < end) {
            const int count = ::epoll_wait(poll, events, 64, 50);
            for (int e = 0; e < count; ++e) {
                const size_t i = events[e].data.u64;
                if (descriptors[i] >= 0) {
                    ::close(descriptors[i]);
                    ++m_closed;
                }
                descriptors[i] = open(poll, i);
            }
        }
        for (const int descriptor : descriptors) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        }
        ::close(poll);
        m_done = true;
    }

    // A connection from the i-th peer's address; -1 when none could be made.
    int open(int poll, size_t i) const
    {
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0) {
            return -1;
        }
        // Closed with a reset, so that no closed connection waits out its time on this side.
        const linger reset { 1, 0 };
        ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = m_sources[i];
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(m_port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || (::connect(descriptor, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0
                && errno != EINPROGRESS)) {
            ::close(descriptor);
            return -1;
        }
        // The server's close, a reset or an end, is all that is waited for.
        epoll_event event {};
        event.events = EPOLLRDHUP | EPOLLIN;
        event.data.u64 = i;
        ::epoll_ctl(poll, EPOLL_CTL_ADD, descriptor, &event);
        return descriptor;
    }

    quint16 m_port;
    std::vector<in_addr_t> m_sources;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_done { false };
    std::atomic<int> m_closed { 0 };
};

} // namespace

class ConnectionChurn : public HttpServerFixture { };

TEST_F(ConnectionChurn, WhatTheClosedConnectionsLeaveGoesWhileNewOnesKeepComing)
{
    // Room for the peers' descriptors beside the server's.
    DescriptorLimit descriptors;
    descriptors.set(4096);
    HttpServerLimits limits;
    limits.maxConnections = 64;
    startServer(limits);
    // 512 connections from 64 addresses, eight times what the server holds.
    ChurningPeers peers(m_server->port(), 64, 8);
    LiveObjects objects;
    const long before = objects.now();
    objects.restartMost();
    // Each connection the server closed and left behind would stay until they stop.
    constexpr int kClosures = 20'000;
    peers.start(kClosures, scaled(60s));
    EXPECT_TRUE(spinUntil([&] { return peers.isDone(); }, 90s));
    peers.stop();
    // Some thousands, however slow the machine: without them the count shows nothing.
    ASSERT_GE(peers.closedByServer(), 2'000);
    // A connection in its handshake is a few objects (the sockets, their notifiers, a timer):
    // the server holds at most its cap of them and the few it accepted last, and not the
    // thousands it closed.
    EXPECT_LE(objects.most() - before, 16 * m_server->maxConnections())
        << "the server closed " << peers.closedByServer() << " of them";
    // And once the peers have gone, every place comes back.
    EXPECT_TRUE(
        spinUntil([&] { return m_server->handshakingConnections() + m_server->openConnections() == 0; }));
}
