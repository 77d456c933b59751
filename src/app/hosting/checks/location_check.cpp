/*
 * Checks the lengths of a request's root id and path, and builds the 400 answer for a location
 * that fails.
 */
#include "hosting/checks/location_check.h"

#include "core/files/file_error_code.h"
#include "hosting/http/api_responses.h"

namespace wendaro {

bool isValidLocation(
    const std::optional<QString>& rootId, const std::optional<QString>& path, bool allowEmpty)
{
    // size() counts UTF-16 units, so a character outside the basic plane uses two of the 128.
    if (!rootId || rootId->isEmpty() || rootId->size() > kMaxRootIdLength) {
        return false;
    }
    if (!path || path->size() > kMaxLocationPathLength) {
        return false;
    }
    // A missing path was refused above, even with allowEmpty.
    return allowEmpty || !path->isEmpty();
}

HttpResponse invalidLocationResponse()
{
    return errorResponse(
        400, fileErrorCodeName(FileErrorCode::invalidName), QStringLiteral("Invalid file location"));
}

} // namespace wendaro
