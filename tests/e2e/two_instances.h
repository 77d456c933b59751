#pragma once

// Whole instances on loopback for end-to-end tests: each with its own identity, preferences
// and server, and hooks through which the test plays the user (the host approves pairing).

#include "core/paired/favorite_devices_notifier.h"
#include "core/platform/platform_channel.h"
#include "discovery/pairing/client_paired_connection.h"
#include "discovery/pairing/client_pairing_prompts.h"
#include "discovery/pairing/client_pairing_script.h"
#include "discovery/pairing/client_pairing_service.h"
#include "hosting/routes/host_pairing_handlers.h"
#include "hosting/server/server_notifier.h"
#include "hosting/support/host_discovery_script.h"
#include "transfers/api/client_test_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace wendaro::testing {

class Instance;

// The user of an instance: always there, counting the re-pairing offers without sending them
// and keeping the error notices.
class CountingPrompts final : public ClientPairingPrompts {
public:
    explicit CountingPrompts(Instance& instance)
        : m_instance(instance)
    {
    }
    bool isNavigatorMounted() const override { return true; }
    QCoro::Task<bool> confirmPairRequest(Device device) override;
    void showSuccess(const QString&) override { }
    void showError(const QString& text) override;

private:
    Instance& m_instance;
};

// One running instance: its container, its server on the given port and the hooks the
// test plays the user through.
class Instance {
public:
    // `extra` overrides more providers of the instance (a test's own files API factory).
    Instance(const StoredSecurityContext& identity, const QString& name, int port,
        std::vector<ProviderOverride> extra = {})
        : identity(identity)
        , pairingHooks(std::make_shared<ClientPairingScript>())
        , discoveryHooks(std::make_shared<HostDiscoveryScript>())
    {
        // The host user approves: the page stores the requester, then answers.
        discoveryHooks->canShowPairRequestPage = [] { return true; };
        discoveryHooks->showPairRequestPage = [this](FavoriteDevice candidate) -> QCoro::Task<void> {
            const FavoriteDeviceAction save = SaveFavoriteDeviceAction { candidate };
            co_await container->read(favoriteDevicesProvider).dispatch(save);
            answerPairRequest(*container, true);
        };
        std::vector<ProviderOverride> overrides { persistenceProvider.overrideWithValue(
                                                      persistenceWithIdentity(identity)),
            deviceRawInfoProvider.overrideWithValue(
                std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, name })),
            clientPairingHooksProvider.overrideWithValue(
                std::make_shared<ScriptedClientPairing>(pairingHooks)) };
        overrides.insert(overrides.end(), extra.begin(), extra.end());
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        attachHostDiscoveryScript(*container, discoveryHooks);
        container->read(clientPairingPromptsProvider).attach(std::make_shared<CountingPrompts>(*this));
        const OptionalServerState state
            = runTask(container->read(serverProvider).startServerWith(name, port));
        this->port = state ? state->port : 0;
    }
    ~Instance() { runVoidTask(container->read(serverProvider).stopServer()); }

    Device asPeer() const
    {
        return Device { QStringLiteral("127.0.0.1"), port, identity.certificateHash,
            container->read(serverProvider).state()->alias, std::nullopt, DeviceType::linux };
    }
    QList<FavoriteDevice> favorites() const { return container->read(favoriteDevicesProvider).state(); }
    QList<RecentFileEntry> history() const { return container->read(recentFilesProvider).state(); }

    const StoredSecurityContext& identity;
    std::shared_ptr<ClientPairingScript> pairingHooks;
    std::shared_ptr<HostDiscoveryScript> discoveryHooks;
    std::unique_ptr<ProviderContainer> container;
    int port = 0;
    QStringList confirmations;
    QStringList errors;
};

inline QCoro::Task<bool> CountingPrompts::confirmPairRequest(Device device)
{
    m_instance.confirmations.append(device.alias);
    co_return false; // the re-pairing offer is only counted
}

inline void CountingPrompts::showError(const QString& text)
{
    m_instance.errors.append(text);
}

// The client pairs with the host (the host user approves, the client asks nothing) and opens
// a browse session on its shared folders; none when either step failed.
inline std::optional<BrowseSession> pairAndConnect(Instance& client, Instance& host)
{
    const std::optional<FavoriteDevice> paired
        = runTask(client.container->read(pairingServiceProvider).sendPairRequest(host.asPeer(), false),
            std::chrono::seconds(30));
    if (!paired)
        return std::nullopt;
    return runTask(connectPairedDevice(*client.container, host.asPeer()));
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace wendaro::testing
