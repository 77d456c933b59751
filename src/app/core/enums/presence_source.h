#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// Which discovery channel last heard a device: a multicast announcement or DNS-SD.
WENDARO_ENUM(PresenceSource, udp, mdns)

} // namespace wendaro
