#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// Only the exact name "directory" reads as a folder; every other text reads as a file.
WENDARO_ENUM_WITH_FALLBACK(FileEntryKind, file, directory, file)

} // namespace wendaro
