#pragma once

// A container as start-up builds it for the announcement services: the test identity in a
// preferences file of its own, fixed local addresses, and the nearby-devices hooks as plain
// members the test sets (or, for tests across test hosts, the real nearby-devices list).

#include "core/identity/device_info.h"
#include "core/identity/pem_text.h"
#include "core/identity/security_context_store.h"
#include "core/logging/network_log_notifier.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/provider_container.h"
#include "core/settings/settings_notifier.h"
#include "discovery/dnssd/mdns_server_advertising.h"
#include "discovery/multicast/nearby_sighting_script.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/nearby/nearby_host_devices.h"
#include "discovery/network/network_state_notifier.h"
#include "discovery/network_change/discovery_channels.h"
#include "discovery/probes/peer_probe_client.h"
#include "hosting/http/test_tls_identity.h"
#include "hosting/server/server_notifier.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <memory>
#include <QUuid>

namespace wendaro::testing {

struct FixedAddressSource : NetworkAddressSource {
    QList<InterfaceAddress> addresses;

    std::optional<QString> wifiAddress() override { return std::nullopt; }
    QList<InterfaceAddress> interfaceAddresses() override { return addresses; }
};

class IdleConnectivityMonitor : public ConnectivityMonitor {
public:
    void start() override { }
};

class AnnouncementFixture {
public:
    struct Options {
        // The system's addresses, connectivity events and nearby-devices list instead of
        // fixed addresses and plain hooks.
        bool realDiscovery = false;
        QStringList localIps;
        // The nearby-devices list's wall clock, when the test moves time on itself.
        std::function<DiscoveryTime()> nearbyClock {};
    };

    AnnouncementFixture()
        : AnnouncementFixture(Options {})
    {
    }

    explicit AnnouncementFixture(Options options)
        : m_hooks(std::make_shared<NearbySightingScript>())
    {
        m_hooks->isDiscoverable = [] { return true; };
        const QString path = testRoot() + QStringLiteral("/announce-")
            + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json");
        PreferencesStore store = PreferencesStore::open(path);
        runVoidTask(store.writeString(QString::fromLatin1(kPrivateKeyPreference),
            pemBody(QString::fromLatin1(serverIdentity().privateKeyPem))));
        runVoidTask(store.writeString(QString::fromLatin1(kCertificatePreference),
            pemBody(QString::fromLatin1(serverIdentity().certificatePem))));
        runVoidTask(
            store.writeString(QString::fromLatin1(kFingerprintPreference), serverIdentity().fingerprint));
        std::vector<ProviderOverride> overrides { persistenceProvider.overrideWithValue(
                                                      std::make_shared<PersistenceService>(store)),
            deviceRawInfoProvider.overrideWithValue(std::make_shared<DeviceInfo>(
                DeviceInfo { DeviceType::linux, QStringLiteral("Test Model") })) };
        if (!options.realDiscovery) {
            for (const QString& ip : options.localIps) {
                m_addresses->addresses.append({ ip, QStringLiteral("eth0"), 2 });
            }
            overrides.push_back(networkStateProvider.overrideWith([this](ProviderContainer&) {
                auto notifier = std::make_shared<NetworkStateNotifier>(
                    m_addresses, std::make_unique<IdleConnectivityMonitor>());
                runVoidTask(notifier->dispatch(StartNetworkMonitorAction {}));
                return notifier;
            }));
            overrides.push_back(nearbySightingHooksProvider.overrideWithValue(
                std::make_shared<ScriptedNearbySightings>(m_hooks)));
        }
        if (options.nearbyClock) {
            overrides.push_back(
                nearbyDevicesProvider.overrideWith([clock = options.nearbyClock](ProviderContainer& c) {
                    return std::make_shared<NearbyDevicesNotifier>(c, c.share(peerProbeClientProvider),
                        c.share(discoveryChannelsProvider), NearbyDevicesOptions { .clock = clock });
                }));
        }
        m_container = std::make_unique<ProviderContainer>(overrides);
        // As the start-up wires them: the server's device routes see the nearby-devices
        // list, and its start advertises through DNS-SD.
        attachNearbyHostDevices(*m_container);
        attachMdnsServerAdvertising(*m_container);
    }

    ~AnnouncementFixture()
    {
        if (m_container->exists(serverProvider) && m_container->read(serverProvider).state()) {
            runVoidTask(m_container->read(serverProvider).stopServer());
        }
    }

    ProviderContainer& container() { return *m_container; }
    NearbySightingScript& nearby() { return *m_hooks; }
    SettingsNotifier& settings() { return m_container->read(settingsProvider); }
    QString fingerprint() const { return serverIdentity().fingerprint; }

    // The server's state as while it runs, without a listening socket.
    void pretendServerRuns(int port = 41288)
    {
        ServerState state;
        state.alias = QStringLiteral("Host Computer");
        state.port = port;
        m_container->read(serverProvider).setState(state);
    }
    void pretendServerStopped() { m_container->read(serverProvider).setState(std::nullopt); }

    // A real server on the given port (the test hosts and private networks have it free).
    int startServer(const QString& alias, int port = 41288)
    {
        const OptionalServerState state
            = runTask(m_container->read(serverProvider).startServerWith(alias, port));
        return state ? state->port : 0;
    }

    QStringList logLines()
    {
        QStringList lines;
        for (const LogEntry& entry : m_container->read(networkLogProvider).state()) {
            lines.append(entry.log);
        }
        return lines;
    }
    QStringList logLinesStartingWith(const QString& prefix)
    {
        QStringList lines = logLines();
        lines.removeIf([&](const QString& line) { return !line.startsWith(prefix); });
        return lines;
    }
    void clearLog() { m_container->read(networkLogProvider).clearLog(); }

private:
    std::shared_ptr<FixedAddressSource> m_addresses = std::make_shared<FixedAddressSource>();
    std::shared_ptr<NearbySightingScript> m_hooks;
    std::unique_ptr<ProviderContainer> m_container;
};

} // namespace wendaro::testing
