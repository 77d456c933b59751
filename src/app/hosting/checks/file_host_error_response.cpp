/*
 * Builds the error answer for a file host error code, looking up its status and message
 * separately.
 */
#include "hosting/checks/file_host_error_response.h"

#include "hosting/files/file_host_error.h"
#include "hosting/http/api_responses.h"

namespace wendaro {

HttpResponse fileHostErrorResponse(const QString& code)
{
    return errorResponse(fileHostErrorStatus(code), code, fileHostErrorMessage(code));
}

} // namespace wendaro
