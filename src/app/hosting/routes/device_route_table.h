#pragma once

#include "core/records/favorite_device.h"
#include "core/records/pair_dto.h"
#include "core/records/server_state.h"
#include "hosting/http/request_router.h"
#include "hosting/routes/pairing_api_controller.h"
#include "hosting/routes/pending_pair_request.h"
#include "hosting/server/server_context.h"

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// The values a server's device routes answer with, fixed for the life of that server.
struct DeviceRouteValues {
    QString alias;
    QString fingerprint; // this device's certificate fingerprint
    int port = 0;
};

// Registers GET (and HEAD) "/zelcor/remote/info", POST "/zelcor/remote/hello",
// "/zelcor/remote/pair" and "/zelcor/remote/show", in this order.
void registerPairingRoutes(std::shared_ptr<PairingApiController> controller, const QString& alias,
    const QString& fingerprint, int port, RequestRouter& router);

// The discoverable flag of the nearby-devices state.
bool isDiscoverable(PairingApiController& controller);

// Whether a paired device is the sender of the pair request (same fingerprint).
std::function<bool(const FavoriteDevice&)> matchesPairFingerprint(const PairDto& request);

// Transforms for ServerContext::updateState; an absent state stays absent.
ServerStateTransform setPendingPair(const QString& fingerprint, const PairResponseChannel& channel);
ServerStateTransform clearPendingPair();

// Shows the pair request page for the request and completes when it is closed; the page
// closes by itself once the request's requester has gone.
QCoro::Task<void> buildPairRequestDialog(
    ProviderContainer& container, std::shared_ptr<PendingPairRequest> request);

} // namespace wendaro
