#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The state of one file in the upload queue of the browsing device.
WENDARO_ENUM(UploadItemStatus, preparing, queued, uploading, saving, uploaded, failed, canceled)

} // namespace wendaro
