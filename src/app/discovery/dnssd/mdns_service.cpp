/*
 * Advertises this device over DNS-SD, browses for others and verifies each one found before it
 * counts as present. A sighting passes from the browser through the resolve queue to
 * resolveAndVerify(), then to verifyEndpoints(), which uses a known endpoint or races probes
 * against the candidate addresses, and ends in recordEndpoint(). Starts and stops of the browse go
 * through one operation chain. Two counters mark outdated work: the generation changes when
 * browsing is stopped from outside, the run with every start or end of a browser. Coroutines check
 * them, and that the service still exists, after waiting.
 */
#include "discovery/dnssd/mdns_service.h"

#include "core/clock/steady_now.h"
#include "core/identity/security_notifier.h"
#include "core/logging/logger.h"
#include "core/logging/network_log_notifier.h"
#include "core/records/network_endpoint.h"
#include "core/settings/settings_notifier.h"
#include "discovery/dnssd/dnssd_awaiting.h"
#include "discovery/dnssd/mdns_advertised_service.h"
#include "discovery/dnssd/mdns_candidate_ranking.h"
#include "discovery/multicast/nearby_sighting_hooks.h"
#include "discovery/network/local_addresses.h"
#include "discovery/network/network_state_notifier.h"

#include <algorithm>
#include <exception>
#include <QPointer>

namespace wendaro {

namespace {

const Logger kLog(QStringLiteral("Mdns"));

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Runs the step to its end; a failure that reaches here is logged under the step's label
// and goes no further.
QCoro::Task<void> guarded(QString label, QCoro::Task<void> step)
{
    try {
        // Awaited inside the try block, so exceptions thrown after a suspension are caught as
        // well.
        co_await std::move(step);
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Unexpected mDNS ") + label + QStringLiteral(" failure"),
            QString::fromUtf8(error.what()));
    }
}

std::optional<QString> txtValue(const MdnsServiceSighting& service, const char* key)
{
    const auto found = service.txt.constFind(QString::fromLatin1(key));
    // A missing key gives no value, while a key without a value gives an empty text; callers treat
    // the two differently.
    return found == service.txt.cend() ? std::nullopt : std::optional<QString>(*found);
}

// The announced fingerprint as compared and probed: lower case, none when missing or empty.
std::optional<QString> expectedFingerprint(const std::optional<QString>& fingerprint)
{
    if (!fingerprint || fingerprint->isEmpty()) {
        return std::nullopt;
    }
    return fingerprint->toLower();
}

// The probes of one service's candidates: the next one starts when every try so far has
// failed or when the stagger fires, the first device that answers ends the race, and every
// other try is then cancelled.
struct CandidateRace {
    // finished <= started <= total holds throughout; finished == started means that no probe is in
    // flight.
    int total = 0;
    int started = 0;
    int finished = 0;
    std::optional<QString> expected;
    std::optional<Device> winner;
    // One token per started try, so that settle() can cancel those still running.
    QList<ProbeCancelToken> tries;
    CompletionSignal done;
    QTimer stagger;
    std::function<bool()> isCurrent;
    std::function<void()> startNext;

    void settle()
    {
        // A race settles once; later calls change nothing.
        if (done.isCompleted()) {
            return;
        }
        // Stopped first, so that the timer starts no further candidate for a decided race.
        stagger.stop();
        for (const ProbeCancelToken& other : std::as_const(tries)) {
            other->cancel();
        }
        done.complete();
    }
};

QCoro::Task<void> runCandidateTry(
    std::shared_ptr<CandidateRace> race, QCoro::Task<std::optional<Device>> probe)
{
    const std::optional<Device> device = co_await std::move(probe);
    // Counted before the decisions below, which compare it with started and total.
    ++race->finished;
    // The race is decided already, so a late answer cannot replace the winner.
    if (race->done.isCompleted()) {
        co_return;
    }
    // The probe checks the fingerprint already; an answer from another device never counts.
    if (device && (!race->expected || device->fingerprint.toLower() == *race->expected)) {
        // Set before settle(), because completing the signal lets raceCandidates() read it.
        race->winner = device;
        race->settle();
    } else if (!race->isCurrent() || race->finished == race->total) {
        // Either the browse is outdated or this was the last candidate. The race then ends without
        // a winner.
        race->settle();
    } else if (race->finished == race->started) {
        race->startNext(); // nothing left in flight: no reason to wait for the stagger
    }
}

} // namespace

