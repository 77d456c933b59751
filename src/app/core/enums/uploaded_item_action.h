#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The actions on a file that has been uploaded.
WENDARO_ENUM(UploadedItemAction, rename, delete_)

} // namespace wendaro
