#include "discovery/network/connectivity_monitor.h"

#include "core/logging/logger.h"

#include <QNetworkInformation>
#include <QSocketNotifier>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace wendaro {

namespace {
const Logger kLog(QStringLiteral("NetworkInfo"));
}

SystemConnectivityMonitor::SystemConnectivityMonitor(QObject* parent)
    : ConnectivityMonitor(parent)
{
}

SystemConnectivityMonitor::~SystemConnectivityMonitor()
{
    delete m_netlinkNotifier;
#ifdef Q_OS_LINUX
    if (m_netlinkSocket >= 0) {
        ::close(m_netlinkSocket);
    }
#endif
}

void SystemConnectivityMonitor::start()
{
    watchKernelNotifications();
}

void SystemConnectivityMonitor::startPlatformBackend()
{
    // The kernel's notifications already report every change of a link or an address, and
    // the addresses are all the receiver looks at; the backend's own events (reachability,
    // transport medium) come with such a change. Loaded beside them it would only hold its
    // plugins, gio among them, and a bus connection for nothing.
    if (m_netlinkSocket >= 0) {
        kLog.fine(QStringLiteral("Network changes followed through the kernel's notifications"));
        return;
    }
    watchNetworkInformation();
}

void SystemConnectivityMonitor::watchNetworkInformation()
{
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
        kLog.fine(QStringLiteral("No network information backend available"));
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this, &ConnectivityMonitor::changed);
    connect(information, &QNetworkInformation::transportMediumChanged, this, &ConnectivityMonitor::changed);
}

void SystemConnectivityMonitor::watchKernelNotifications()
{
#ifdef Q_OS_LINUX
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        kLog.warning(
            QStringLiteral("Failed to watch network changes"), QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        kLog.warning(
            QStringLiteral("Failed to watch network changes"), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return;
    }
    m_netlinkSocket = fd;
    m_netlinkNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(m_netlinkNotifier, &QSocketNotifier::activated, this, [this] { drainKernelNotifications(); });
#endif
}

void SystemConnectivityMonitor::drainKernelNotifications()
{
#ifdef Q_OS_LINUX
    // The messages only say that something changed; one event per burst is enough, and the
    // receiver debounces anyway.
    char buffer[8192];
    bool received = false;
    while (::recv(m_netlinkSocket, buffer, sizeof buffer, 0) > 0) {
        received = true;
    }
    // ENOBUFS means notifications were lost, which is still a change.
    if (received || errno == ENOBUFS) {
        Q_EMIT changed();
    }
#endif
}

} // namespace wendaro
