#pragma once

// A client-side container over its own preferences file and identity, with a fake HTTPS
// host on loopback that presents the peer identity, and the device and pairing that reach
// it.

#include "core/identity/device_info.h"
#include "core/identity/security_context_generator.h"
#include "core/identity/security_context_store.h"
#include "core/logging/network_log_notifier.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/provider_container.h"
#include "discovery/pairing/client_pairing_hooks.h"
#include "hosting/routes/host_discovery_hooks.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "transfers/clients/fake_peer_server.h"
#include "transfers/history/recent_files_notifier.h"

#include <memory>
#include <QUuid>

namespace wendaro::testing {

inline const StoredSecurityContext& clientSideIdentity()
{
    static const StoredSecurityContext identity = generateSecurityContext();
    return identity;
}

inline const StoredSecurityContext& hostSideIdentity()
{
    static const StoredSecurityContext identity = generateSecurityContext();
    return identity;
}

inline const StoredSecurityContext& strangerIdentity()
{
    static const StoredSecurityContext identity = generateSecurityContext();
    return identity;
}

// A preferences file holding the identity, for a container of its own.
inline std::shared_ptr<PersistenceService> persistenceWithIdentity(const StoredSecurityContext& identity)
{
    const QString path = testRoot() + QStringLiteral("/client-") + QUuid::createUuid().toString(QUuid::Id128)
        + QStringLiteral(".json");
    PreferencesStore store = PreferencesStore::open(path);
    runVoidTask(store.writeString(QString::fromLatin1(kPrivateKeyPreference), identity.privateKey));
    runVoidTask(store.writeString(QString::fromLatin1(kCertificatePreference), identity.certificate));
    runVoidTask(store.writeString(QString::fromLatin1(kFingerprintPreference), identity.certificateHash));
    return std::make_shared<PersistenceService>(store);
}

class ClientFixture {
public:
    ClientFixture()
        : host(hostSideIdentity())
        , pairingHooks(std::make_shared<ClientPairingHooks>())
        , discoveryHooks(std::make_shared<HostDiscoveryHooks>())
    {
        pairingHooks->isNavigatorMounted = [this] { return mounted; };
        pairingHooks->showSuccess
            = [this](const QString& text) { notices.append(QStringLiteral("ok: ") + text); };
        pairingHooks->showError
            = [this](const QString& text) { notices.append(QStringLiteral("error: ") + text); };
        pairingHooks->confirmPairRequest = [this](Device device) -> QCoro::Task<bool> {
            confirmations.append(device.alias);
            co_return confirmAnswer;
        };
        m_container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
            persistenceProvider.overrideWithValue(persistenceWithIdentity(clientSideIdentity())),
            deviceRawInfoProvider.overrideWithValue(std::make_shared<DeviceInfo>(
                DeviceInfo { DeviceType::linux, QStringLiteral("Client Model") })),
            clientPairingHooksProvider.overrideWithValue(pairingHooks),
            hostDiscoveryHooksProvider.overrideWithValue(discoveryHooks) });
    }

    ProviderContainer& container() { return *m_container; }

    Device device() const
    {
        Device device;
        device.ip = QStringLiteral("127.0.0.1");
        device.port = host.port();
        device.fingerprint = hostSideIdentity().certificateHash;
        device.alias = QStringLiteral("Host");
        device.deviceType = DeviceType::linux;
        return device;
    }

    FavoriteDevice favorite() const
    {
        FavoriteDevice favorite;
        favorite.id = QStringLiteral("local-id");
        favorite.fingerprint = hostSideIdentity().certificateHash;
        favorite.ip = QStringLiteral("127.0.0.1");
        favorite.port = host.port();
        favorite.alias = QStringLiteral("Host");
        favorite.deviceType = DeviceType::linux;
        favorite.pairId = QStringLiteral("pair+id");
        favorite.editedAlias = QStringLiteral("Office");
        return favorite;
    }

    const QList<RecentFileEntry>& history() { return container().read(recentFilesProvider).state(); }

    bool logContains(const QString& text)
    {
        for (const LogEntry& entry : container().read(networkLogProvider).state())
            if (entry.log.contains(text))
                return true;
        return false;
    }

    FakePeerServer host;
    std::shared_ptr<ClientPairingHooks> pairingHooks;
    std::shared_ptr<HostDiscoveryHooks> discoveryHooks;
    bool mounted = true;
    bool confirmAnswer = true;
    QStringList notices;
    QStringList confirmations;

private:
    std::unique_ptr<ProviderContainer> m_container;
};

inline FakePeerServer::Answer answerWith(
    int status, QByteArray body, QByteArray contentType = QByteArrayLiteral("application/json"))
{
    FakePeerServer::Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

// The JSON of an error answer of the files API.
inline QByteArray apiError(const QString& code, const QString& message, const QByteArray& details = "{}")
{
    return "{\"code\":\"" + code.toUtf8() + "\",\"message\":\"" + message.toUtf8()
        + "\",\"details\":" + details + "}";
}

} // namespace wendaro::testing
