#pragma once

#include "core/providers/provider_container.h"
#include "core/records/favorite_device.h"
#include "hosting/checks/file_hosting_support.h"
#include "hosting/checks/json_body.h"
#include "hosting/checks/pairing_check.h"
#include "hosting/http/http_request.h"
#include "hosting/http/http_response.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <variant>

namespace wendaro {

// A files API request that passed the checks every route begins with: the device it acts
// as and, for a change, its body.
template <class Dto> struct CheckedChange {
    Dto body;
    FavoriteDevice device;
};

// The beginning of every read route (GET, pairId in the query), in order: the URI length,
// hosting support, the pairing with the read right. The answer of the first check that
// fails, or the device.
PairingCheckResult checkFilesRead(ProviderContainer& container, HttpRequest& request);

// The beginning of a change route whose body is the content (pairId in the query), in
// order: the URI length, hosting support, the route's housekeeping (`beforePairing`, may be
// empty), the pairing with the write right.
PairingCheckResult checkFilesContentChange(
    ProviderContainer& container, HttpRequest& request, const std::function<void()>& beforePairing = {});

// The beginning of every change route with a JSON body, in order: hosting support, the
// route's housekeeping (`beforeBody`, may be empty), the body (not read for a connection of
// no paired device), the pairing with the write right.
template <class Dto>
QCoro::Task<std::variant<CheckedChange<Dto>, HttpResponse>> checkFilesChange(
    ProviderContainer& container, HttpRequest& request, std::function<void()> beforeBody = {})
{
    using Result = std::variant<CheckedChange<Dto>, HttpResponse>;
    if (std::optional<HttpResponse> unsupported = fileHostingUnsupportedResponse()) {
        co_return Result(std::move(*unsupported));
    }
    if (beforeBody) {
        beforeBody();
    }
    ParsedBody<Dto> parsed = co_await parsePairedJsonBody<Dto>(container, request);
    if (HttpResponse* failure = std::get_if<HttpResponse>(&parsed)) {
        co_return Result(std::move(*failure));
    }
    Dto body = std::get<Dto>(std::move(parsed));
    PairingCheckResult pairing = checkPairing(container, request, body.pairId, true, true);
    if (HttpResponse* failure = std::get_if<HttpResponse>(&pairing)) {
        co_return Result(std::move(*failure));
    }
    co_return Result(CheckedChange<Dto> { std::move(body), std::get<FavoriteDevice>(std::move(pairing)) });
}

} // namespace wendaro
