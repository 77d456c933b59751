/*
 * Declares the two-valued choice that selects light or dark tones.
 */
#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

WENDARO_ENUM(Brightness, light, dark)

} // namespace wendaro
