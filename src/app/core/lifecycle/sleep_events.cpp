#include "core/lifecycle/sleep_events.h"

namespace wendaro {

QCoro::Task<void> handleSleepEvent(
    QString name, DiscoveryLifecycleHooks hooks, std::function<void()> allowAppTermination)
{
    if (name == QLatin1String(kSleepEvent)) {
        co_await hooks.stopForSleep();
    } else if (name == QLatin1String(kWokeUpEvent)) {
        co_await hooks.resumeAfterWake();
    } else if (name == QLatin1String(kTerminateAppEvent)) {
        co_await hooks.stopForQuit();
        if (allowAppTermination) {
            allowAppTermination();
        }
    }
}

void registerSleepHandler(DesktopSleepService& service, std::function<void(const QString&)> handler)
{
    QObject::connect(&service, &DesktopSleepService::event, &service, std::move(handler));
}

} // namespace wendaro
