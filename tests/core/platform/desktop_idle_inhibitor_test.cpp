/*
 * Drives the inhibitor from desktopIdleInhibitor() against a fake bus that records calls and lets
 * each test choose when and how they are answered. The expected path is the screen saver on the
 * session bus first, then the login manager on the system bus if that fails or there is no session
 * bus. A screen saver's hold is a numeric cookie that has to be sent back; the login manager's is
 * a file descriptor that has to be closed, which a pipe makes visible. Late answers are tested
 * too, since a release can overtake the reply.
 */
#include "core/platform/desktop_idle_inhibitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <QDBusUnixFileDescriptor>
#include <QPointer>
#include <unistd.h>

namespace wendaro {
namespace {

using Bus = IdleInhibitorBus::Bus;

// Keeps every call until the test answers it, as the buses would later on.
class FakeInhibitorBus : public IdleInhibitorBus {
public:
    struct Call {
        Bus bus;
        QDBusMessage message;
        QPointer<QObject> context;
        std::function<void(const QDBusMessage&)> answered;

        QString method() const { return message.interface() + QLatin1Char('.') + message.member(); }
        void answer(const QDBusMessage& reply) const
        {
            // The QPointer turns null when the context object is destroyed, so a late answer is
            // then dropped instead of running a callback whose owner is gone.
            if (context) {
                answered(reply);
            }
        }
        void answerWith(const QVariant& value) const { answer(message.createReply(value)); }
        void fail(QDBusError::ErrorType type) const
        {
            answer(message.createErrorReply(type, QStringLiteral("not here")));
        }
    };

    // Read anew at every isConnected(), so a test can make a bus come or go between two calls to
    // inhibit().
    bool sessionConnected = true;
    bool systemConnected = true;
    // Answered calls stay in the list, so an index counts from the start of the test, not from the
    // latest inhibit().
    QList<Call> calls;
    QList<Call> sent;

    bool isConnected(Bus bus) override { return bus == Bus::session ? sessionConnected : systemConnected; }
    void call(Bus bus, const QDBusMessage& message, QObject* context,
        std::function<void(const QDBusMessage&)> answered) override
    {
        calls.append(Call { bus, message, context, std::move(answered) });
    }
    // Nothing waits for a reply here: with a null context, answer() on such an entry does nothing.
    void send(Bus bus, const QDBusMessage& message) override { sent.append(Call { bus, message, {}, {} }); }
};

// A pipe whose read end sees the end of the stream once every copy of the write end, the one
// handed to the inhibitor included, is closed: the login manager's view of the lock.
struct LockPipe {
    int readEnd = -1;
    int writeEnd = -1;

    LockPipe()
    {
        int fds[2];
        // Without O_NONBLOCK the read in isHeld() would block for as long as a writer is open.
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
            readEnd = fds[0];
            writeEnd = fds[1];
        }
    }
    ~LockPipe()
    {
        ::close(readEnd);
        closeWriteEnd();
    }
    void closeWriteEnd()
    {
        if (writeEnd >= 0) {
            ::close(writeEnd);
            // Forgetting the number keeps the destructor from closing it a second time, when it
            // may already belong to another file.
            writeEnd = -1;
        }
    }
    bool isHeld() const
    {
        char byte;
        return ::read(readEnd, &byte, 1) < 0; // EAGAIN while a writer is open, 0 at the end
    }
    // QDBusUnixFileDescriptor duplicates the descriptor, so the test still owns writeEnd and must
    // close it before isHeld() can tell whether the inhibitor kept its copy.
    QVariant descriptor() const { return QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd)); }
};

TEST(DesktopIdleInhibitor, UsesTheScreenSaverOfTheSessionWhenThereIsOne)
{
    auto bus = std::make_shared<FakeInhibitorBus>();
    std::unique_ptr<IdleInhibitor> inhibitor = desktopIdleInhibitor(bus);
    inhibitor->inhibit();
    ASSERT_EQ(bus->calls.size(), 1);
    EXPECT_EQ(bus->calls[0].bus, Bus::session);
    EXPECT_EQ(bus->calls[0].method(), QStringLiteral("org.freedesktop.ScreenSaver.Inhibit"));
    EXPECT_EQ(bus->calls[0].message.arguments(),
        (QVariantList { QStringLiteral("Wendaro"), QStringLiteral("Transferring files") }));
    bus->calls[0].answerWith(uint(42));
    inhibitor->inhibit();
    EXPECT_EQ(bus->calls.size(), 1) << "held already";
    inhibitor->release();
    ASSERT_EQ(bus->sent.size(), 1);
    EXPECT_EQ(bus->sent[0].method(), QStringLiteral("org.freedesktop.ScreenSaver.UnInhibit"));
    EXPECT_EQ(bus->sent[0].message.arguments(), QVariantList { uint(42) });
}

