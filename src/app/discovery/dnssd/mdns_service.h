#pragma once

#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/record.h"
#include "discovery/dnssd/dnssd_browser.h"
#include "discovery/dnssd/dnssd_registration.h"
#include "discovery/dnssd/mdns_resolve_queue.h"
#include "discovery/network/own_networks.h"
// Last: moc fails on <coroutine> when it comes before the Qt headers.
#include "core/async/completion_signal.h"
#include "core/async/operation_chain.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <source_location>

namespace wendaro {

// The endpoint under which a browsed service was verified.
struct ResolvedService {
    WENDARO_RECORD(ResolvedService)

    QString ip;
    int port = 0;
    QString fingerprint;

    static auto fields()
    {
        return std::tuple { field("ip", &ResolvedService::ip), field("port", &ResolvedService::port),
            field("fingerprint", &ResolvedService::fingerprint) };
    }
};

// What a browse learnt of one service once resolved.
struct MdnsServiceSighting {
    QString name;
    int port = 0;
    QStringList hostAddresses;
    QMap<QString, QString> txt;
};

struct MdnsServiceOptions {
    // A monotonic clock; tests give their own.
    std::function<std::chrono::microseconds()> clock;
    // The first recovery waits this long, each further one twice as long.
    std::chrono::milliseconds recoveryBaseDelay { 1000 };
    std::chrono::milliseconds resolveTimeout { 5000 };
    // A failed resolve is tried again after this long, then twice and four times as long.
    std::chrono::milliseconds resolveRetryBaseDelay { 1000 };
    std::chrono::milliseconds addressQueryTimeout { 1500 };
    // A candidate that has not answered yet does not hold up the next one for longer.
    std::chrono::milliseconds candidateStagger { 250 };
    // This computer's own addresses and subnets; tests give their own.
    std::function<QList<OwnNetwork>()> ownNetworks;
};

// Advertises this device's server as a DNS-SD service and browses for the others. A found
// service is never trusted as such: its addresses are probed until one answers with the
// advertised fingerprint. None of the four operations fails; each step logs its failures.
class MdnsService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRecoveryRetries = 3;
    static constexpr std::chrono::seconds kFreshRetriesAfter { 60 };

    explicit MdnsService(ProviderContainer& container, MdnsServiceOptions options = {});
    ~MdnsService() override;

    QCoro::Task<void> startAdvertising(int port);
    QCoro::Task<void> stopAdvertising();
    QCoro::Task<void> startBrowsing();
    QCoro::Task<void> stopBrowsing();

    // The steps after a resolve and a loss, for the run of the browse that saw them.
    QCoro::Task<void> verifyMdnsService(MdnsServiceSighting service, QString ownFingerprint, int run);
    void handleServiceLost(const QString& name, int run);

    bool isAdvertising() const { return m_advertisement != nullptr; }
    bool isBrowsing() const { return m_browser != nullptr; }
    bool isRecoveryPending() const { return m_recoveryTimer.isActive(); }
    int recoveryRetries() const { return m_recoveryRetries; }
    int browseRun() const { return m_browseRun; }
    const QMap<QString, ResolvedService>& resolvedServices() const { return m_resolvedServices; }

private:
    QCoro::Task<void> advertise(int port);
    void stopAdvertisementNow();
    void onAdvertisementFailed(DnsSdRegistration* registration, const DnsSdError& error);

    QCoro::Task<void> queueBrowseOperation(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> startBrowseIfCurrent(int generation);
    void startBrowse();
    void stopBrowse();
    void scheduleBrowseRecovery(int generation);
    void cancelRecovery();
    bool isCurrentBrowse(int generation, const DnsSdBrowser* browser) const;
    void onBrowseFailed(int generation, DnsSdBrowser* browser, const DnsSdError& error);
    QCoro::Task<void> handleBrowseFailure(int generation, DnsSdBrowser* browser);
    // False when the resolve failed.
    QCoro::Task<bool> resolveAndVerify(
        DnsSdService service, QString ownFingerprint, int run, int generation, DnsSdBrowser* browser);

    QCoro::Task<void> verifyEndpoints(
        MdnsServiceSighting service, std::optional<QString> fingerprint, int run);
    // Probes the candidates in order, the next one when the last failed or after the
    // stagger; the first device that answers wins and the other probes are cancelled.
    QCoro::Task<std::optional<Device>> raceCandidates(
        QStringList candidates, int port, std::optional<QString> expected, int run);
    void recordEndpoint(const MdnsServiceSighting& service, const Device& device,
        const std::optional<QString>& fingerprint, bool known);

    QString ownFingerprint() const;
    QStringList localIps() const;
    void addLog(const QString& text, std::source_location where = std::source_location::current()) const;
    std::chrono::microseconds now() const { return m_options.clock(); }

    ProviderContainer& m_container;
    MdnsServiceOptions m_options;

    std::unique_ptr<DnsSdRegistration> m_advertisement;
    QString m_advertisedName;
    std::optional<CompletionSignal> m_pendingAdvertiseStart;

    std::unique_ptr<DnsSdBrowser> m_browser;
    std::optional<std::chrono::microseconds> m_browseStartedAt;
    OperationChain m_operationChain;
    QTimer m_recoveryTimer;
    int m_recoveryRetries = 0;
    int m_browseGeneration = 0;
    int m_browseRun = 0;
    QMap<QString, ResolvedService> m_resolvedServices;
    QHash<QString, CompletionSignal> m_verifications;
    MdnsResolveQueue m_resolves;
};

inline const Provider<MdnsService> mdnsServiceProvider { "mdnsServiceProvider",
    [](ProviderContainer& container) { return std::make_shared<MdnsService>(container); } };

} // namespace wendaro