MdnsService::MdnsService(ProviderContainer& container, MdnsServiceOptions options)
    : m_container(container)
    , m_options(std::move(options))
    , m_resolves(m_options.resolveRetryBaseDelay)
{
    // The clock and the network list can be supplied through the options; the real ones fill in
    // where none is given.
    if (!m_options.clock) {
        m_options.clock = steadyNow;
    }
    if (!m_options.ownNetworks) {
        m_options.ownNetworks = listOwnNetworks;
    }
    m_recoveryTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the retries are due after 1 s, 2 s and 4 s.
    m_recoveryTimer.setTimerType(Qt::PreciseTimer);
}

MdnsService::~MdnsService()
{
    m_recoveryTimer.stop();
}

// Advertising -----------------------------------------------------------------------------

QCoro::Task<void> MdnsService::startAdvertising(int port)
{
    // An active advertisement stays as it is, even when another port is asked for.
    if (m_advertisement) {
        co_return;
    }
    if (m_pendingAdvertiseStart) {
        // A second start waits for the first instead of registering twice. The signal is copied
        // because the member may be reset during the wait.
        const CompletionSignal pending = *m_pendingAdvertiseStart;
        co_await pending;
        co_return;
    }
    QPointer<MdnsService> self(this);
    CompletionSignal own;
    m_pendingAdvertiseStart = own;
    // Named before the co_await: GCC 12 may destroy temporaries of a co_await expression twice.
    QCoro::Task<void> startup = guarded(QStringLiteral("advertise startup"), advertise(port));
    co_await std::move(startup);
    // The member is cleared only if it still holds this start's signal, since a stop may have
    // reset it and a later start may have set its own.
    if (self && m_pendingAdvertiseStart && m_pendingAdvertiseStart->isSameAs(own)) {
        m_pendingAdvertiseStart.reset();
    }
    // Completed in every case, also when the service is gone, or those waiting for this start
    // would never resume.
    own.complete();
}

QCoro::Task<void> MdnsService::advertise(int port)
{
    const QString name = advertisedServiceName(m_container.read(settingsProvider).state().deviceName);
    const DnsSdServiceSpec spec { name, kMdnsServiceType, quint16(port),
        advertisedTxtItems(ownFingerprint(), localIps()) };
    auto registration = std::make_unique<DnsSdRegistration>();
    // The handlers use this pointer to recognise their own registration; a signal from a replaced
    // one is ignored.
    DnsSdRegistration* raw = registration.get();
    connect(raw, &DnsSdOperation::failed, this,
        [this, raw](const DnsSdError& error) { onAdvertisementFailed(raw, error); });
    // A name found taken on another computer is replaced by the daemon ("Name #2").
    connect(raw, &DnsSdRegistration::registered, this, [this, raw](const QString& registered) {
        if (m_advertisement.get() == raw) {
            m_advertisedName = registered;
        }
    });
    // Stored before start(), because the handlers act only for the registration that the member
    // holds.
    m_advertisement = std::move(registration);
    // The requested name stands in until the daemon reports the one it registered.
    m_advertisedName = name;
    try {
        raw->start(spec);
        // No longer the current registration, so there is nothing to announce in the log.
        if (m_advertisement.get() != raw) {
            co_return;
        }
        addLog(QStringLiteral("[mDNS] Advertising ") + quoted(name) + QStringLiteral(" on ")
            + kMdnsServiceType + QStringLiteral(" port ") + QString::number(port));
    } catch (const DnsSdError& error) {
        if (error.isNameConflict()) {
            // This platform's daemon refuses a taken name instead of renaming the service.
            addLog(QStringLiteral("[mDNS] Advertise name already exists: ") + name);
        } else {
            kLog.warning(QStringLiteral("Failed to advertise mDNS service"), error.text());
            addLog(QStringLiteral("[mDNS] Advertise failed: ") + error.text());
        }
        // Released after a refused start, as startAdvertising() would otherwise take the leftover
        // object for a running advertisement.
        if (m_advertisement.get() == raw) {
            m_advertisement.reset();
        }
    }
}

