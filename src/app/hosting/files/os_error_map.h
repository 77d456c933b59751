#pragma once

#include "hosting/files/file_host_error.h"
#include "hosting/files/file_system_error.h"

#include <optional>

namespace wendaro {

// The one table from operating-system error numbers to FileHostError codes, by the names
// this platform gives its error numbers (errno); numbers of other systems mean nothing here.
QString osErrorCodeName(std::optional<int> osErrorCode);

FileHostError mapOsError(const FileSystemError& error);

} // namespace wendaro
