#pragma once

// One whole running instance in a test host of tests/netns/run_in_hosts.sh: its server on
// the usual port, the nearby-devices list with real probes, and DNS-SD alone ("mdns") or
// with multicast as by default ("defaults").

#include "discovery/multicast/announcement_fixture.h"
#include "discovery/nearby/nearby_devices_notifier.h"

#include <functional>
#include <QString>

namespace wendaro::testing {

class NetnsInstance {
public:
    // Named "Host K" after its test host; the nearby list runs on `nearbyClock` when given.
    explicit NetnsInstance(const QString& mode, std::function<DiscoveryTime()> nearbyClock = {});

    NearbyDevicesNotifier& nearby() { return m_f.container().read(nearbyDevicesProvider); }
    bool lists(const QString& ip) { return nearby().state().devices.contains(ip); }
    // The service "Host K" was verified (or taken as a known endpoint) at this address.
    bool resolvedAt(int host, const QString& ip);
    AnnouncementFixture& fixture() { return m_f; }
    int port() const { return m_port; }
    QString log() { return m_f.logLines().join(QLatin1Char('\n')); }

private:
    AnnouncementFixture m_f;
    int m_port = 0;
};

} // namespace wendaro::testing