void MdnsService::onAdvertisementFailed(DnsSdRegistration* registration, const DnsSdError& error)
{
    // A late failure of an earlier registration must not stop the present one.
    if (m_advertisement.get() != registration) {
        return;
    }
    if (error.isNameConflict()) {
        addLog(QStringLiteral("[mDNS] Advertise name already exists: ") + m_advertisedName);
    } else {
        kLog.warning(QStringLiteral("mDNS advertise stream failed"), error.text());
        addLog(QStringLiteral("[mDNS] Advertise failed: ") + error.text());
    }
    // The request has ended either way; without this a later start would think it runs.
    guarded(QStringLiteral("advertise cleanup"), stopAdvertising());
}

QCoro::Task<void> MdnsService::stopAdvertising()
{
    QPointer<MdnsService> self(this);
    // A start under way is allowed to finish first; otherwise it could leave an advertisement
    // behind after this stop.
    if (m_pendingAdvertiseStart) {
        const CompletionSignal pending = *m_pendingAdvertiseStart;
        co_await pending;
        if (!self) {
            co_return;
        }
    }
    m_pendingAdvertiseStart.reset();
    stopAdvertisementNow();
}

void MdnsService::stopAdvertisementNow()
{
    // Taken out of the member first, so the service counts as not advertising from here on. A
    // second call finds nothing and returns.
    std::unique_ptr<DnsSdRegistration> registration = std::move(m_advertisement);
    if (!registration) {
        return;
    }
    // Disconnected before stopping, so that nothing from the old request reaches the handlers any
    // more.
    registration->disconnect(this);
    registration->stop();
    // It may be the sender of the failure being handled.
    registration.release()->deleteLater();
    addLog(QStringLiteral("[mDNS] Stopped advertising ") + quoted(m_advertisedName));
}

// Browsing --------------------------------------------------------------------------------

QCoro::Task<void> MdnsService::startBrowsing()
{
    // Taken at the call, not when the queued operation runs: a stopBrowsing() in between changes
    // the generation and makes this start void.
    const int generation = m_browseGeneration;
    cancelRecovery();
    // An explicit start gets the full number of recovery attempts again.
    m_recoveryRetries = 0;
    std::function<QCoro::Task<void>()> start
        = [this, generation] { return startBrowseIfCurrent(generation); };
    co_await queueBrowseOperation(std::move(start));
}

QCoro::Task<void> MdnsService::stopBrowsing()
{
    // Raised at once, before the stop has its turn in the queue, so that queued starts, resolves
    // and recoveries of the old generation give up on their own.
    ++m_browseGeneration;
    cancelRecovery();
    m_recoveryRetries = 0;
    std::function<QCoro::Task<void>()> stop = [this]() -> QCoro::Task<void> {
        stopBrowse();
        co_return;
    };
    co_await queueBrowseOperation(std::move(stop));
}

QCoro::Task<void> MdnsService::queueBrowseOperation(std::function<QCoro::Task<void>()> operation)
{
    // The guard wraps the whole operation, so a failure is logged and does not reach the caller of
    // startBrowsing() or stopBrowsing().
    QCoro::Task<void> queued
        = guarded(QStringLiteral("browse operation"), m_operationChain.run(std::move(operation)));
    co_await std::move(queued);
}

