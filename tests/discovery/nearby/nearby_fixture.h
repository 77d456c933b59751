/*
 * Builds a working discovery setup in which the test controls what the outside world answers and
 * when. The constructor writes an identity to a preferences file of its own, overrides the
 * providers that would reach the network, and reads the notifier once so that the fake probes
 * exist. A test then fills the table of answers, holds probes on a gate, moves the clock and calls
 * the notifier or controller; the fakes note each call for it to check. Several lambdas keep a
 * pointer to the fixture or to the fake channels, so neither may be copied or moved once built.
 */
#pragma once

// A container with the real nearby-devices notifier and discovery controller over fake
// probes, fake multicast and DNS-SD channels, a fake network and a clock the test moves.

#include "core/identity/device_info.h"
#include "core/identity/pem_text.h"
#include "core/identity/security_context_store.h"
#include "core/logging/network_log_notifier.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/provider_container.h"
#include "core/settings/settings_notifier.h"
#include "discovery/dnssd/mdns_server_advertising.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/nearby/nearby_host_devices.h"
#include "discovery/network/network_state_notifier.h"
#include "discovery/network_change/discovery_channels.h"
#include "discovery/probes/peer_probe_client.h"
#include "discovery/scans/discovery_controller.h"
#include "discovery/support/manual_gate.h"
#include "hosting/http/test_tls_identity.h"
#include "hosting/server/server_notifier.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <algorithm>
#include <memory>
#include <QHash>
#include <QUuid>

namespace wendaro::testing {

// Writes n in base 16, padded with zeros to 40 characters: 1000 gives 37 zeros and then "3e8".
// Letters come out in lower case, the form in which the notifier keeps fingerprints.
inline QString fingerprintOf(int n)
{
    return QStringLiteral("%1").arg(n, 40, 16, QLatin1Char('0'));
}

// The number decides who the device is and the address where it is. The same n at a new address is
// a device that moved; another n at the same address is a different device.
inline Device peerDevice(const QString& ip, int n, int port = 41288)
{
    Device device;
    device.ip = ip;
    device.port = port;
    device.fingerprint = fingerprintOf(n);
    device.alias = QStringLiteral("Peer %1").arg(n);
    device.deviceType = DeviceType::windows;
    return device;
}

// Answers from a table of devices by address; every probe can be held on a gate.
class FakeProbes : public PeerProbeClient {
public:
    using PeerProbeClient::PeerProbeClient;

    // The strings are taken by value because the coroutine may wait on the gate long after the
    // caller's arguments are gone.
    QCoro::Task<std::optional<Device>> postHello(
        QString ip, int port, std::optional<QString> expected, ProbeCancelToken cancel) override
    {
        // Noted before the first wait, so a test can count the hellos sent while their answers are
        // still held.
        helloCalls.append(ip + QLatin1Char(':') + QString::number(port));
        if (cancel) {
            // Giving up is merely counted. The held probe goes on and answers once the gate opens,
            // which lets tests check that a late answer is ignored.
            cancel->setAbort([this] { ++aborts; });
        }
        std::optional<Device> device = co_await answer(ip, expected);
        co_return device;
    }

    // Answers from the same table as the hello but is noted in a list of its own, so a test can
    // tell which kind of request was made. The bool has no effect here.
    QCoro::Task<std::optional<Device>> probeInfo(
        QString ip, int port, bool, std::optional<QString> expected) override
    {
        infoCalls.append(ip + QLatin1Char(':') + QString::number(port));
        std::optional<Device> device = co_await answer(ip, expected);
        co_return device;
    }

