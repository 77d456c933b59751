/*
 * Decides which paired device a request acts as and whether it may read or write. checkPairing
 * takes the device from the request's pairId and holds it against the connection's certificate,
 * while refuseUnpairedConnection has only the certificate to go by. Both refuse an unknown device
 * through one helper, so the client gets the same 401 from either.
 */
#include "hosting/checks/pairing_check.h"

#include "core/files/file_error_code.h"
#include "core/logging/network_log_notifier.h"
#include "core/paired/favorite_devices_notifier.h"
#include "hosting/http/api_responses.h"
#include "hosting/http/peer_certificate_check.h"

namespace wendaro {

namespace {

HttpResponse refuseUnknownDevice(
    ProviderContainer& container, const HttpRequest& request, const QString& reason)
{
    container.read(networkLogProvider)
        .addLog(QStringLiteral("[TCP] Rejected Files request from ") + request.remoteAddress()
            + QStringLiteral(": ") + reason);
    return errorResponse(401, fileErrorCodeName(FileErrorCode::unpaired), QStringLiteral("Unpaired devices"));
}

} // namespace

std::optional<FavoriteDevice> findFavoriteByPairId(ProviderContainer& container, const QString& pairId)
{
    return container.read(favoriteDevicesProvider).findById(pairId);
}

PairingCheckResult checkPairing(ProviderContainer& container, const HttpRequest& request,
    const std::optional<QString>& pairId, bool read, bool write)
{
    if (!pairId || pairId->isEmpty() || pairId->size() > kMaxPairIdLength) {
        return errorResponse(
            400, fileErrorCodeName(FileErrorCode::unpaired), QStringLiteral("Missing pairId"));
    }
    const std::optional<FavoriteDevice> device = findFavoriteByPairId(container, *pairId);
    // The id selects the device, then the certificate must be that same device's: another paired
    // device's certificate fails here. Only the log tells the two causes apart.
    if (!device || !presentsCertificate(request, device->fingerprint)) {
        return refuseUnknownDevice(container, request,
            device ? QStringLiteral("certificate does not match") : QStringLiteral("unpaired"));
    }
    // Writing needs the read right too: with allowRead off and allowWrite on, a write is answered
    // "read-not-allowed".
    if ((read || write) && !device->allowRead) {
        return errorResponse(
            403, fileErrorCodeName(FileErrorCode::readNotAllowed), QStringLiteral("Read is disabled"));
    }
    if (write && !device->allowWrite) {
        return errorResponse(
            403, fileErrorCodeName(FileErrorCode::writeNotAllowed), QStringLiteral("Write is disabled"));
    }
    return *device;
}

std::optional<HttpResponse> refuseUnpairedConnection(ProviderContainer& container, const HttpRequest& request)
{
    const QString& presented = request.peerCertificateFingerprint();
    // An empty fingerprint is never looked up, so a connection without a certificate cannot match
    // a stored device.
    if (!presented.isEmpty() && container.read(favoriteDevicesProvider).findByFingerprint(presented)) {
        return std::nullopt;
    }
    return refuseUnknownDevice(container, request, QStringLiteral("unpaired"));
}

PairingCheckResult checkPairingForRead(ProviderContainer& container, const HttpRequest& request)
{
    return checkPairing(container, request, request.queryParameter(QStringLiteral("pairId")), true, false);
}

} // namespace wendaro
