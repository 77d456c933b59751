#pragma once

#include <QCoro/QCoroTask>

namespace wendaro {

class NearbyDevicesNotifier;

// Rebuilds multicast discovery on the interfaces of the moment, after a change of the local
// network or of the server's name or port.
class MulticastRestart {
public:
    explicit MulticastRestart(NearbyDevicesNotifier& nearby);

    // True when multicast is on and its listener was restarted, false when it was stopped.
    QCoro::Task<bool> restartAfterNetworkChange();

private:
    NearbyDevicesNotifier& m_nearby;
};

} // namespace wendaro
