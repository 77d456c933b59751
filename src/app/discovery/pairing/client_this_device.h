#pragma once

#include "core/providers/notifier.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"

namespace wendaro {

// This device as peers should see it: the first local address, the running server's port
// and alias (-1 and "-" while it is stopped), the identity's fingerprint and the model.
// Recomputed whenever the network state, the server or the identity changes.
class ThisDeviceNotifier : public Notifier<Device> {
public:
    explicit ThisDeviceNotifier(ProviderContainer& container);

private:
    Device compute() const;

    ProviderContainer& m_container;
};

inline const Provider<ThisDeviceNotifier> thisDeviceProvider { "thisDeviceProvider",
    [](ProviderContainer& container) { return std::make_shared<ThisDeviceNotifier>(container); } };

} // namespace wendaro