QCoro::Task<void> MdnsService::startBrowseIfCurrent(int generation)
{
    // Checked when the operation gets its turn. With a browser already present, a repeated start
    // does nothing.
    if (generation == m_browseGeneration && !m_browser) {
        startBrowse();
    }
    co_return;
}

bool MdnsService::isCurrentBrowse(int generation, const DnsSdBrowser* browser) const
{
    // The generation alone is not enough: a recovery replaces the browser within the same
    // generation.
    return generation == m_browseGeneration && browser && m_browser.get() == browser;
}

void MdnsService::startBrowse()
{
    const int generation = m_browseGeneration;
    const QString fingerprint = ownFingerprint();
    // Every sighting of this browser carries this number. With run 1 started, stopBrowse() makes
    // it 2 and the next start 3, so work from run 1 no longer matches.
    const int run = ++m_browseRun;
    m_browser = std::make_unique<DnsSdBrowser>();
    DnsSdBrowser* raw = m_browser.get();
    connect(raw, &DnsSdBrowser::serviceFound, this, [=, this](const DnsSdService& service) {
        if (!isCurrentBrowse(generation, raw)) {
            return;
        }
        // The step answers false only when the resolve failed, which makes the queue retry. An
        // unexpected exception is logged and answered with true, so it is not retried.
        m_resolves.found(service, [=, this](DnsSdService sighting) -> QCoro::Task<bool> {
            const QString label = QStringLiteral("resolve ") + sighting.name;
            try {
                QCoro::Task<bool> resolving = resolveAndVerify(sighting, fingerprint, run, generation, raw);
                co_return co_await std::move(resolving);
            } catch (const std::exception& error) {
                kLog.warning(QStringLiteral("Unexpected mDNS ") + label + QStringLiteral(" failure"),
                    QString::fromUtf8(error.what()));
            }
            co_return true;
        });
    });
    connect(raw, &DnsSdBrowser::serviceLost, this, [=, this](const DnsSdService& service) {
        if (isCurrentBrowse(generation, raw)) {
            // The queue forgets the name first, which ends pending retries; only then is a
            // recorded endpoint reported as lost.
            m_resolves.lost(service.name);
            handleServiceLost(service.name, run);
        }
    });
    connect(raw, &DnsSdOperation::failed, this,
        [=, this](const DnsSdError& error) { onBrowseFailed(generation, raw, error); });
    try {
        raw->start(kMdnsServiceType);
        if (m_browser.get() != raw) {
            return;
        }
        // Noted only after a successful start; handleBrowseFailure() measures from here how long
        // the browse lasted.
        m_browseStartedAt = now();
        addLog(QStringLiteral("[mDNS] Browsing ") + kMdnsServiceType);
    } catch (const std::exception& error) {
        // Without a reachable daemon this happens at once; the other means of discovery go on.
        const QString text = QString::fromUtf8(error.what());
        kLog.warning(QStringLiteral("Failed to start mDNS browse"), text);
        addLog(QStringLiteral("[mDNS] Browse failed: ") + text);
        // Clears the unused browser first, since startBrowseIfCurrent() refuses to start while one
        // exists.
        stopBrowse();
        scheduleBrowseRecovery(generation);
    }
}

void MdnsService::stopBrowse()
{
    // Emptied before anything else, so isCurrentBrowse() is false for the old browser during the
    // rest of the cleanup.
    std::unique_ptr<DnsSdBrowser> browser = std::move(m_browser);
    m_browseStartedAt.reset();
    // Invalidates verifications still waiting for a probe; the maps cleared below no longer belong
    // to them.
    ++m_browseRun;
    m_resolvedServices.clear();
    m_verifications.clear();
    m_resolves.clear();
    if (!browser) {
        return;
    }
    browser->disconnect(this);
    browser->stop();
    // It may be the sender of the failure being handled.
    browser.release()->deleteLater();
    addLog(QStringLiteral("[mDNS] Stopped browsing ") + kMdnsServiceType);
}

