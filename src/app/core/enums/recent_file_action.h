#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// What a history entry records. An unknown name fails the decode of the entry.
WENDARO_ENUM(RecentFileAction, download, save, upload, createFolder, rename, trash, delete_, openLocal)

} // namespace wendaro
