#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The state of one download of the browsing device.
WENDARO_ENUM(DownloadStatus, idle, queued, downloading, completed, failed)

} // namespace wendaro
