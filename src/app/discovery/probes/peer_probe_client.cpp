/*
 * Asks a single address whether a peer answers there and turns the answer into a device. The hello
 * and info probes each build a request and hand it to one shared exchange, which sends it, reads
 * the body together with the certificate of the same connection, and compares the fingerprint the
 * peer states with both the expected one and the presented one. The exchange throws when the
 * request or the decoding fails and returns nothing on a mismatch it has logged. The two probes
 * turn such exceptions into an empty result, and only the hello probe logs them.
 */
#include "discovery/probes/peer_probe_client.h"

#include "core/identity/device_info.h"
#include "core/identity/security_notifier.h"
#include "core/json/json_value.h"
#include "core/logging/network_log_notifier.h"
#include "core/records/mapping_error.h"
#include "core/records/network_endpoint.h"
#include "core/settings/settings_notifier.h"
#include "hosting/server/server_notifier.h"
#include "transfers/clients/certificate_pin_store.h"
#include "transfers/clients/http_client_set.h"
#include "transfers/clients/peer_request.h"
#include "transfers/clients/peer_urls.h"

#include <exception>
#include <qcoro/qcorosignal.h>
#include <QSslConfiguration>
#include <stdexcept>

namespace wendaro {

namespace {

// Shared by two cases, an expected fingerprint that cannot be parsed and a certificate refused by
// the pin, so both read the same in the log.
const char* const kOtherDevice = "The answer came from another device than expected";

// Throws for anything but a JSON object, so a foreign web server answering on the port ends as a
// failed probe.
RegisterDto decodeAnswer(const QByteArray& body)
{
    const std::optional<JsonValue> value = JsonValue::parse(body);
    if (!value || !value->isObject()) {
        throw std::runtime_error("The answer is not a JSON object");
    }
    return fromMap<RegisterDto>(*value);
}

} // namespace

PeerProbeClient::PeerProbeClient(ProviderContainer& container)
    : m_container(container)
{
}

// The running server wins over the settings for alias and port, because the settings may have been
// edited since it started. With a server on port 5000 and 6000 in the settings, peers are told
// 5000.
RegisterDto PeerProbeClient::ownRegisterDto() const
{
    const SettingsState& settings = m_container.read(settingsProvider).state();
    const OptionalServerState& server = m_container.read(serverProvider).state();
    RegisterDto dto;
    dto.alias = server ? server->alias : settings.deviceName;
    dto.deviceModel = m_container.read(deviceInfoProvider).deviceModel;
    dto.deviceType = m_container.read(deviceInfoProvider).deviceType;
    dto.fingerprint = m_container.read(securityProvider).state().fingerprint().toString();
    dto.port = server ? server->port : settings.port;
    dto.version = kProtocolVersion;
    return dto;
}

// The default argument of `where` is evaluated at the call, so the entry carries the caller's
// source position and not this one.
void PeerProbeClient::addLog(const QString& text, std::source_location where) const
{
    m_container.read(networkLogProvider).addLog(text, where);
}

// There are three outcomes: a device, nothing after a mismatch that is already logged here, or an
// exception that the calling probe has to catch.
QCoro::Task<std::optional<Device>> PeerProbeClient::exchange(QString ip, int port, PeerRequest request,
    std::optional<QString> expectedFingerprint, ProbeCancelToken cancel)
{
    std::optional<Fingerprint> expected;
    if (expectedFingerprint) {
        expected = Fingerprint::fromHex(*expectedFingerprint);
        if (!expected) {
            // Names no certificate, so no device can be the expected one; nothing is sent.
            throw std::runtime_error(kOtherDevice);
        }
        m_container.read(certificatePinStoreProvider).expectFingerprint(*expected, ip, port);
        // The request carries its own expectation, so an entry of the pin store that expires
        // or is replaced meanwhile cannot loosen it.
        request.expectedFingerprint = expected;
    }
    std::unique_ptr<PeerCall> call = m_container.read(httpClientsProvider).shortClient().start(request);
    // A call that has already finished would not signal again, so waiting for `finished` then
    // would never resume.
    if (!call->isFinished()) {
        if (cancel) {
            // The abort function holds a plain pointer to the call. It has to be cleared after the
            // wait, before `call` is released, or a late cancel would reach a destroyed object.
            cancel->setAbort([raw = call.get()] { raw->cancel(); });
        }
        co_await qCoro(call.get(), &PeerCall::finished);
        if (cancel) {
            cancel->setAbort({});
        }
    }
    if (call->failure() != PeerFailure::none) {
        if (call->failure() == PeerFailure::pinRejected) {
            // A probe checks who answers at an address, not a pairing: the certificate it
            // expected is the one the device announced.
            throw std::runtime_error(kOtherDevice);
        }
        throw call->error();
    }
    // Body and certificate are both copied out of the reply first, because the call is released
    // below, before the answer is judged.
    const QByteArray body = call->reply()->readAll();
    // The certificate of the connection that carried this very answer: a table of seen
    // certificates could have been overwritten by a concurrent handshake with the same
    // address, or have forgotten it.
    const QSslCertificate presented = call->reply()->sslConfiguration().peerCertificate();
    call.reset();

    RegisterDto answer = decodeAnswer(body);
    if (!answer.version.startsWith(QLatin1Char('L'))) {
        throw std::runtime_error("Unsupported protocol version " + answer.version.toStdString());
    }
    // First check: the stated fingerprint against the one the caller expected. It is skipped when
    // nothing was expected, as in a subnet scan.
    if (expected && !statesFingerprint(answer.fingerprint, *expected)) {
        addLog(QStringLiteral("[TCP] Device fingerprint mismatch from ") + ip + QStringLiteral(": expected ")
            + expected->toString() + QStringLiteral(", got ") + answer.fingerprint);
        co_return std::nullopt;
    }
    // Second check, made for every answer: the stated fingerprint must belong to the certificate
    // of this connection. A connection without a usable certificate gives no observed fingerprint
    // and counts as a mismatch.
    const std::optional<Fingerprint> observed = Fingerprint::ofCertificate(presented);
    if (!observed || !statesFingerprint(answer.fingerprint, *observed)) {
        addLog(QStringLiteral("[TCP] Certificate fingerprint mismatch from ") + ip
            + QStringLiteral(": expected DTO ") + answer.fingerprint + QStringLiteral(", observed TLS ")
            + (observed ? observed->toString() : QStringLiteral("none")));
        co_return std::nullopt;
    }
    // From here on the device carries the value computed from the certificate, not the text the
    // peer sent.
    answer.fingerprint = observed->toString();
    co_return deviceFromRegisterDto(answer, ip, port);
}

// An empty result covers a cancelled probe, a mismatch and a failure alike. Only the failure adds
// the "Failed" entry here, since a mismatch was logged by exchange().
QCoro::Task<std::optional<Device>> PeerProbeClient::postHello(
    QString ip, int port, std::optional<QString> expectedFingerprint, ProbeCancelToken cancel)
{
    // Tested before anything is built or logged, so a probe given up while queued leaves no trace.
    if (cancel && cancel->isCancelled()) {
        co_return std::nullopt;
    }
    PeerRequest request;
    request.method = "POST";
    request.url = apiUrl(ApiRoute::hello, ip, port);
    request.body = toJsonText(ownRegisterDto());
    addLog(QStringLiteral("[TCP] Sending /HELLO to ") + endpointText(ip, port));
    QString failure;
    try {
        // Named first: GCC 12 may destroy a temporary of a co_await expression twice.
        QCoro::Task<std::optional<Device>> exchanging
            = exchange(ip, port, std::move(request), std::move(expectedFingerprint), cancel);
        std::optional<Device> device = co_await std::move(exchanging);
        co_return device;
    } catch (const std::exception& error) {
        // Aborting the request surfaces as an ordinary failure, so the token tells a wanted abort
        // from a real error. This is why `cancel` is copied into exchange() and not moved.
        if (cancel && cancel->isCancelled()) {
            co_return std::nullopt;
        }
        failure = QString::fromStdString(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    addLog(
        QStringLiteral("[TCP] Failed /HELLO to ") + endpointText(ip, port) + QStringLiteral(": ") + failure);
    co_return std::nullopt;
}

// Takes no cancel token, so a request once sent runs to its own end. A failure leaves no log entry
// here, while a fingerprint mismatch is still logged by exchange().
QCoro::Task<std::optional<Device>> PeerProbeClient::probeInfo(
    QString ip, int port, bool announce, std::optional<QString> expectedFingerprint)
{
    QueryParameters query { { QStringLiteral("deviceId"),
        m_container.read(securityProvider).state().certificateHash } };
    // The port is added only while the server runs, as there is otherwise no port on which this
    // device could be probed back.
    if (announce) {
        query.append({ QStringLiteral("announce"), QStringLiteral("true") });
        if (const OptionalServerState& server = m_container.read(serverProvider).state()) {
            query.append({ QStringLiteral("port"), QString::number(server->port) });
        }
    }
    PeerRequest request;
    request.url = apiUrl(ApiRoute::info, ip, port, query);
    try {
        std::optional<Device> device
            = co_await exchange(ip, port, std::move(request), std::move(expectedFingerprint));
        co_return device;
    } catch (...) {
        // The callers log what they need.
    }
    co_return std::nullopt;
}

} // namespace wendaro
