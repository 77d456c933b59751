#pragma once

#include "core/providers/provider_container.h"
#include "core/records/favorite_device.h"
#include "core/records/pair_dto.h"
#include "core/records/register_dto.h"
#include "hosting/http/http_request.h"
#include "hosting/http/http_response.h"
#include "hosting/routes/device_route_table.h"
#include "hosting/routes/pairing_api_controller.h"

#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// How this host describes itself in the answers of the device routes.
RegisterDto hostRegisterDto(ProviderContainer& container, const DeviceRouteValues& values);

// GET "/zelcor/remote/info": who are you; with `announce`, also look the caller up.
QCoro::Task<HttpResponse> handleInfo(
    HttpRequest& request, PairingApiController& controller, DeviceRouteValues values);
// POST "/zelcor/remote/hello": the caller says it is here.
QCoro::Task<HttpResponse> handleHello(
    HttpRequest& request, PairingApiController& controller, DeviceRouteValues values);
// POST "/zelcor/remote/pair": asks the host user, waits for the answer (at most the
// controller's time limit after the page closed) and, when approved, answers with the id
// under which the page stored the caller.
QCoro::Task<HttpResponse> handlePair(
    HttpRequest& request, PairingApiController& controller, DeviceRouteValues values);

// The paired-device entry a pair request proposes: a new random id, the sender's
// description, its address, and the rights of a new entry. Its fingerprint is the one of the
// certificate the sender proved over TLS, never only the one its body states, so that what an
// earlier pairing kept under that fingerprint (its edited name, its rights) goes to that device.
FavoriteDevice buildPairCandidate(ProviderContainer& container, const PairDto& request,
    const QString& verifiedFingerprint, const QString& remoteAddress, int serverPort);

// Delivers the host user's answer to the waiting pair request; no effect when none waits or
// it was answered already.
void answerPairRequest(ProviderContainer& container, bool accepted);

} // namespace wendaro