void MdnsService::cancelRecovery()
{
    m_recoveryTimer.stop();
    // Each scheduling connects a new closure, so the old one is removed too, or a later timeout
    // would run both.
    m_recoveryTimer.disconnect(this);
}

void MdnsService::scheduleBrowseRecovery(int generation)
{
    // One recovery at a time, and none for a browse that was stopped meanwhile.
    if (generation != m_browseGeneration || m_recoveryTimer.isActive()) {
        return;
    }
    if (m_recoveryRetries >= kMaxRecoveryRetries) {
        addLog(QStringLiteral("[mDNS] Browse recovery stopped after 3 retries; refresh to retry"));
        return;
    }
    // The delay doubles with each attempt: n = 0, 1, 2 gives one, two and four times the base
    // delay.
    const int n = m_recoveryRetries++;
    m_recoveryTimer.disconnect(this);
    connect(&m_recoveryTimer, &QTimer::timeout, this, [this, generation] {
        m_recoveryTimer.disconnect(this);
        // Goes through the queue like every other start, so it cannot overlap with a stop; the
        // generation is checked again there.
        queueBrowseOperation([this, generation] { return startBrowseIfCurrent(generation); });
    });
    m_recoveryTimer.start(m_options.recoveryBaseDelay * (1 << n));
}

void MdnsService::onBrowseFailed(int generation, DnsSdBrowser* browser, const DnsSdError& error)
{
    if (!isCurrentBrowse(generation, browser)) {
        return;
    }
    // Resolve failures arrive on the resolvers, so whatever the browser reports ends the browse.
    kLog.warning(QStringLiteral("mDNS browse stream failed"), error.text());
    addLog(QStringLiteral("[mDNS] Browse failed: ") + error.text());
    // The cleanup is queued, not done here. The browser pointer serves only for comparison, as the
    // object may be gone by then.
    queueBrowseOperation([this, generation, browser] { return handleBrowseFailure(generation, browser); });
}

QCoro::Task<void> MdnsService::handleBrowseFailure(int generation, DnsSdBrowser* browser)
{
    // A stop or an earlier failure may have had its turn in the queue first; this browser is then
    // no longer the current one.
    if (!isCurrentBrowse(generation, browser)) {
        co_return;
    }
    // A browse that ran for at least kFreshRetriesAfter counts as having worked, so its failure
    // starts a new series of retries instead of using up the old one.
    if (m_browseStartedAt && now() - *m_browseStartedAt >= kFreshRetriesAfter) {
        m_recoveryRetries = 0;
    }
    // The old browser has to go before the recovery, which starts only when there is none. The
    // generation stays the same, so the recovery remains valid.
    stopBrowse();
    scheduleBrowseRecovery(generation);
}