    // Keyed by address alone; the port plays no part in finding an answer. An address that is
    // absent stands for a peer that does not answer.
    QHash<QString, Device> answering;
    QStringList helloCalls;
    QStringList infoCalls;
    int aborts = 0; // requests given up while in flight (this fake answers all the same)
    ManualGate* gate = nullptr; // when set, every probe waits for it
    int running = 0;
    // The highest value running has reached, for checks on how many probes overlap. Neither
    // counter is reset by the fake.
    int mostRunning = 0;

private:
    QCoro::Task<std::optional<Device>> answer(QString ip, std::optional<QString> expected)
    {
        ++running;
        mostRunning = std::max(mostRunning, running);
        // Read when the probe starts: setting the pointer back to null later does not release
        // probes that already wait. The gate is not owned and must outlive them.
        if (gate) {
            co_await gate->wait();
        }
        --running;
        // Looked up after the gate, so a test can still change the table while probes are held.
        const auto found = answering.constFind(ip);
        // A wrong fingerprint gives the same empty result as no answer at all. Letter case does
        // not matter, and without an expected fingerprint any device at the address will do.
        if (found == answering.cend()
            || (expected && found->fingerprint.compare(*expected, Qt::CaseInsensitive) != 0)) {
            co_return std::nullopt;
        }
        co_return *found;
    }
};

// Counts what discovery asked of multicast and DNS-SD.
struct FakeChannels : DiscoveryChannels {
    // Each handler notes its call and finishes at once, except for a listener restart held on its
    // gate. The handlers write to this object's list through a captured pointer, so a copy would
    // log into the original.
    FakeChannels()
    {
        sendAnnouncement = [this](AnnouncementOptions options) -> QCoro::Task<> {
            // Flags are appended in a fixed order: exit and force give "announce exit force", and
            // none gives plain "announce".
            calls.append(QStringLiteral("announce%1%2%3")
                             .arg(options.exit ? QStringLiteral(" exit") : QString(),
                                 options.burst ? QStringLiteral(" burst") : QString(),
                                 options.force ? QStringLiteral(" force") : QString()));
            co_return;
        };
        restartMulticastListener = [this]() -> QCoro::Task<> {
            // Noted before the gate, so the log shows restarts that began, not restarts that
            // ended.
            calls.append(QStringLiteral("restartListener"));
            if (listenerGate) {
                co_await listenerGate->wait();
            }
        };
        stopListening = [this]() -> QCoro::Task<bool> {
            calls.append(QStringLiteral("stopListening"));
            co_return true;
        };
        clearInterfaceCache = [this] { calls.append(QStringLiteral("clearInterfaceCache")); };
        startAdvertising = [this](int port) -> QCoro::Task<> {
            calls.append(QStringLiteral("startAdvertising %1").arg(port));
            co_return;
        };
        stopAdvertising = [this]() -> QCoro::Task<> {
            calls.append(QStringLiteral("stopAdvertising"));
            co_return;
        };
        startBrowsing = [this]() -> QCoro::Task<> {
            calls.append(QStringLiteral("startBrowsing"));
            co_return;
        };
        stopBrowsing = [this]() -> QCoro::Task<> {
            calls.append(QStringLiteral("stopBrowsing"));
            co_return;
        };
    }

    // Compares whole entries: counting "announce" leaves out "announce burst".
    int count(const QString& call) const { return int(calls.count(call)); }

