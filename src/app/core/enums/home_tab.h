#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The tabs of the home shell, in the order they are shown.
WENDARO_ENUM(HomeTab, browse, recent, devices, settings, about)

} // namespace wendaro
