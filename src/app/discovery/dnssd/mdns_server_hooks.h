#pragma once

#include "core/providers/provider_container.h"

namespace wendaro {

// Lets the server's start and stop advertise and browse through this container's DNS-SD
// service (the hooks of hosting/server/mdns_hooks.h).
void installMdnsServerHooks(ProviderContainer& container);

} // namespace wendaro
