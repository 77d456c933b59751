#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The sort choices of the file browser, in the order they are offered.
WENDARO_ENUM(SortField, name, modified, size, type)

} // namespace wendaro
