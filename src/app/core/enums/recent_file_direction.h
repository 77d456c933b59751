#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// Who did what a history entry records: a paired device here, this device on a paired
// device, or this device on its own shared roots. An unknown name fails the decode.
WENDARO_ENUM(RecentFileDirection, incoming, outgoing, local)

} // namespace wendaro
