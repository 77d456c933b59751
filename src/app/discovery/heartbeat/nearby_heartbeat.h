#pragma once

#include "core/async/completion_signal.h"
#include "core/records/device.h"
#include "discovery/heartbeat/presence_record.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QTimer>

namespace wendaro {

class NearbyDevicesNotifier;

// The heartbeat of the nearby-devices list: a round every 15 s that checks a few listed
// devices and removes those that stop answering, the devices due for an early check, and
// the follow-up round 2 s after a round while some are due. The list itself stays with
// the notifier that owns this.
class NearbyHeartbeat {
public:
    explicit NearbyHeartbeat(NearbyDevicesNotifier& nearby);

    void start();
    // Ends the timers; a round in flight runs to its end.
    void stop();
    void tick();
    QCoro::Task<> round();
    void markServiceLost(const std::optional<QString>& fingerprint, const QString& ip, int port);
    void armFollowUpCheck();
    bool hasDueDevices() const;
    void pruneStaleDevices(DiscoveryTime now);
    void handleResult(const Device& checked, const QString& ip, const std::optional<Device>& answer);

    bool isDue(const QString& fingerprint) const { return m_dueFingerprints.contains(fingerprint); }
    // The follow-up goes with the last due mark.
    void clearDueMark(const QString& fingerprint);
    void clearDueMarks();
    bool isFollowUpPending() const { return m_followUpTimer != nullptr; }
    // The round in flight, if any, for the refresh to wait for.
    std::optional<CompletionSignal> roundInFlight() const { return isRunning() ? m_inFlight : std::nullopt; }
    bool isRunning() const { return m_inFlight && !m_inFlight->isCompleted(); }
    const QTimer& timer() const { return m_timer; }

private:
    NearbyDevicesNotifier& m_nearby;
    QSet<QString> m_dueFingerprints;
    std::optional<CompletionSignal> m_inFlight;
    QTimer m_timer;
    std::unique_ptr<QTimer> m_followUpTimer;
};

} // namespace wendaro
