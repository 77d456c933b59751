#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The "purpose" query value of a content request.
WENDARO_ENUM(FileContentPurpose, download)

} // namespace wendaro
