/*
 * Carries out a pair request from the question to the stored entry. sendPairRequest() asks the
 * user, builds a candidate, posts it with the expected fingerprint and, on a valid answer, stores
 * the pairId and returns the entry as stored. Failures are first noted in flags and then turned
 * into one notice, by reportFailure() where the HTTP status or a lost connection decides.
 * ensurePairedFavorite() is the short way for a device that already has a pairId.
 */
#include "discovery/pairing/client_pairing_service.h"

#include "core/json/json_value.h"
#include "core/logging/network_log_notifier.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/paired/new_favorite_rights.h"
#include "core/records/mapping_error.h"
#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_pairing_hooks.h"
#include "discovery/pairing/client_pairing_prompts.h"
#include "discovery/pairing/client_this_device.h"
#include "hosting/checks/file_hosting_support.h"
#include "hosting/routes/host_nearby_devices.h"
#include "transfers/clients/certificate_pin_store.h"
#include "transfers/clients/http_client_set.h"
#include "transfers/clients/peer_urls.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QUuid>

namespace wendaro {

namespace {

// Hosts before this one refused a sender whose certificate did not match its claim with
// 403 too: that is a fault in the handshake, not the host user's decline.
bool isCertificateRefusal(const QByteArray& body)
{
    // A body that is no JSON, or has no string "message", does not count as a certificate refusal,
    // so a 403 with such a body is taken as a decline.
    const std::optional<JsonValue> answer = JsonValue::parse(body);
    const JsonValue* message = answer ? answer->member(u"message") : nullptr;
    return message && message->isString()
        && message->toString() == QLatin1String("Certificate does not match");
}

} // namespace

PairingService::PairingService(ProviderContainer& container)
    : m_container(container)
{
}

FavoriteDevice PairingService::buildCandidate(
    const Device& device, const std::optional<FavoriteDevice>& existing) const
{
    // Address, port, type and model come from the device as it was found now, since they may have
    // changed since the last pairing; the id and alias of a known entry are kept. The fingerprint
    // is stored in lower case.
    FavoriteDevice candidate;
    candidate.id = existing ? existing->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    candidate.fingerprint = device.fingerprint.toLower();
    candidate.ip = device.ip;
    candidate.port = device.port;
    candidate.alias = existing ? existing->alias : device.alias;
    candidate.deviceType = device.deviceType;
    candidate.deviceModel = device.deviceModel;
    return withNewEntryRights(candidate, existing, isFileHostingSupported(),
        m_container.read(settingsProvider).state().defaultAllowWrite);
}

PairDto PairingService::pairRequest(const FavoriteDevice& candidate) const
{
    return PairDto { registerDtoFromDevice(m_container.read(thisDeviceProvider).state()), candidate.id };
}

// The device is taken by value because the coroutine still needs it after several suspensions,
// when a caller's object may be gone.
QCoro::Task<std::optional<FavoriteDevice>> PairingService::sendPairRequest(Device device, bool confirm)
{
    ClientPairingPrompts& prompts = m_container.read(clientPairingPromptsProvider);
    if (confirm && prompts.isNavigatorMounted()) {
        auto asking = prompts.confirmPairRequest(device);
        const bool confirmed = co_await asking;
        if (!confirmed)
            co_return std::nullopt;
    }
    FavoriteDevicesNotifier& devices = m_container.read(favoriteDevicesProvider);
    // Looked up after the question, so that a change made to the entry while the sheet was open is
    // included. The same snapshot goes into the store action later, beside the candidate built
    // from it.
    const std::optional<FavoriteDevice> seen = devices.findByFingerprint(device.fingerprint);
    const FavoriteDevice candidate = buildCandidate(device, seen);
    const QString name = shownName(candidate);
    const PairDto request = pairRequest(candidate);

    // A stated fingerprint that is not 40 hex digits names no certificate: the request fails
    // below as a certificate mismatch would, without being sent.
    const std::optional<Fingerprint> pinned = Fingerprint::fromHex(device.fingerprint);
    // The expectation is registered before the request goes out, for the same address and port
    // that the device gives to the request's URL.
    if (pinned)
        m_container.read(certificatePinStoreProvider).expectFingerprint(*pinned, device.ip, device.port);
    m_container.read(networkLogProvider)
        .addLog(QStringLiteral("[TCP] Sending /PAIR to ") + device.alias + QStringLiteral(", ") + device.ip);
    const auto translations = currentTranslations();
    if (prompts.isNavigatorMounted())
        prompts.showSuccess(translations->pairing().requestSent(name));

    PeerRequest post;
    post.method = QByteArrayLiteral("POST");
    post.url = apiUrl(ApiRoute::pair, device);
    post.expectedFingerprint = pinned;
    post.body = toJsonText(request);

    // The handlers below only fill these flags, because C++ allows no co_await inside a catch
    // block and reportFailure() has to be awaited.
    int failedStatus = -1;
    bool unreachable = false;
    bool httpFailure = false;
    bool declined = false;
    bool pinRefused = false;
    try {
        // Thrown inside the try so that it takes the same path as a real mismatch: httpFailure and
        // pinRefused are set and the fingerprint notice is shown.
        if (!pinned)
            throw PeerHttpError(PeerFailure::pinRejected,
                QStringLiteral("Certificate of the peer does not match the paired one"));
        PeerHttpClient& client = m_container.read(httpClientsProvider).pairingClient();
        const QByteArray body = co_await client.send(post);
        const PairDto answer = fromJsonText<PairDto>(body);
        // The answer must state the fingerprint that was pinned and carry a pairId. Otherwise
        // control leaves the try with httpFailure still false, just as after a MappingError, and
        // the user is told of an invalid response.
        if (statesFingerprint(answer.info.fingerprint, *pinned) && !answer.pairId.isEmpty()) {
            // On the entry as it stands once the answer is in: a hello or an edit that came
            // during the exchange keeps what it changed.
            const FavoriteDeviceAction pair
                = PairFavoriteDeviceAction { candidate.with(&FavoriteDevice::pairId, answer.pairId), seen,
                      std::nullopt };
            auto storing = devices.dispatch(pair);
            co_await storing;
            // Read back from the store rather than taken from the candidate, so that the notice
            // and the caller get the entry as it was really stored. If it is not found, no success
            // notice appears and the caller gets nothing.
            const std::optional<FavoriteDevice> paired = devices.findByFingerprint(device.fingerprint);
            // It has just answered: list it now. A computer paired by its address, with the
            // scans off, would otherwise stay off the Browse tab until the next refresh.
            m_container.read(hostNearbyDevicesProvider).recordDevice(device);
            if (prompts.isNavigatorMounted() && paired)
                prompts.showSuccess(currentTranslations()->devices().pairedWith(shownName(*paired)));
            co_return paired;
        }
    } catch (const PeerHttpError& error) {
        httpFailure = true;
        // Stays -1 when the failure carried no HTTP status, so the status code is not read for a
        // failure of another kind.
        failedStatus = error.failure() == PeerFailure::status ? error.statusCode() : -1;
        // A 403 with the certificate message leaves declined false and ends in the notice with
        // code 403; another 403 is reported as declined.
        declined = failedStatus == 403 && !isCertificateRefusal(error.body());
        // A certificate other than the pinned one answered: the device is there, but it is not
        // the one that was found, which the person must be told rather than that it is offline.
        pinRefused = error.failure() == PeerFailure::pinRejected;
        unreachable
            = error.failure() == PeerFailure::connection || error.failure() == PeerFailure::connectTimeout;
    } catch (const MappingError&) {
    }
    if (!httpFailure) {
        if (prompts.isNavigatorMounted())
            prompts.showError(currentTranslations()->errors().pairingInvalidResponse(name));
        co_return std::nullopt;
    }
    // Tested before reportFailure(), which is not given this flag and would show the mismatch as a
    // failure with code -1.
    if (pinRefused) {
        if (prompts.isNavigatorMounted())
            prompts.showError(currentTranslations()->errors().fingerprintMismatch());
        co_return std::nullopt;
    }
    co_await reportFailure(device, name, failedStatus, unreachable, declined);
    co_return std::nullopt;
}

QCoro::Task<void> PairingService::reportFailure(
    const Device& device, const QString& name, int status, bool unreachable, bool declined)
{
    ClientPairingPrompts& prompts = m_container.read(clientPairingPromptsProvider);
    // The recheck runs before the navigator test on purpose of its side effect: it updates the
    // nearby list even when no notice can be shown. It also decides between "could not pair" and
    // "offline".
    if (unreachable) {
        const bool answers = co_await recheckDeviceAfterPairFailure(device);
        if (!prompts.isNavigatorMounted())
            co_return;
        if (answers)
            prompts.showError(currentTranslations()->errors().couldNotPairWith(name));
        else
            prompts.showError(currentTranslations()->devices().isOffline(name));
        co_return;
    }
    if (!prompts.isNavigatorMounted())
        co_return;
    const auto translations = currentTranslations();
    if (declined) {
        prompts.showError(translations->errors().pairingDeclined(name));
        co_return;
    }
    // A declined 403 has already returned. A 429 uses the success style because the request is
    // still waiting for approval, not refused. The default also takes failures without a status,
    // which show -1 as their code.
    switch (status) {
    case 409:
        prompts.showError(translations->errors().pairingBusy(name));
        break;
    case 429:
        prompts.showSuccess(translations->pairing().waitingForApproval(name));
        break;
    default:
        prompts.showError(translations->errors().pairingFailedWithCode(name, QString::number(status)));
    }
}

QCoro::Task<bool> PairingService::recheckDeviceAfterPairFailure(Device device)
{
    HostNearbyDevices& discovery = m_container.read(hostNearbyDevicesProvider);
    // The known fingerprint goes along with the address, so the request names the device that is
    // meant and not just a place on the network.
    auto probe = discovery.requestDevice(device.ip, device.port, device.fingerprint);
    const std::optional<Device> found = co_await probe;
    if (!found) {
        m_container.read(clientPairingHooksProvider).removeNearbyDevice(device.ip);
        co_return false;
    }
    // Records what the probe returned, not the device passed in, so that the list gets the newer
    // details.
    discovery.recordDevice(*found);
    co_return true;
}

QCoro::Task<std::optional<FavoriteDevice>> PairingService::ensurePairedFavorite(Device device)
{
    const std::optional<FavoriteDevice> existing
        = m_container.read(favoriteDevicesProvider).findByFingerprint(device.fingerprint);
    // An entry with an empty pairId counts as not paired and leads to a new request;
    // buildCandidate() then reuses that entry's id and alias.
    if (existing && existing->pairId && !existing->pairId->isEmpty())
        co_return existing;
    co_return co_await sendPairRequest(device, true);
}

} // namespace wendaro
