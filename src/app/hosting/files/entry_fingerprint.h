#pragma once

#include "hosting/files/file_host_service.h"

#include <QCoro/QCoroTask>

namespace wendaro {

// "file" or "directory", ":", the size and ":", the modification time in microseconds: equal
// exactly while kind, size and modification time are unchanged.
QCoro::Task<QString> entryFingerprint(FileHostService service, QString rootId, QString relativePath);

} // namespace wendaro
