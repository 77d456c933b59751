/*
 * Maps the desktop's event names to steps of the discovery lifecycle and gives permission to go on
 * once an announcement is over.
 */
#include "core/lifecycle/sleep_events.h"

namespace wendaro {

namespace {

// Calls back when its scope ends, whether normally or by an exception; an empty function is
// skipped.
struct CallOnExit {
    std::function<void()> call;
    ~CallOnExit()
    {
        if (call) {
            call();
        }
    }
};

} // namespace

// The name is taken by value because a reference could dangle once the coroutine suspends.
QCoro::Task<void> handleSleepEvent(QString name, DiscoveryLifecycle& discovery,
    std::function<void()> allowAppTermination, std::function<void()> allowSleep)
{
    if (name == QLatin1String(kSleepEvent)) {
        // Lives in the coroutine's frame across the co_await, so the permission comes after the
        // announcement, not before.
        const CallOnExit sleepMayGoOn { std::move(allowSleep) };
        co_await discovery.stopForSleep();
    } else if (name == QLatin1String(kWokeUpEvent)) {
        co_await discovery.resumeAfterWake();
    } else if (name == QLatin1String(kTerminateAppEvent)) {
        // Also when the announcement fails: the system holds its quit until this.
        const CallOnExit quitMayGoOn { std::move(allowAppTermination) };
        co_await discovery.stopForQuit();
    }
}

void registerSleepHandler(DesktopSleepService& service, std::function<void(const QString&)> handler)
{
    QObject::connect(&service, &DesktopSleepService::event, &service, std::move(handler));
}

} // namespace wendaro
