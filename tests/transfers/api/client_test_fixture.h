/*
 * Supplies what the tests of the files client share: certificate identities, a preferences file
 * that already holds one, and a fixture joining a provider container to a fake host. The device
 * and the favorite built here take the running host's port and certificate hash, so a request made
 * with them reaches that host and passes the certificate check. Identities are made once per
 * process and shared, while each fixture has its own host, container and file.
 */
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
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "transfers/clients/fake_peer_server.h"
#include "transfers/history/recent_files_notifier.h"

#include <memory>
#include <QUuid>

namespace wendaro::testing {

// The static is built on first use and then reused, so the key pair is generated once per test
// binary however many fixtures there are.
inline const StoredSecurityContext& clientSideIdentity()
{
    static const StoredSecurityContext identity = generateSecurityContext();
    return identity;
}

// The host has to present the very certificate whose hash device() and favorite() announce. A new
// identity on each call would make the pinned connections fail.
inline const StoredSecurityContext& hostSideIdentity()
{
    static const StoredSecurityContext identity = generateSecurityContext();
    return identity;
}

// Neither device() nor favorite() names this certificate, so a server presenting it must be
// refused.
inline const StoredSecurityContext& strangerIdentity()
{
    static const StoredSecurityContext identity = generateSecurityContext();
    return identity;
}

// A preferences file holding the identity, for a container of its own.
inline std::shared_ptr<PersistenceService> persistenceWithIdentity(const StoredSecurityContext& identity)
{
    // The UUID keeps the files of several fixtures apart, as they all lie in the one test folder.
    const QString path = testRoot() + QStringLiteral("/client-") + QUuid::createUuid().toString(QUuid::Id128)
        + QStringLiteral(".json");
    PreferencesStore store = PreferencesStore::open(path);
    // Each write runs to its end before the service is built over the store, so the key,
    // certificate and hash are all there when a container reads them.
    runVoidTask(store.writeString(QString::fromLatin1(kPrivateKeyPreference), identity.privateKey));
    runVoidTask(store.writeString(QString::fromLatin1(kCertificatePreference), identity.certificate));
    runVoidTask(store.writeString(QString::fromLatin1(kFingerprintPreference), identity.certificateHash));
    return std::make_shared<PersistenceService>(store);
}

class ClientFixture {
public:
    // `overrides` adds to the identity and the device information, e.g. the hooks of the
    // areas above.
    explicit ClientFixture(std::vector<ProviderOverride> overrides = {})
        : host(hostSideIdentity())
    {
        overrides.push_back(
            persistenceProvider.overrideWithValue(persistenceWithIdentity(clientSideIdentity())));
        overrides.push_back(deviceRawInfoProvider.overrideWithValue(
            std::make_shared<DeviceInfo>(DeviceInfo { DeviceType::linux, QStringLiteral("Client Model") })));
        // The container takes the list as it stands here, so both overrides have to be added
        // before this line.
        m_container = std::make_unique<ProviderContainer>(std::move(overrides));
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
        // The plus shows whether a query is percent-encoded: it has to travel as pair%2Bid,
        // because a bare plus may be read as a space.
        favorite.pairId = QStringLiteral("pair+id");
        // Unlike the alias, so a test of the log can tell which of the two names was written.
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

    // Declared before the container and so destroyed after it: clients living in the container are
    // gone before the server they talk to.
    FakePeerServer host;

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
    // The code and message go in unescaped, so they must hold no quotes or backslashes, and the
    // details must already be JSON.
    return "{\"code\":\"" + code.toUtf8() + "\",\"message\":\"" + message.toUtf8()
        + "\",\"details\":" + details + "}";
}

} // namespace wendaro::testing
