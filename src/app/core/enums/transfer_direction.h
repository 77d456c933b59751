#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// Whether a transfer row shows an upload sent from here or one received here.
WENDARO_ENUM(TransferDirection, upload, receive)

} // namespace wendaro
