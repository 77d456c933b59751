#pragma once

#include "core/providers/provider_container.h"
#include "discovery/multicast/announcement_options.h"
#include "discovery/multicast/multicast_interface.h"
#include "discovery/multicast/multicast_listener.h"
// Last: moc fails on <coroutine> when it comes before the Qt headers.
#include "core/async/operation_chain.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <source_location>

namespace wendaro {

// Makes this device known on the multicast group and listens there for the others. A heard
// announcement is only a hint: the sender is probed, and only that probe lists it.
class MulticastService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kAnnouncementSpacing { 10 };
    static constexpr std::chrono::seconds kInterfaceCacheLifetime { 5 };
    static constexpr std::chrono::milliseconds kBurstGap { 120 };
    static constexpr int kBurstPasses = 3;

    // A monotonic clock; tests give their own.
    using Clock = std::function<std::chrono::microseconds()>;
    using InterfaceSource = std::function<QList<MulticastInterface>()>;

    explicit MulticastService(
        ProviderContainer& container, Clock clock = {}, InterfaceSource interfaces = {});
    ~MulticastService() override;

    // Queued listener operations; they never fail.
    QCoro::Task<void> restartMulticastListener();
    QCoro::Task<bool> stopListening();
    QCoro::Task<void> waitForMulticastQueue();

    void clearInterfaceCache();
    QList<MulticastInterface> usableInterfaces();

    // Not queued; never fails.
    QCoro::Task<void> sendAnnouncement(AnnouncementOptions options = {});
    QByteArray buildAnnouncement(bool exit) const;

    // Handles one received datagram; never fails.
    QCoro::Task<void> handleAnnouncement(QByteArray payload, QHostAddress sender);

    bool isListening() const { return m_listening; }
    // The port of the running listener, 0 without one.
    quint16 listenerPort() const;

private:
    QCoro::Task<void> startMulticastListener();
    bool stopMulticastListener();
    void onDatagram(const QByteArray& payload, const QHostAddress& sender);

    QString group() const;
    quint16 destinationPort() const;
    // The port in the datagram: the running server's, else the setting.
    int tcpPort() const;
    bool isDiscoverable() const;
    bool serverRuns() const;
    QString ownFingerprint() const;
    void addLog(const QString& text, std::source_location where = std::source_location::current()) const;

    ProviderContainer& m_container;
    Clock m_clock;
    InterfaceSource m_interfaceSource;
    OperationChain m_operationChain;

    bool m_listening = false;
    std::unique_ptr<MulticastListener> m_listenerSocket;
    std::optional<QList<MulticastInterface>> m_interfaceCache;
    std::optional<std::chrono::microseconds> m_interfaceCacheTime;
    std::optional<std::chrono::microseconds> m_lastAnnouncementAt;
};

inline const Provider<MulticastService> multicastServiceProvider { "multicastServiceProvider",
    [](ProviderContainer& container) { return std::make_shared<MulticastService>(container); } };

} // namespace wendaro
