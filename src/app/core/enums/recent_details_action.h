#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The action offered in the details of a history entry.
WENDARO_ENUM(RecentDetailsAction, openFolder)

} // namespace wendaro
