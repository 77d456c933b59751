#include "core/lifecycle/logind_sleep_watcher.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>
#include <QDBusMessage>

namespace wendaro {
namespace {

using testing::PrivateBus;
using testing::spinUntil;

TEST(LogindSleepWatcher, ReportsPrepareForSleepAsSleepAndWokeUp)
{
    PrivateBus bus;
    if (!bus.isRunning()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    DesktopSleepService service;
    QStringList events;
    registerSleepHandler(service, [&events](const QString& name) { events.append(name); });
    LogindSleepWatcher watcher(service, bus.connect(QStringLiteral("watcher")));
    ASSERT_TRUE(watcher.isConnected());

    for (const bool start : { true, false }) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << start;
        ASSERT_TRUE(logind.send(signal));
    }
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QStringList { QStringLiteral("sleep"), QStringLiteral("woke_up") }));
}

TEST(LogindSleepWatcher, WithoutABusNothingIsReported)
{
    DesktopSleepService service;
    LogindSleepWatcher watcher(service,
        QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus")));
    EXPECT_FALSE(watcher.isConnected());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

} // namespace
} // namespace wendaro
