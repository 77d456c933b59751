#include "core/lifecycle/logind_sleep_watcher.h"
#include "support/private_bus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>

namespace wendaro {
namespace {

using testing::PrivateBus;
using testing::spinUntil;

// Stands in for logind's manager: each Inhibit answers the write end of a fresh pipe, whose
// read end sees the hang-up once every copy of the lock is closed.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Only the read ends are owned here; the write ends belong to whoever holds a copy of the
    // lock.
    ~FakeLogind() override
    {
        for (const int fd : readEnds) {
            ::close(fd);
        }
    }

    // The arguments of each Inhibit call, in the order what, who, why, mode. An entry has the same
    // index as its pipe in readEnds as long as every pipe could be made.
    QList<QStringList> requests;
    QList<int> readEnds;

    // Asks without waiting, as the timeout is 0. Nothing is ever written to the pipe, so the
    // hang-up is the one thing looked for. The request must already have been answered, or there
    // is no read end at that index.
    bool isReleased(int request) const
    {
        pollfd watched { readEnds[request], POLLIN, 0 };
        return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP);
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(
        const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        requests.append({ what, who, why, mode });
        int ends[2];
        // O_CLOEXEC keeps a program started meanwhile from inheriting the write end, which would
        // hold the lock open and suppress the hang-up.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return {};
        }
        readEnds.append(ends[0]);
        QDBusUnixFileDescriptor lock(ends[1]); // holds a copy of its own
        ::close(ends[1]);
        return lock;
    }
};

// True announces the sleep and false the wake. A failed assertion in here leaves only this
// function, not the test that called it.
void sendPrepareForSleep(QDBusConnection& logind, bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << start;
    ASSERT_TRUE(logind.send(signal));
}

TEST(LogindSleepWatcher, ReportsPrepareForSleepAsSleepAndWokeUp)
{
    PrivateBus bus;
    if (!bus.isRunning()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    // Only the name is taken and no manager object is exported, so no lock can be had in this
    // test; the events must be reported all the same.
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

TEST(LogindSleepWatcher, HoldsADelayLockUntilTheSleepIsAllowedAndTakesItAgainAfterTheWake)
{
    PrivateBus bus;
    if (!bus.isRunning()) {
        GTEST_SKIP() << "dbus-daemon is not available";
    }
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    FakeLogind manager;
    // The object is exported before the name is taken, and both before the watcher exists, so that
    // its first Inhibit finds someone to answer.
    ASSERT_TRUE(logind.registerObject(
        QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    DesktopSleepService service;
    QStringList events;
    bool releasedBeforeAllowed = false;
    registerSleepHandler(service, [&](const QString& name) {
        events.append(name);
        // The lock is looked at inside the handler because only there is it certain that the sleep
        // was reported but not yet allowed.
        if (name == QLatin1String(kSleepEvent)) {
            releasedBeforeAllowed = manager.isReleased(0);
        }
    });
    LogindSleepWatcher watcher(service, bus.connect(QStringLiteral("watcher")));

    // The lock arrives in the reply to a D-Bus call, so it is not held yet when the constructor
    // returns.
    ASSERT_TRUE(spinUntil([&] { return watcher.holdsSleepDelay(); }));
    ASSERT_EQ(manager.requests.size(), 1);
    EXPECT_EQ(manager.requests[0][0], QStringLiteral("sleep"));
    EXPECT_EQ(manager.requests[0][3], QStringLiteral("delay"));
    EXPECT_FALSE(manager.isReleased(0));

    sendPrepareForSleep(logind, true);
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1; }));
    EXPECT_FALSE(releasedBeforeAllowed);
    // Reporting the sleep must not drop the lock: it is what keeps the system awake until
    // allowSleep() is called.
    EXPECT_TRUE(watcher.holdsSleepDelay());
    service.allowSleep();
    EXPECT_FALSE(watcher.holdsSleepDelay());
    // The watcher lets go at once, but the hang-up needs every copy of the descriptor closed,
    // those in D-Bus messages included, so it is waited for.
    EXPECT_TRUE(spinUntil([&] { return manager.isReleased(0); }));

    sendPrepareForSleep(logind, false);
    ASSERT_TRUE(spinUntil([&] { return watcher.holdsSleepDelay(); }));
    // The wake leads to a second Inhibit with a pipe of its own, hence index 1 below; the first
    // lock stays released.
    EXPECT_EQ(manager.requests.size(), 2);
    EXPECT_FALSE(manager.isReleased(1));
    EXPECT_EQ(events, (QStringList { QStringLiteral("sleep"), QStringLiteral("woke_up") }));
}

TEST(LogindSleepWatcher, WithoutABusNothingIsReported)
{
    DesktopSleepService service;
    LogindSleepWatcher watcher(service,
        QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus")));
    EXPECT_FALSE(watcher.isConnected());
    EXPECT_FALSE(watcher.holdsSleepDelay());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

} // namespace
} // namespace wendaro

#include "logind_sleep_watcher_test.moc"
