#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/register_dto.h"
#include "discovery/probes/probe_cancel.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>
#include <source_location>

namespace wendaro {

struct PeerRequest;

// Asks one address whether an instance of this system listens there, through the hello or
// the info request over the short pinned client. An answer counts only when its version
// starts with "L", its fingerprint is the expected one (when one is expected) and it is the
// fingerprint of the certificate that very connection presented. A probe never throws: any
// failure yields no device.
class PeerProbeClient {
public:
    explicit PeerProbeClient(ProviderContainer& container);
    virtual ~PeerProbeClient() = default;
    PeerProbeClient(const PeerProbeClient&) = delete;
    PeerProbeClient& operator=(const PeerProbeClient&) = delete;

    // How this device describes itself, from the running server or else the settings.
    RegisterDto ownRegisterDto() const;

    // POST "/zelcor/remote/hello" with ownRegisterDto() as the body. A cancelled probe yields
    // nothing and logs no failure.
    virtual QCoro::Task<std::optional<Device>> postHello(QString ip, int port,
        std::optional<QString> expectedFingerprint = std::nullopt, ProbeCancelToken cancel = {});
    // GET "/zelcor/remote/info"; with announce the peer is asked to probe this device back.
    virtual QCoro::Task<std::optional<Device>> probeInfo(
        QString ip, int port, bool announce, std::optional<QString> expectedFingerprint = std::nullopt);

protected:
    ProviderContainer& container() const { return m_container; }

private:
    // The common steps; throws on any failure, answers nothing on a logged mismatch.
    QCoro::Task<std::optional<Device>> exchange(QString ip, int port, PeerRequest request,
        std::optional<QString> expectedFingerprint, ProbeCancelToken cancel = {});
    void addLog(const QString& text, std::source_location where = std::source_location::current()) const;

    ProviderContainer& m_container;
};

inline const Provider<PeerProbeClient> peerProbeClientProvider { "peerProbeClientProvider",
    [](ProviderContainer& container) { return std::make_shared<PeerProbeClient>(container); } };

} // namespace wendaro