QCoro::Task<bool> MdnsService::resolveAndVerify(
    DnsSdService service, QString ownFingerprint, int run, int generation, DnsSdBrowser* browser)
{
    // The service can be destroyed while this coroutine waits; a QPointer then reads as null,
    // whereas `this` would dangle.
    QPointer<MdnsService> self(this);
    std::optional<DnsSdResolvedService> resolved;
    std::optional<DnsSdError> failure;
    try {
        QCoro::Task<DnsSdResolvedService> resolving = resolveDnsSdService(service, m_options.resolveTimeout);
        resolved = co_await std::move(resolving);
    } catch (const DnsSdError& error) {
        // Only kept here and reported below, because logging needs the service and its existence
        // is checked first.
        failure = error;
    }
    if (!self) {
        // True although nothing was resolved: it tells the queue that there is nothing to retry.
        co_return true;
    }
    if (failure) {
        if (failure->isTimeout()) {
            addLog(QStringLiteral("[mDNS] Resolve failed for ") + service.name);
        } else {
            kLog.warning(QStringLiteral("Failed to resolve mDNS service ") + service.name, failure->text());
            addLog(QStringLiteral("[mDNS] Resolve failed for ") + service.name + QStringLiteral(": ")
                + failure->text());
        }
        // The only answer that makes the queue try again.
        co_return false;
    }
    // This platform's daemon has no combined address lookup: the host's A records are asked
    // for separately, and the TXT address list stands in when they do not come.
    QStringList hostAddresses;
    try {
        QCoro::Task<QList<QHostAddress>> query
            = queryIpv4Addresses(resolved->hostTarget, service.interfaceIndex, m_options.addressQueryTimeout);
        const QList<QHostAddress> addresses = co_await std::move(query);
        for (const QHostAddress& address : addresses) {
            hostAddresses.append(address.toString());
        }
    } catch (const DnsSdError& error) {
        // Not a failure of the resolve: the list stays empty and the verification goes on with the
        // TXT addresses.
        kLog.fine(
            QStringLiteral("No address of ") + resolved->hostTarget + QStringLiteral(": ") + error.text());
    }
    // Both waits are over. A browse that was stopped or replaced meanwhile must not record
    // anything.
    if (!self || !isCurrentBrowse(generation, browser)) {
        co_return true;
    }
    MdnsServiceSighting sighting { service.name, resolved->port, hostAddresses, resolved->txt };
    QCoro::Task<void> verification = guarded(QStringLiteral("verify ") + service.name,
        verifyMdnsService(std::move(sighting), ownFingerprint, run));
    // A failure in the verification is logged by guarded(), so the resolve still counts as done
    // and is not repeated.
    co_await std::move(verification);
    co_return true;
}

// Verification ----------------------------------------------------------------------------

