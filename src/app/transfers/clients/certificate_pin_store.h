#pragma once

#include "core/identity/fingerprint.h"
#include "core/providers/provider_container.h"

#include <functional>
#include <optional>
#include <QHash>
#include <QList>
#include <QString>

namespace wendaro {

// "host:port" with the host lower-cased: the key of both pin tables.
QString pinCacheKey(const QString& host, int port);

// The fingerprints' texts joined by the separator (the pool keys of pinned connections).
QString joinedFingerprints(const QList<Fingerprint>& fingerprints, QChar separator);

// Per address and port: the fingerprints callers expect (each for 120 s) and the one seen in
// the last TLS handshake. Requests take a snapshot of the expectations when they are sent,
// so an expectation that expires or a table that is emptied never loosens a request in flight.
class CertificatePinStore {
public:
    static constexpr qint64 kExpectationLifetimeUs = 120LL * 1000 * 1000;
    static constexpr qsizetype kMaxObserved = 256;

    // Wall-clock time in microseconds since the epoch; tests pass their own clock.
    using Clock = std::function<qint64()>;
    explicit CertificatePinStore(Clock clock = {});

    void expectFingerprint(const Fingerprint& fingerprint, const QString& host, int port);
    std::optional<Fingerprint> observedFingerprint(const QString& host, int port) const;
    void recordObservedFingerprint(const Fingerprint& fingerprint, const QString& host, int port);
    bool acceptsPinnedFingerprint(const Fingerprint& fingerprint, const QString& host, int port);

    // The unexpired expectations of host and port, sorted.
    QList<Fingerprint> expectedFingerprints(const QString& host, int port);

private:
    void purgeExpiredExpectations();
    qint64 now() const;

    Clock m_clock;
    QHash<QString, Fingerprint> m_observed;
    QHash<QString, QHash<Fingerprint, qint64>> m_expected;
};

inline const Provider<CertificatePinStore> certificatePinStoreProvider { "certificatePinStoreProvider",
    [](ProviderContainer&) { return std::make_shared<CertificatePinStore>(); } };

} // namespace wendaro
