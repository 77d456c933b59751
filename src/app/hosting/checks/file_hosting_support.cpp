/*
 * Turns the compile-time platform check into a ready 501 answer, or nothing where hosting is
 * supported, so that callers can simply go on.
 */
#include "hosting/checks/file_hosting_support.h"

#include "hosting/http/api_responses.h"

namespace wendaro {

std::optional<HttpResponse> fileHostingUnsupportedResponse()
{
    if (isFileHostingSupported()) {
        return std::nullopt;
    }
    return errorResponse(501, QStringLiteral("file-host-unsupported"),
        QStringLiteral("File hosting is not supported on this platform"));
}

} // namespace wendaro
