/*
 * Runs the opening checks of files API requests in a fixed order: the first that fails gives the
 * answer, and the later ones do not run.
 */
#include "hosting/checks/files_request_checks.h"

#include "hosting/http/api_responses.h"
#include "hosting/http/request_limits.h"

namespace wendaro {

PairingCheckResult checkFilesRead(ProviderContainer& container, HttpRequest& request)
{
    if (isUriTooLong(request)) {
        return uriTooLongResponse();
    }
    if (std::optional<HttpResponse> unsupported = fileHostingUnsupportedResponse()) {
        return std::move(*unsupported);
    }
    return checkPairingForRead(container, request);
}

PairingCheckResult checkFilesContentChange(
    ProviderContainer& container, HttpRequest& request, const std::function<void()>& beforePairing)
{
    if (isUriTooLong(request)) {
        return uriTooLongResponse();
    }
    if (std::optional<HttpResponse> unsupported = fileHostingUnsupportedResponse()) {
        return std::move(*unsupported);
    }
    // Calling an empty std::function throws, hence the test. The callback runs before the pairing
    // is known, so also for a request that is then refused.
    if (beforePairing) {
        beforePairing();
    }
    return checkPairing(container, request, request.queryParameter(QStringLiteral("pairId")), true, true);
}

} // namespace wendaro
