#include "hosting/routes/host_pairing_handlers.h"

#include "core/async/completion_signal.h"
#include "core/identity/certificate_fingerprint.h"
#include "core/identity/device_info.h"
#include "core/logging/network_log_notifier.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/paired/new_favorite_rights.h"
#include "core/records/network_endpoint.h"
#include "core/settings/settings_notifier.h"
#include "hosting/checks/file_hosting_support.h"
#include "hosting/checks/json_body.h"
#include "hosting/http/api_responses.h"
#include "hosting/http/peer_certificate_check.h"
#include "hosting/http/request_limits.h"
#include "hosting/routes/host_nearby_devices.h"
#include "hosting/routes/host_pair_request_page.h"
#include "hosting/routes/host_window.h"
#include "hosting/routes/pending_pair_request.h"
#include "hosting/server/server_notifier.h"

#include <chrono>
#include <exception>
#include <memory>
#include <QUuid>

namespace wendaro {

namespace {

bool isAcceptedVersion(const QString& version)
{
    return version.startsWith(QLatin1Char('L'));
}

HttpResponse answerWith(ProviderContainer& container, const RegisterDto& dto)
{
    Q_UNUSED(container);
    return jsonResponse(200, toMap(dto));
}

void addLog(ProviderContainer& container, const QString& text,
    std::source_location where = std::source_location::current())
{
    container.read(networkLogProvider).addLog(text, where);
}

// The body of a device route decoded as R, or the refusal: 413 above the limit, 400 when
// it is not the record.
template <class R> QCoro::Task<std::variant<R, HttpResponse>> readDeviceBody(HttpRequest& request)
{
    const std::optional<QString> text = co_await readLimitedBody(request);
    if (!text) {
        co_return jsonResponse(413, QStringLiteral("Request body too large"));
    }
    std::optional<R> record = decodeJsonObjectBody<R>(*text);
    if (!record) {
        co_return jsonResponse(400, QStringLiteral("Request body malformed"));
    }
    co_return std::move(*record);
}

// A sender that claims a fingerprint must present that certificate, or anyone could pair
// or announce in another device's name. Not 403: a requester shows that as the host user's
// refusal, and nobody here refused anything.
std::optional<HttpResponse> certificateRefusal(ProviderContainer& container, const HttpRequest& request,
    const QString& route, const QString& claimedFingerprint)
{
    if (presentsCertificate(request, claimedFingerprint)) {
        return std::nullopt;
    }
    addLog(container,
        QStringLiteral("[TCP] Rejected ") + route + QStringLiteral(" from ") + request.remoteAddress()
            + QStringLiteral(": certificate does not match"));
    return jsonResponse(401, QStringLiteral("Certificate does not match"));
}

QCoro::Task<void> reverseProbe(
    ProviderContainer& container, QString ip, int port, std::optional<QString> deviceId)
{
    HostNearbyDevices& nearbyList = container.read(hostNearbyDevicesProvider);
    if (!nearbyList.isDiscoverable()) {
        co_return;
    }
    if (const std::optional<Device> nearby = nearbyList.nearbyDeviceAt(ip);
        nearby && nearby->port == port && (!deviceId || sameFingerprint(*deviceId, nearby->fingerprint))) {
        co_return;
    }
    try {
        auto probe = nearbyList.requestDevice(ip, port, deviceId);
        const std::optional<Device> device = co_await probe;
        if (device && nearbyList.isDiscoverable()) {
            nearbyList.recordDevice(*device);
        }
    } catch (const std::exception&) {
        // A failed probe only means the caller is not recorded.
    }
}

// Shows the page of a pair request that has just become pending. The request that shows it
// does not await it, so that a newer request of the same device can take that one's place
// while the page stays open.
QCoro::Task<void> openPairRequestPage(ProviderContainer& container,
    std::shared_ptr<PendingPairRequest> request, std::chrono::milliseconds answerLimit)
{
    try {
        auto shown = buildPairRequestDialog(container, request);
        co_await shown;
    } catch (...) {
        request->fail(std::current_exception());
        co_return;
    }
    request->answerWithin(answerLimit);
}

} // namespace

RegisterDto hostRegisterDto(ProviderContainer& container, const DeviceRouteValues& values)
{
    RegisterDto dto;
    dto.alias = values.alias;
    dto.deviceModel = container.read(deviceInfoProvider).deviceModel;
    dto.deviceType = platformDeviceType();
    dto.fingerprint = values.fingerprint;
    dto.port = values.port;
    dto.version = kProtocolVersion;
    return dto;
}

QCoro::Task<HttpResponse> handleInfo(
    HttpRequest& request, PairingApiController& controller, DeviceRouteValues values)
{
    ProviderContainer& container = controller.container();
    const QString remote = request.remoteAddress();
    if (!controller.infoLimiter().tryAcquire(remote)) {
        co_return jsonResponse(429, QStringLiteral("Too many requests"));
    }
    const std::optional<QString> deviceId = request.queryParameter(QStringLiteral("deviceId"));
    if (deviceId && sameFingerprint(*deviceId, values.fingerprint)) {
        co_return jsonResponse(412, QStringLiteral("Self-discovered"));
    }
    if (!isDiscoverable(controller)) {
        co_return jsonResponse(404, QStringLiteral("Not available"));
    }
    if (request.queryParameter(QStringLiteral("announce"))) {
        std::optional<int> port;
        if (const std::optional<QString> portText = request.queryParameter(QStringLiteral("port"))) {
            bool ok = false;
            const int number = portText->toInt(&ok);
            if (ok) {
                port = number;
            }
        } else {
            port = values.port;
        }
        addLog(container,
            QStringLiteral("[TCP] Received /INFO from ") + remote + QLatin1Char(':')
                + (port ? QString::number(*port) : QStringLiteral("invalid")));
        if (port && isPortInRange(*port)) {
            // Not awaited: the caller has its answer before the probe goes back to it.
            reverseProbe(container, remote, *port, deviceId);
        }
    }
    co_return answerWith(container, hostRegisterDto(container, values));
}

QCoro::Task<HttpResponse> handleHello(
    HttpRequest& request, PairingApiController& controller, DeviceRouteValues values)
{
    ProviderContainer& container = controller.container();
    if (!isDiscoverable(controller)) {
        co_return jsonResponse(404, QStringLiteral("Not available"));
    }
    // Before the body is read, so that a refused stranger costs next to nothing.
    const QString certificate = request.peerCertificateFingerprint();
    const bool paired
        = !certificate.isEmpty() && container.read(favoriteDevicesProvider).findByFingerprint(certificate);
    if (!paired && !controller.unpairedHelloLimiter().tryAcquire(request.remoteAddress())) {
        co_return jsonResponse(429, QStringLiteral("Too many requests"));
    }
    std::variant<RegisterDto, HttpResponse> body = co_await readDeviceBody<RegisterDto>(request);
    if (auto* refusal = std::get_if<HttpResponse>(&body)) {
        co_return *refusal;
    }
    const RegisterDto dto = std::get<RegisterDto>(body);
    if (sameFingerprint(dto.fingerprint, values.fingerprint)) {
        co_return jsonResponse(412, QStringLiteral("Self-discovered"));
    }
    if (auto refusal = certificateRefusal(container, request, QStringLiteral("/HELLO"), dto.fingerprint)) {
        co_return *refusal;
    }
    if (!isAcceptedVersion(dto.version)) {
        co_return jsonResponse(405, QStringLiteral("Not allowed"));
    }
    if (!dto.port || !isPortInRange(*dto.port)) {
        co_return jsonResponse(400, QStringLiteral("Sender port is invalid"));
    }
    const Device device = deviceFromRegisterDto(dto, request.remoteAddress(), *dto.port);
    addLog(container,
        QStringLiteral("[TCP] Received /HELLO from ") + dto.alias + QStringLiteral(", ")
            + endpointText(device.ip, device.port));
    container.read(hostNearbyDevicesProvider).recordDevice(device);
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    const UpdateFavoriteAddressAction update { device.fingerprint, device.alias, device.ip, device.port };
    co_await container.read(favoriteDevicesProvider).dispatch(update);
    co_return answerWith(container, hostRegisterDto(container, values));
}

FavoriteDevice buildPairCandidate(ProviderContainer& container, const PairDto& request,
    const QString& verifiedFingerprint, const QString& remoteAddress, int serverPort)
{
    const RegisterDto& info = request.info;
    FavoriteDevice candidate;
    candidate.id = QUuid::createUuid().toString(QUuid::Id128);
    candidate.fingerprint = verifiedFingerprint.toLower();
    candidate.ip = remoteAddress;
    candidate.port = info.port.value_or(serverPort);
    candidate.alias = info.alias;
    candidate.deviceType = info.deviceType.value_or(DeviceType::unknown);
    candidate.deviceModel = info.deviceModel;
    candidate.pairId = request.pairId;
    const std::optional<FavoriteDevice> existing
        = container.read(favoriteDevicesProvider).findByFingerprint(candidate.fingerprint);
    return withNewEntryRights(candidate, existing, isFileHostingSupported(),
        container.read(settingsProvider).state().defaultAllowWrite);
}

QCoro::Task<HttpResponse> handlePair(
    HttpRequest& request, PairingApiController& controller, DeviceRouteValues values)
{
    ProviderContainer& container = controller.container();
    const QString remote = request.remoteAddress();
    if (!controller.pairLimiter().tryAcquire(remote)) {
        co_return jsonResponse(429, QStringLiteral("Too many requests"));
    }
    if (!isDiscoverable(controller)) {
        co_return jsonResponse(404, QStringLiteral("Not available"));
    }
    // Without a client certificate the check below fails whatever the body says.
    if (request.peerCertificateFingerprint().isEmpty()) {
        co_return *certificateRefusal(container, request, QStringLiteral("/PAIR"), {});
    }
    std::variant<PairDto, HttpResponse> body = co_await readDeviceBody<PairDto>(request);
    if (auto* refusal = std::get_if<HttpResponse>(&body)) {
        co_return *refusal;
    }
    const PairDto pair = std::get<PairDto>(body);
    const RegisterDto& info = pair.info;
    if (auto refusal = certificateRefusal(container, request, QStringLiteral("/PAIR"), info.fingerprint)) {
        co_return *refusal;
    }

    // From the pending test to making this request pending there is no suspension point, so
    // two requests cannot both become pending.
    const ServerState state = controller.context().currentState();
    std::shared_ptr<PendingPairRequest> earlier;
    if (state.pairResponseHandler) {
        const bool sameSender
            = state.pairFingerprint && sameFingerprint(*state.pairFingerprint, info.fingerprint);
        // The same device asking again takes the waiting request over: its earlier connection
        // may be one whose link dropped without a close, which no answer would reach.
        earlier = sameSender ? controller.pendingPair() : nullptr;
        if (!earlier || !(earlier->channel() == *state.pairResponseHandler)) {
            co_return jsonResponse(sameSender ? 429 : 409, QStringLiteral("Blocked by another session"));
        }
    }
    if (!isAcceptedVersion(info.version)) {
        co_return jsonResponse(405, QStringLiteral("Not allowed"));
    }
    const std::optional<FavoriteDevice> known
        = container.read(favoriteDevicesProvider).findByFingerprint(info.fingerprint);
    if (container.read(settingsProvider).state().blockUnpaired && (!known || !known->pairId)) {
        co_return jsonResponse(404, QStringLiteral("Not available"));
    }
    addLog(
        container, QStringLiteral("[TCP] Received /PAIR from ") + info.alias + QStringLiteral(", ") + remote);

    // The body's fingerprint was checked against the certificate above; the certificate's is
    // the one the sender proved.
    const QString fingerprint = request.peerCertificateFingerprint().toLower();
    const std::shared_ptr<PendingPairRequest> pending
        = earlier ? earlier : std::make_shared<PendingPairRequest>();
    // A requester that has gone can be answered no more: its request ends there, its page
    // closes, and the next device may ask.
    const CompletionSignal answered
        = pending->waitForAnswer(buildPairCandidate(container, pair, fingerprint, remote, values.port), known,
            request.connectionClosed());
    const PairResponseChannel channel = pending->channel();
    if (!earlier) {
        controller.setPendingPair(pending);
        controller.context().updateState(setPendingPair(fingerprint, channel));
    }
    // Cleared only while it is still this request that waits: a restart may have begun a
    // new server state in the meantime.
    const auto clearOwnPending = [&controller, channel] {
        controller.context().updateState(
            [channel](const OptionalServerState& current) -> OptionalServerState {
                if (current && current->pairResponseHandler == channel) {
                    return clearPendingPair()(current);
                }
                return current;
            });
    };

    try {
        container.read(hostWindowProvider).bringWindowForward();
        if (!earlier) {
            if (!pending->answer() && container.read(hostPairRequestPageProvider).canShowPairRequestPage()) {
                // Not awaited: the page stays when a newer request takes this one's place.
                openPairRequestPage(container, pending, controller.pairAnswerTimeout());
            } else {
                pending->answerWithin(controller.pairAnswerTimeout());
            }
        }
        co_await answered;
    } catch (...) {
        if (pending->isAnsweredTo(answered)) {
            channel.answer(false);
            clearOwnPending();
        }
        throw;
    }
    if (!pending->isAnsweredTo(answered)) {
        // A newer request of the same device waits for the answer in this one's place.
        co_return jsonResponse(429, QStringLiteral("Blocked by another session")).closingConnection();
    }
    const bool accepted = pending->answer().value_or(false);
    channel.answer(false); // closes the channel; a later answer has no effect
    clearOwnPending();

    if (!accepted) {
        addLog(container,
            QStringLiteral("[TCP] Declined pairing with ") + info.alias + QStringLiteral(", ") + remote);
        co_return jsonResponse(403, QStringLiteral("Pairing request declined"));
    }
    addLog(container,
        QStringLiteral("[TCP] Approved pairing with ") + info.alias + QStringLiteral(", ") + remote);
    const std::optional<FavoriteDevice> stored
        = container.read(favoriteDevicesProvider).findByFingerprint(fingerprint);
    co_return jsonResponse(200,
        toMap(PairDto { hostRegisterDto(container, values), stored ? stored->id : pending->candidate().id }));
}

void answerPairRequest(ProviderContainer& container, bool accepted)
{
    const OptionalServerState& state = container.read(serverProvider).state();
    if (state && state->pairResponseHandler) {
        state->pairResponseHandler->answer(accepted);
    }
}

} // namespace wendaro
