#pragma once

#include "core/lifecycle/discovery_lifecycle.h"

#include <functional>
#include <QObject>
#include <QString>

namespace wendaro {

inline constexpr char kSleepEvent[] = "sleep";
inline constexpr char kWokeUpEvent[] = "woke_up";
inline constexpr char kTerminateAppEvent[] = "terminate_app";

// The desktop's sleep, wake and quit reports, by event name.
class DesktopSleepService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The application has finished its clean-up after "terminate_app".
    void allowAppTermination() { Q_EMIT terminationAllowed(); }
    // The application has told the peers after "sleep": the machine may go to sleep.
    void allowSleep() { Q_EMIT sleepAllowed(); }

Q_SIGNALS:
    void event(const QString& name);
    void terminationAllowed();
    void sleepAllowed();
};

// "sleep": peers drop this device, then the sleep may go on (also when telling them failed);
// "woke_up": discovery resumes; "terminate_app": the exit announcement, then the quit may go
// on. Other names do nothing. The discovery outlives the event.
QCoro::Task<void> handleSleepEvent(QString name, DiscoveryLifecycle& discovery,
    std::function<void()> allowAppTermination, std::function<void()> allowSleep = {});

// Runs the handler with each event the service reports, for as long as the service lives.
void registerSleepHandler(DesktopSleepService& service, std::function<void(const QString&)> handler);

} // namespace wendaro
