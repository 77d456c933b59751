#pragma once

#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"

#include <optional>

namespace wendaro {

// The one table from operating-system error numbers to FileHostError codes. POSIX error
// numbers and Windows system error codes share it (5 and 32 are Windows' access-denied and
// sharing-violation, 112 Windows' disk-full).
QString osErrorCodeName(std::optional<int> osErrorCode);

FileHostError mapOsError(const FileSystemError& error);

} // namespace wendaro
