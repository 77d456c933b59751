#pragma once

#include "core/providers/provider_container.h"
#include "core/records/favorite_device.h"
#include "hosting/http/http_request.h"
#include "hosting/http/http_response.h"

#include <optional>
#include <QString>
#include <variant>

namespace wendaro {

inline constexpr qsizetype kMaxPairIdLength = 128;

// Either the paired device the request acts as, or the ready error answer.
using PairingCheckResult = std::variant<FavoriteDevice, HttpResponse>;

// The first paired device, in stored order, whose id equals the pairId.
std::optional<FavoriteDevice> findFavoriteByPairId(ProviderContainer& container, const QString& pairId);

// The files API's pairing check, in this order: pairId missing, empty or over 128
// characters (400 "unpaired" "Missing pairId"); no paired device with that id, or a
// connection that does not present that device's certificate (401 "unpaired" "Unpaired
// devices", logged); read or write required and read off (403 "read-not-allowed"); write
// required and write off (403 "write-not-allowed").
//
// A refusal takes no token of any limiter: the routes' limiters count accepted requests
// only, so that refused ones from an address never hold back a paired device there. Ids
// cannot be guessed either way, since the device's certificate must come with its id.
PairingCheckResult checkPairing(ProviderContainer& container, const HttpRequest& request,
    const std::optional<QString>& pairId, bool read, bool write);

// The answer checkPairing gives an unpaired device (401 "unpaired", logged), for a
// connection whose client certificate is no paired device's, or that presented none: such
// a request cannot pass the pairing check whatever its body says, so it is refused before
// the body is read. Nothing for a paired device's connection.
std::optional<HttpResponse> refuseUnpairedConnection(
    ProviderContainer& container, const HttpRequest& request);

// checkPairing with the query parameter pairId and read required (the GET routes).
PairingCheckResult checkPairingForRead(ProviderContainer& container, const HttpRequest& request);

} // namespace wendaro