QCoro::Task<void> MdnsService::verifyMdnsService(MdnsServiceSighting service, QString ownFingerprint, int run)
{
    if (run != m_browseRun) {
        co_return;
    }
    const std::optional<QString> fingerprint = txtValue(service, "fp");
    // This computer's own advertisement shows up in its browse as well and is dropped here. A
    // service without a fingerprint passes on.
    if (fingerprint && fingerprint->toLower() == ownFingerprint.toLower()) {
        co_return;
    }
    const std::optional<QString> version = txtValue(service, "v");
    // "L10" passes and "2" is dropped; a missing or empty version is let through.
    if (version && !version->isEmpty() && !version->startsWith(QLatin1Char('L'))) {
        co_return;
    }
    // Keyed by fingerprint where there is one, so that one device seen under two service names is
    // verified once at a time. The name stands in otherwise.
    const QString key = expectedFingerprint(fingerprint).value_or(service.name);
    if (const auto running = m_verifications.constFind(key); running != m_verifications.cend()) {
        // Copied, because the entry may be removed from the map during the wait. The caller shares
        // the wait and probes nothing itself.
        const CompletionSignal shared = *running;
        co_await shared;
        co_return;
    }
    QPointer<MdnsService> self(this);
    CompletionSignal own;
    m_verifications.insert(key, own);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> verification = verifyEndpoints(service, fingerprint, run);
        co_await std::move(verification);
    } catch (...) {
        // Held back until the entry is removed and the signal completed; rethrowing at once would
        // leave the waiting callers suspended.
        failure = std::current_exception();
    }
    // stopBrowse() may have cleared the map and a newer verification may have taken the key, so
    // only this one's own signal is removed.
    if (self && m_verifications.contains(key) && m_verifications.value(key).isSameAs(own)) {
        m_verifications.remove(key);
    }
    own.complete();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> MdnsService::verifyEndpoints(
    MdnsServiceSighting service, std::optional<QString> fingerprint, int run)
{
    if (run != m_browseRun) {
        co_return;
    }
    QPointer<MdnsService> self(this);
    NearbySightingHooks& nearby = m_container.read(nearbySightingHooksProvider);
    const std::optional<QString> expected = expectedFingerprint(fingerprint);
    // Without an announced fingerprint no listed device can be matched, and the candidates are
    // always probed.
    std::optional<Device> known = expected ? nearby.deviceByFingerprint(expected) : std::nullopt;
    const std::optional<QString> txtAddresses = txtValue(service, "ip4");
    if (known && !isPrivateIpv4(known->ip)) {
        // Listed at a public source address (a multicast sender's first address, say) while
        // the service names a private one: the private one is probed, so that every means of
        // discovery lists the device at the same address.
        const QStringList all = rankCandidateAddresses(txtAddresses, service.hostAddresses, {}, std::nullopt);
        // Only then is the listed address given up; if the service offers no private address, the
        // public one remains the known one.
        if (std::any_of(all.cbegin(), all.cend(), [](const QString& ip) { return isPrivateIpv4(ip); })) {
            known.reset();
        }
    }
    const std::optional<QString> knownIp = known ? std::optional<QString>(known->ip) : std::nullopt;
    // The known address scores 1000 and so leads the list, but only when the service itself names
    // it.
    const QStringList candidates
        = rankCandidateAddresses(txtAddresses, service.hostAddresses, localIps(), knownIp);
    if (candidates.isEmpty()) {
        co_return;
    }
    const auto isKnownEndpoint = [&](const std::optional<Device>& device) {
        return device && device->port == service.port && candidates.contains(device->ip);
    };
    // The device is listed at this port and at one of the announced addresses, so no probe is
    // needed.
    if (isKnownEndpoint(known)) {
        recordEndpoint(service, *known, fingerprint, true);
        co_return;
    }
    const QStringList probed
        = probeOrder(candidates, m_options.ownNetworks(), knownIp, service.hostAddresses);
    // The probed list may be empty when every candidate belongs to this computer. The race then
    // yields no device at once.
    QCoro::Task<std::optional<Device>> race = raceCandidates(probed, service.port, expected, run);
    const std::optional<Device> device = co_await std::move(race);
    // The probes can outlast the browse; a result for an older run is discarded.
    if (!self || run != m_browseRun) {
        co_return;
    }
    if (device) {
        recordEndpoint(service, *device, fingerprint, false);
        co_return;
    }
    if (expected) {
        // Looked up again because other means of discovery may have listed the device while the
        // probes ran.
        const std::optional<Device> listedNow = nearby.deviceByFingerprint(expected);
        if (isKnownEndpoint(listedNow)) {
            recordEndpoint(service, *listedNow, fingerprint, true);
            co_return;
        }
    }
    addLog(QStringLiteral("[mDNS] Could not verify any endpoint for ") + service.name + QStringLiteral(" in ")
        + candidates.join(QLatin1Char(',')));
}