    QStringList calls;
    ManualGate* listenerGate = nullptr;
};

// Reports the given addresses as if all sat on one interface, and no Wi-Fi address. The list is
// read on each query, so a test can change it and have the network looked at again.
struct FixedAddresses : NetworkAddressSource {
    QStringList addresses;
    std::optional<QString> wifiAddress() override { return std::nullopt; }
    QList<InterfaceAddress> interfaceAddresses() override
    {
        QList<InterfaceAddress> list;
        for (const QString& address : addresses) {
            list.append({ address, QStringLiteral("eth0"), 2 });
        }
        return list;
    }
};

// Starting it does nothing, so no change of the real machine's network reaches a test.
struct QuietMonitor : ConnectivityMonitor {
    void start() override { }
};

// Starts the task and lets the test go on while it runs; the outcome tells when it ended.
inline QCoro::Task<bool> finishing(QCoro::Task<> task)
{
    // The task is a parameter and so lives in this coroutine's frame until it has finished, even
    // after the caller has moved on.
    co_await std::move(task);
    // A plain task yields no value, so true stands in as the sign that it ended.
    co_return true;
}

// The outcome is shared with the collecting side, so the caller can poll it at any time while the
// task is held.
inline std::shared_ptr<TaskOutcome<bool>> startInBackground(QCoro::Task<> task)
{
    auto outcome = std::make_shared<TaskOutcome<bool>>();
    collectTask(finishing(std::move(task)), outcome);
    return outcome;
}

// Tests name just the fields they change, as in { .maxDevices = 3 }. Such initializers must follow
// the order of declaration, so reordering the fields can break callers.
struct NearbyConfig {
    bool desktop = true;
    QStringList localIps { QStringLiteral("192.168.1.10") };
    std::chrono::milliseconds heartbeatPeriod { 15'000 };
    std::chrono::milliseconds followUpDelay { 2'000 };
    bool realProbes = false; // the PeerProbeClient over the pinned clients instead of FakeProbes
    bool realNetwork = false; // this host's own addresses and change events instead of localIps
    std::optional<StoredSecurityContext> identity {}; // instead of the test server identity
    qsizetype maxDevices = kMaxNearbyDevices;
};

class NearbyFixture {
public:
    explicit NearbyFixture(NearbyConfig config = {})
    {
        const bool desktop = config.desktop;
        addresses->addresses = config.localIps;
        // A random name gives each fixture its own file, so tests running one after another or
        // side by side do not read each other's settings.
        const QString path = testRoot() + QStringLiteral("/nearby-")
            + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json");
        PreferencesStore store = PreferencesStore::open(path);
        // value_or() needs its fallback built beforehand, so the test server identity is made even
        // when the config brings its own.
        const StoredSecurityContext identity = config.identity.value_or(StoredSecurityContext {
            pemBody(QString::fromLatin1(serverIdentity().privateKeyPem)),
            pemBody(QString::fromLatin1(serverIdentity().certificatePem)), serverIdentity().fingerprint });
        // Written before the persistence service and the container exist, so whatever reads the
        // identity first already finds it.
        runVoidTask(store.writeString(QString::fromLatin1(kPrivateKeyPreference), identity.privateKey));
        runVoidTask(store.writeString(QString::fromLatin1(kCertificatePreference), identity.certificate));
        runVoidTask(store.writeString(QString::fromLatin1(kFingerprintPreference), identity.certificateHash));
        m_persistence = std::make_shared<PersistenceService>(store);
        NearbyDevicesOptions options;
        // Reads the member on each call, so advance() takes effect without the notifier being
        // told.
        options.clock = [this] { return clock; };
        options.desktop = desktop;
        options.heartbeatPeriod = config.heartbeatPeriod;
        options.followUpDelay = config.followUpDelay;
        options.maxDevices = config.maxDevices;
        DiscoveryController::Options controllerOptions;
        controllerOptions.settleDelay = std::chrono::milliseconds(0);
        controllerOptions.desktop = desktop;
        m_container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
            persistenceProvider.overrideWithValue(m_persistence),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Test Model") })),
            peerProbeClientProvider.overrideWith(
                [this, config](ProviderContainer& c) -> std::shared_ptr<PeerProbeClient> {
                    // With real probes the fake is not made and the probes pointer stays null, so
                    // such tests must not touch it.
                    if (config.realProbes) {
                        return std::make_shared<PeerProbeClient>(c);
                    }
                    auto fake = std::make_shared<FakeProbes>(c);
                    // Borrowed: the container holds the owning pointer, and this one is good for
                    // as long as the container keeps the client.
                    probes = fake.get();
                    return fake;
                }),
            discoveryChannelsProvider.overrideWithValue(channels),
            nearbyDevicesProvider.overrideWith([options](ProviderContainer& c) {
                // Sharing the client and the channels here is what creates the probe client, so
                // reading the notifier is enough to set the probes pointer.
                return std::make_shared<NearbyDevicesNotifier>(
                    c, c.share(peerProbeClientProvider), c.share(discoveryChannelsProvider), options);
            }),
            discoveryControllerProvider.overrideWith([controllerOptions](ProviderContainer& c) {
                return std::make_shared<DiscoveryController>(c, controllerOptions);
            }),
            networkStateProvider.overrideWith([this, config](ProviderContainer&) {
                auto notifier = config.realNetwork
                    ? std::make_shared<NetworkStateNotifier>(std::make_shared<SystemNetworkAddressSource>(),
                        std::make_unique<SystemConnectivityMonitor>())
                    : std::make_shared<NetworkStateNotifier>(addresses, std::make_unique<QuietMonitor>());
                // The monitor is started before the notifier is handed out, so readers do not have
                // to do it themselves.
                runVoidTask(notifier->dispatch(StartNetworkMonitorAction {}));
                return notifier;
            }),
        });
        // As the start-up wires them, for the instances whose server runs.
        attachNearbyHostDevices(*m_container);
        attachMdnsServerAdvertising(*m_container);
        // Tests set the gate and the answers right after construction, when the pointer would
        // otherwise still be null.
        nearby(); // makes the fake probes too
    }

