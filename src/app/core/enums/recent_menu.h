#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The actions of a history row's menu, in the order they are offered.
WENDARO_ENUM(RecentMenu, openFolder, details, delete_)

} // namespace wendaro
