#pragma once

#include "core/records/files_api/file_list_dto.h"

#include <QByteArray>

namespace wendaro {

// The JSON text of a listing, byte for byte what toMap(listing).toJsonText() gives, written
// without building a JsonValue per entry: a folder of thousands of entries is answered often.
QByteArray fileListJsonText(const FileListDto& listing);

} // namespace wendaro
