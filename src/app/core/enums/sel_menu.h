#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The selection menu of the file browser.
WENDARO_ENUM(SelMenu, all, invert)

} // namespace wendaro