TEST(DesktopIdleInhibitor, WithoutAScreenSaverTheLoginManagerHoldsIdleAndSleepUntilReleased)
{
    struct Case {
        const char* name;
        bool sessionConnected;
        // Empty when no screen saver call is expected, so that the login manager's is the first
        // one recorded.
        std::optional<QDBusError::ErrorType> screenSaverAnswer;
    };
    const Case cases[] = {
        { "no screen saver on the session's bus", true, QDBusError::ServiceUnknown },
        { "a session bus without the screen saver's object", true, QDBusError::UnknownObject },
        { "no session bus", false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_shared<FakeInhibitorBus>();
        bus->sessionConnected = c.sessionConnected;
        std::unique_ptr<IdleInhibitor> inhibitor = desktopIdleInhibitor(bus);
        inhibitor->inhibit();
        if (c.screenSaverAnswer) {
            ASSERT_EQ(bus->calls.size(), 1);
            bus->calls[0].fail(*c.screenSaverAnswer);
        }
        // Two calls when the screen saver was asked and failed, one when the session bus was
        // skipped.
        ASSERT_EQ(bus->calls.size(), c.screenSaverAnswer ? 2 : 1);
        // Refers into the list, so it is used only before the next inhibit(), which could append
        // and move the entries.
        const FakeInhibitorBus::Call& login = bus->calls.last();
        EXPECT_EQ(login.bus, Bus::system);
        EXPECT_EQ(login.message.service(), QStringLiteral("org.freedesktop.login1"));
        EXPECT_EQ(login.method(), QStringLiteral("org.freedesktop.login1.Manager.Inhibit"));
        EXPECT_EQ(login.message.arguments(),
            (QVariantList { QStringLiteral("idle:sleep"), QStringLiteral("Wendaro"),
                QStringLiteral("Transferring files"), QStringLiteral("block") }));
        LockPipe lock;
        login.answerWith(lock.descriptor());
        lock.closeWriteEnd();
        EXPECT_TRUE(lock.isHeld());
        inhibitor->inhibit();
        EXPECT_EQ(bus->calls.size(), c.screenSaverAnswer ? 2 : 1) << "held already";
        inhibitor->release();
        EXPECT_FALSE(lock.isHeld());
        // Closing the descriptor is the whole release; no message goes to the login manager.
        EXPECT_TRUE(bus->sent.isEmpty());
    }
}

TEST(DesktopIdleInhibitor, AnAnswerThatComesAfterTheReleaseIsLetGoAtOnce)
{
    auto bus = std::make_shared<FakeInhibitorBus>();
    bus->sessionConnected = false;
    std::unique_ptr<IdleInhibitor> inhibitor = desktopIdleInhibitor(bus);
    inhibitor->inhibit();
    inhibitor->release();
    LockPipe lock;
    bus->calls[0].answerWith(lock.descriptor());
    lock.closeWriteEnd();
    EXPECT_FALSE(lock.isHeld());

    // The same for the screen saver's cookie, and a screen saver failing while released
    // does not go on to the login manager.
    bus->sessionConnected = true;
    inhibitor->inhibit();
    inhibitor->release();
    // Index 1, because the login manager's call from the first half is still entry 0.
    bus->calls[1].answerWith(uint(7));
    ASSERT_EQ(bus->sent.size(), 1);
    EXPECT_EQ(bus->sent[0].message.arguments(), QVariantList { uint(7) });
    inhibitor->inhibit();
    inhibitor->release();
    bus->calls[2].fail(QDBusError::ServiceUnknown);
    // One login manager call and two screen saver calls; falling back after the release would have
    // made a fourth.
    EXPECT_EQ(bus->calls.size(), 3);
}

TEST(DesktopIdleInhibitor, WithoutAnyBusOrAnswerNothingIsHeldAndNothingBreaks)
{
    auto bus = std::make_shared<FakeInhibitorBus>();
    bus->sessionConnected = false;
    bus->systemConnected = false;
    std::unique_ptr<IdleInhibitor> inhibitor = desktopIdleInhibitor(bus);
    inhibitor->inhibit();
    EXPECT_TRUE(bus->calls.isEmpty());
    inhibitor->release();

    // The login manager refusing, and an answer arriving after the inhibitor is gone.
    bus->systemConnected = true;
    inhibitor->inhibit();
    bus->calls[0].fail(QDBusError::AccessDenied);
    inhibitor->release();
    // A refusal leaves nothing held, so this asks again and records a second call.
    inhibitor->inhibit();
    // A copy, so the answer can still be delivered once the inhibitor is destroyed.
    const FakeInhibitorBus::Call late = bus->calls[1];
    inhibitor.reset();
    LockPipe lock;
    late.answerWith(lock.descriptor());
    lock.closeWriteEnd();
    EXPECT_FALSE(lock.isHeld());
}

} // namespace
} // namespace wendaro
