#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The decision on an upload name conflict; travels as the plain text values of the
// conflict policies of an upload-prepare request.
WENDARO_ENUM(UploadConflictPolicy, replace, keepBoth)

} // namespace wendaro