QCoro::Task<std::optional<Device>> MdnsService::raceCandidates(
    QStringList candidates, int port, std::optional<QString> expected, int run)
{
    if (candidates.isEmpty()) {
        co_return std::nullopt;
    }
    const auto race = std::make_shared<CandidateRace>();
    race->total = int(candidates.size());
    race->expected = expected;
    QPointer<MdnsService> self(this);
    // Also false once the service is destroyed, and evaluated in that order, so the member is read
    // only while it exists.
    race->isCurrent = [self, run] { return self && run == self->m_browseRun; };
    // Holds the race weakly: the tries and the waiter keep it alive, not its own function.
    race->startNext = [weak = std::weak_ptr<CandidateRace>(race), self, candidates, port, expected] {
        const std::shared_ptr<CandidateRace> race = weak.lock();
        // The stagger timer repeats, so it may fire after the last candidate has been started.
        if (!race || race->done.isCompleted() || race->started >= race->total) {
            return;
        }
        // Settling here also wakes the waiter, which would otherwise wait for probes that no
        // longer matter. Past this check `self` is known to be valid.
        if (!race->isCurrent()) {
            race->settle();
            return;
        }
        const ProbeCancelToken cancel = std::make_shared<ProbeCancel>();
        race->tries.append(cancel);
        // Takes the next address in probe order and counts it as started before the probe begins,
        // so a probe that ends at once is compared with the right number.
        const QString candidate = candidates[race->started++];
        QCoro::Task<std::optional<Device>> probe = self->m_container.read(nearbySightingHooksProvider)
                                                       .probeHello(candidate, port, expected, cancel);
        // Not awaited: the try reports into the race when it ends.
        runCandidateTry(race, std::move(probe));
    };
    // With three candidates, the second starts at the first interval, or earlier if the first
    // probe fails before that; the third follows in the same way.
    race->stagger.setInterval(m_options.candidateStagger);
    QObject::connect(
        &race->stagger, &QTimer::timeout, &race->stagger, [weak = std::weak_ptr<CandidateRace>(race)] {
            if (const std::shared_ptr<CandidateRace> race = weak.lock()) {
                race->startNext();
            }
        });
    // Started before the first try: if that try settles the race at once, settle() stops the
    // timer, whereas the reverse order would set it running again.
    race->stagger.start();
    race->startNext();
    const CompletionSignal done = race->done;
    co_await done;
    // Empty when every probe failed or the browse became outdated.
    co_return race->winner;
}

void MdnsService::recordEndpoint(const MdnsServiceSighting& service, const Device& device,
    const std::optional<QString>& fingerprint, bool known)
{
    if (service.port != device.port) {
        addLog(QStringLiteral("[mDNS] ") + service.name + QStringLiteral(" advertised port ")
            + QString::number(service.port) + QStringLiteral(", but reported ")
            + QString::number(device.port));
    }
    // The announced fingerprint goes first, in lower case; the device's own is used when the
    // service named none.
    const QString recorded = expectedFingerprint(fingerprint).value_or(device.fingerprint.toLower());
    // Stored under the service name, the only thing handleServiceLost() can look it up by. A new
    // verification of the same name replaces the old endpoint.
    m_resolvedServices.insert(service.name, ResolvedService { device.ip, device.port, recorded });
    const QString endpoint = endpointText(device.ip, device.port);
    addLog((known ? QStringLiteral("[mDNS] Using known endpoint ") : QStringLiteral("[mDNS] Verified "))
        + service.name + QStringLiteral(" at ") + endpoint);
    m_container.read(nearbySightingHooksProvider).markPresence(recorded, PresenceSource::mdns);
}

void MdnsService::handleServiceLost(const QString& name, int run)
{
    if (run != m_browseRun) {
        return;
    }
    const auto found = m_resolvedServices.constFind(name);
    // The service was never verified, so nothing was marked present for it and there is nothing to
    // withdraw.
    if (found == m_resolvedServices.cend()) {
        return;
    }
    // A copy, because the removal in the next line invalidates the iterator.
    const ResolvedService lost = *found;
    m_resolvedServices.remove(name);
    addLog(QStringLiteral("[mDNS] Lost ") + name + QStringLiteral(" at ") + lost.ip);
    m_container.read(nearbySightingHooksProvider).markServiceLost(lost.fingerprint, lost.ip, lost.port);
}

// Shared reads ----------------------------------------------------------------------------

QString MdnsService::ownFingerprint() const
{
    // Lower case, like the announced fingerprints it is compared with.
    return m_container.read(securityProvider).state().certificateHash.toLower();
}

QStringList MdnsService::localIps() const
{
    return m_container.read(networkStateProvider).state().localIps;
}

void MdnsService::addLog(const QString& text, std::source_location where) const
{
    m_container.read(networkLogProvider).addLog(text, where);
}

} // namespace wendaro
