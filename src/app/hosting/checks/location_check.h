#pragma once

#include "hosting/http/http_response.h"

#include <optional>
#include <QString>

namespace wendaro {

inline constexpr qsizetype kMaxRootIdLength = 128;
inline constexpr qsizetype kMaxLocationPathLength = 4096;

// A root id of 1 to 128 characters and a path of at most 4096, empty only when allowed.
// The shape of the path is checked later by the file operations.
bool isValidLocation(
    const std::optional<QString>& rootId, const std::optional<QString>& path, bool allowEmpty);

// 400 "invalid-name" "Invalid file location".
HttpResponse invalidLocationResponse();

} // namespace wendaro
