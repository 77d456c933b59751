#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The actions of a browser entry's menu; download and retry both start the download.
WENDARO_ENUM(EntryMenu, download, retry, open, share, save, rename, delete_)

} // namespace wendaro
