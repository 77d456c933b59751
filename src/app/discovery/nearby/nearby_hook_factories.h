#pragma once

#include "core/providers/provider_container.h"

namespace wendaro {

// Lets the host's device routes see this container's nearby-devices list: the
// discoverable flag, the listed devices, their probes and recording (the hooks of
// hosting/routes/host_discovery_hooks.h; the window hooks are left as they are).
void installNearbyHostDiscoveryHooks(ProviderContainer& container);

} // namespace wendaro
