#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The state of one file of an upload that this computer is receiving.
WENDARO_ENUM(ActiveUploadFileStatus, queued, receiving, completed, failed)

} // namespace wendaro
