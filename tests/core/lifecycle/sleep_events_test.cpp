/*
 * Checks which discovery hooks handleSleepEvent() runs for each event name, and when it lets the
 * system go on. The hooks and the two permission callbacks append to one shared list, so a single
 * comparison covers both which calls were made and their order. failureOf() gives the exception a
 * task ended with, or null. The last test covers the way from the service's signal to a registered
 * handler.
 */
#include "core/lifecycle/discovery_lifecycle_script.h"
#include "core/lifecycle/sleep_events.h"
#include "core/persistence/store_test_support.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using testing::DiscoveryLifecycleScript;
using testing::failureOf;
using testing::ScriptedDiscoveryLifecycle;

// The discovery hooks, recording each call by name.
std::shared_ptr<DiscoveryLifecycleScript> recordingHooks(QStringList& calls)
{
    // The hooks write to the caller's list by reference, so it must outlive them. The name is kept
    // as a bare pointer, which works because the names passed in are string literals.
    const auto recorder = [&calls](const char* name) {
        return [&calls, name]() -> QCoro::Task<void> {
            calls.append(QString::fromLatin1(name));
            co_return;
        };
    };
    auto hooks = std::make_shared<DiscoveryLifecycleScript>();
    hooks->startNetworkServices = recorder("start");
    hooks->stopForSleep = recorder("sleep");
    hooks->stopForQuit = recorder("quit");
    hooks->resumeAfterWake = recorder("wake");
    return hooks;
}

TEST(SleepEvents, EachEventSendsItsDiscoveryHooksInOrder)
{
    struct Case {
        const char* event;
        QStringList calls;
    };
    // Names are matched exactly: "Sleep" with a capital and the empty name run no hook and are no
    // failure. The callback passed here is the one for termination, so "allow" follows "quit" but
    // is absent after "sleep".
    const Case cases[] = {
        { "sleep", { QStringLiteral("sleep") } },
        { "woke_up", { QStringLiteral("wake") } },
        { "terminate_app", { QStringLiteral("quit"), QStringLiteral("allow") } },
        { "Sleep", {} },
        { "", {} },
    };
    for (const Case& c : cases) {
        QStringList calls;
        ScriptedDiscoveryLifecycle discovery(recordingHooks(calls));
        ASSERT_FALSE(failureOf(handleSleepEvent(
            QString::fromLatin1(c.event), discovery, [&calls] { calls.append(QStringLiteral("allow")); })));
        EXPECT_EQ(calls, c.calls) << c.event;
    }
}

TEST(SleepEvents, SleepIsAllowedOnceThePeersWereToldAlsoWhenTellingThemFailed)
{
    for (const bool fails : { false, true }) {
        QStringList calls;
        const std::shared_ptr<DiscoveryLifecycleScript> hooks = recordingHooks(calls);
        ScriptedDiscoveryLifecycle discovery(hooks);
        if (fails) {
            // The hook is swapped after the lifecycle object was made; that works because both
            // share the script. It records its name before throwing, so the list still shows that
            // the peers were to be told first.
            hooks->stopForSleep = [&calls]() -> QCoro::Task<void> {
                calls.append(QStringLiteral("sleep"));
                throw std::runtime_error("no network");
                // Never reached, but without it the lambda would be no coroutine, and the
                // exception would leave the call itself instead of ending the task.
                co_return;
            };
        }
        const auto allowSleep = [&calls] { calls.append(QStringLiteral("allow sleep")); };
        const std::exception_ptr failure
            = failureOf(handleSleepEvent(QStringLiteral("sleep"), discovery, {}, allowSleep));
        // Allowing the sleep does not swallow the error: the caller still gets it.
        EXPECT_EQ(bool(failure), fails);
        EXPECT_EQ(calls, (QStringList { QStringLiteral("sleep"), QStringLiteral("allow sleep") })) << fails;

        calls.clear();
        // The same callback is passed for the wake but must not run, as there is no sleep left to
        // allow. The wake also works after a failed stop.
        ASSERT_FALSE(failureOf(handleSleepEvent(QStringLiteral("woke_up"), discovery, {}, allowSleep)));
        EXPECT_EQ(calls, QStringList { QStringLiteral("wake") });
    }
}

TEST(SleepEvents, AQuitGoesOnOnceThePeersWereToldAlsoWhenTellingThemFailed)
{
    // The system holds its quit until the application lets it go: a failed announcement
    // must not hold it for ever.
    for (const bool fails : { false, true }) {
        QStringList calls;
        const std::shared_ptr<DiscoveryLifecycleScript> hooks = recordingHooks(calls);
        ScriptedDiscoveryLifecycle discovery(hooks);
        if (fails) {
            hooks->stopForQuit = [&calls]() -> QCoro::Task<void> {
                calls.append(QStringLiteral("quit"));
                throw std::runtime_error("no network");
                co_return;
            };
        }
        const auto allowTermination = [&calls] { calls.append(QStringLiteral("allow")); };
        // Here the third argument is filled and the fourth left empty, the reverse of the sleep
        // test, so "allow" can come only from the termination callback.
        const std::exception_ptr failure
            = failureOf(handleSleepEvent(QStringLiteral("terminate_app"), discovery, allowTermination, {}));
        EXPECT_EQ(bool(failure), fails);
        EXPECT_EQ(calls, (QStringList { QStringLiteral("quit"), QStringLiteral("allow") })) << fails;
    }
}

TEST(SleepEvents, TheRegisteredHandlerGetsWhatTheServiceReports)
{
    DesktopSleepService service;
    QStringList seen;
    registerSleepHandler(service, [&seen](const QString& name) { seen.append(name); });
    Q_EMIT service.event(QStringLiteral("sleep"));
    Q_EMIT service.event(QStringLiteral("woke_up"));
    // Nothing is waited for, so the handler must run within each emit.
    EXPECT_EQ(seen, (QStringList { QStringLiteral("sleep"), QStringLiteral("woke_up") }));
}

} // namespace
} // namespace wendaro
