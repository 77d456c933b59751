#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The entries of the tray menu, in the order they are shown.
WENDARO_ENUM(TrayEntry, open, close)

} // namespace wendaro
