#pragma once

#include <memory>
#include <QObject>

class QSocketNotifier;

namespace wendaro {

// Reports that the local network may have changed; the events carry nothing, the receiver
// looks at the interfaces again.
class ConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Subscribes to the platform's events; called once.
    virtual void start() = 0;
    // Adds the events of a source that is slow to load, once the start-up can wait for it;
    // called at most once, after start().
    virtual void startPlatformBackend() { }

Q_SIGNALS:
    void changed();
};

// On Linux, the kernel's address and link notifications; elsewhere, or where they cannot be
// followed, the platform's connectivity information. The latter alone misses a new address on
// an interface that was already up, and needs a network manager that a test host or a minimal
// system lacks. The kernel's notifications are followed from the start; the platform's
// information is the backend, whose plugins (every one of them is loaded, gio with one) and
// bus connection wait for the start-up, and are not loaded at all beside the kernel's.
class SystemConnectivityMonitor : public ConnectivityMonitor {
    Q_OBJECT
public:
    explicit SystemConnectivityMonitor(QObject* parent = nullptr);
    ~SystemConnectivityMonitor() override;

    void start() override;
    void startPlatformBackend() override;

private:
    void watchNetworkInformation();
    void watchKernelNotifications();
    void drainKernelNotifications();

    int m_netlinkSocket = -1;
    QSocketNotifier* m_netlinkNotifier = nullptr;
};

} // namespace wendaro
