#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// Follow the system's light or dark appearance, or force one. Stored by the value names.
WENDARO_ENUM(ThemePreference, system, light, dark)

} // namespace wendaro