    ProviderContainer& container() { return *m_container; }
    NearbyDevicesNotifier& nearby() { return m_container->read(nearbyDevicesProvider); }
    DiscoveryController& controller() { return m_container->read(discoveryControllerProvider); }
    SettingsNotifier& settings() { return m_container->read(settingsProvider); }
    FavoriteDevicesNotifier& favorites() { return m_container->read(favoriteDevicesProvider); }

    // A running server as far as discovery can tell, without a socket.
    void serverRuns(bool runs = true, int port = 41288)
    {
        ServerNotifier& server = m_container->read(serverProvider);
        if (!runs) {
            // An empty state stands for a stopped server; the port argument is not used then.
            server.setState(std::nullopt);
            return;
        }
        ServerState state;
        state.alias = QStringLiteral("This Computer");
        state.port = port;
        server.setState(state);
    }

    // Lists the device as if it had just answered.
    void list(const Device& device) { nearby().recordDevice(device); }

    // Addresses in the notifier's own order, so comparing with a list checks the order as well as
    // the contents.
    QStringList listedIps()
    {
        QStringList ips;
        for (const Device& device : nearby().orderedDevices()) {
            ips.append(device.ip);
        }
        return ips;
    }

    // Matches part of an entry and searches the whole log so far. A line from an earlier step also
    // counts, so look for text that only the step under test would write.
    bool logContains(const QString& text)
    {
        const QList<LogEntry> entries = m_container->read(networkLogProvider).state();
        return std::any_of(
            entries.cbegin(), entries.cend(), [&](const LogEntry& e) { return e.log.contains(text); });
    }

    // The clock counts microseconds: 5 s arrives as 5000 ms and adds 5,000,000. Moving it starts
    // nothing by itself; old records are noticed at the next call that looks at their age.
    void advance(std::chrono::milliseconds by) { clock += DiscoveryTime(by.count()) * 1000; }

    DiscoveryTime clock = 1'700'000'000LL * kSecondUs;
    std::shared_ptr<FixedAddresses> addresses = std::make_shared<FixedAddresses>();
    std::shared_ptr<FakeChannels> channels = std::make_shared<FakeChannels>();
    // Null when the config asks for real probes.
    FakeProbes* probes = nullptr;

private:
    std::shared_ptr<PersistenceService> m_persistence;
    // Declared last and therefore destroyed first, while the clock, addresses and channels that
    // its objects use are still there.
    std::unique_ptr<ProviderContainer> m_container;
};

} // namespace wendaro::testing
