/*
 * Connects the pairing routes to their handlers and supplies the small pieces those handlers work
 * with. Each route closure shares ownership of the controller, so it lives as long as the
 * registered handlers do. The pending pair request is kept in the server state as a fingerprint
 * and a response channel, which the two transforms here set and clear together on a copy of the
 * state.
 */
#include "hosting/routes/device_route_table.h"

#include "core/identity/certificate_fingerprint.h"
#include "hosting/routes/host_nearby_devices.h"
#include "hosting/routes/host_pair_request_page.h"
#include "hosting/routes/host_pairing_handlers.h"
#include "hosting/routes/show_request_handler.h"

namespace wendaro {

void registerPairingRoutes(std::shared_ptr<PairingApiController> controller, const QString& alias,
    const QString& fingerprint, int port, RequestRouter& router)
{
    // One set of values is copied into the closures, with the fingerprint in lower case: AB12 is
    // answered as ab12.
    const DeviceRouteValues values { alias, fingerprint.toLower(), port };
    router.get(QStringLiteral("/zelcor/remote/info"),
        [controller, values](HttpRequest& request) { return handleInfo(request, *controller, values); });
    router.post(QStringLiteral("/zelcor/remote/hello"),
        [controller, values](HttpRequest& request) { return handleHello(request, *controller, values); });
    router.post(QStringLiteral("/zelcor/remote/pair"),
        [controller, values](HttpRequest& request) { return handlePair(request, *controller, values); });
    router.post(QStringLiteral("/zelcor/remote/show"),
        [controller](HttpRequest& request) { return handleShow(request, controller->container()); });
}

bool isDiscoverable(PairingApiController& controller)
{
    return controller.container().read(hostNearbyDevicesProvider).isDiscoverable();
}

// The predicate holds a copy of the fingerprint, so it may outlive the request it was made from.
std::function<bool(const FavoriteDevice&)> matchesPairFingerprint(const PairDto& request)
{
    return [fingerprint = request.info.fingerprint](
               const FavoriteDevice& device) { return sameFingerprint(device.fingerprint, fingerprint); };
}

ServerStateTransform setPendingPair(const QString& fingerprint, const PairResponseChannel& channel)
{
    return [fingerprint, channel](const OptionalServerState& state) -> OptionalServerState {
        if (!state) {
            return std::nullopt;
        }
        // Changes a copy and leaves the other fields as they were. The fingerprint and the channel
        // belong to the same request, so they must be set in one step.
        ServerState next = *state;
        next.pairFingerprint = fingerprint;
        next.pairResponseHandler = channel;
        return next;
    };
}

// Undoes setPendingPair: both fields are emptied together, so no channel stays behind without its
// fingerprint.
ServerStateTransform clearPendingPair()
{
    return [](const OptionalServerState& state) -> OptionalServerState {
        if (!state) {
            return std::nullopt;
        }
        ServerState next = *state;
        next.pairFingerprint.reset();
        next.pairResponseHandler.reset();
        return next;
    };
}

QCoro::Task<void> buildPairRequestDialog(
    ProviderContainer& container, std::shared_ptr<PendingPairRequest> request)
{
    auto shown = container.read(hostPairRequestPageProvider).showPairRequestPage(std::move(request));
    co_await shown;
}

} // namespace wendaro
