// A host with two paired devices that are renamed and say hello at the same moment, round
// after round, as two of a person's devices coming back to the network would: the host keeps
// both new names, in memory and in its preferences file.

#include "core/paired/favorite_devices_storage.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "discovery/probes/peer_probe_client.h"
#include "e2e/two_instances.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The alias the host holds for the device with that fingerprint, or "<none>".
QString aliasOf(const QList<FavoriteDevice>& devices, const QString& fingerprint)
{
    for (const FavoriteDevice& device : devices) {
        if (device.fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0)
            return device.alias;
    }
    return QStringLiteral("<none>");
}

// The device's user gives it a new name: its server restarts with it.
bool rename(Instance& device, const QString& name)
{
    const OptionalServerState restarted
        = runTask(device.container->read(serverProvider).restartServerWith(name, device.port));
    return restarted && restarted->alias == name;
}

QCoro::Task<std::optional<Device>> sayHello(Instance& device, const Instance& host)
{
    return device.container->read(peerProbeClientProvider)
        .postHello(QStringLiteral("127.0.0.1"), host.port, host.identity.certificateHash);
}

TEST(SimultaneousHello, TwoPairedDevicesSayingHelloAtOnceBothKeepTheirNewName)
{
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    Instance host(hostSideIdentity(), QStringLiteral("Desktop"), 41391);
    Instance phone(clientSideIdentity(), QStringLiteral("a-0"), 41392);
    Instance tablet(strangerIdentity(), QStringLiteral("b-0"), 41393);
    ASSERT_NE(host.port, 0);
    for (Instance* device : { &phone, &tablet }) {
        ASSERT_TRUE(
            runTask(device->container->read(pairingServiceProvider).sendPairRequest(host.asPeer(), false),
                std::chrono::seconds(30)));
    }
    ASSERT_EQ(host.favorites().size(), 2);
    const QString file = host.container->read(persistenceProvider).store().filePath();

    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QString a = QStringLiteral("a-%1").arg(round);
        const QString b = QStringLiteral("b-%1").arg(round);
        ASSERT_TRUE(rename(phone, a));
        ASSERT_TRUE(rename(tablet, b));
        // Both are sent before either is awaited: the two hellos reach the host together.
        QCoro::Task<std::optional<Device>> first = sayHello(phone, host);
        QCoro::Task<std::optional<Device>> second = sayHello(tablet, host);
        ASSERT_TRUE(runTask(std::move(first), std::chrono::seconds(30)));
        ASSERT_TRUE(runTask(std::move(second), std::chrono::seconds(30)));

        const QList<FavoriteDevice> inMemory = host.favorites();
        EXPECT_EQ(aliasOf(inMemory, phone.identity.certificateHash), a);
        EXPECT_EQ(aliasOf(inMemory, tablet.identity.certificateHash), b);
        // The host answers a hello once its list is stored.
        const QList<FavoriteDevice> onDisk
            = readFavoriteDevices(PersistenceService(PreferencesStore::open(file)));
        EXPECT_EQ(aliasOf(onDisk, phone.identity.certificateHash), a);
        EXPECT_EQ(aliasOf(onDisk, tablet.identity.certificateHash), b);
    }
}

} // namespace
} // namespace wendaro
