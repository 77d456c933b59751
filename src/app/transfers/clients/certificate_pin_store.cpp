/*
 * Keeps two tables keyed by host and port: expected fingerprints with their expiry times, and the
 * last fingerprint observed. Expired expectations are dropped on access rather than by a timer:
 * adding one sweeps the whole table, while a lookup cleans just the entry it reads. Expiry times
 * and the clock are both in microseconds.
 */
#include "transfers/clients/certificate_pin_store.h"

#include "core/records/network_endpoint.h"

#include <algorithm>
#include <QDateTime>
#include <QStringList>

namespace wendaro {

namespace {

void dropExpired(QHash<Fingerprint, qint64>& expiries, qint64 now)
{
    // erase() returns the following element, so the loop advances only when it keeps one. An entry
    // lives through its expiry microsecond: one added at 0 is kept at 120000000 and dropped at
    // 120000001.
    for (auto it = expiries.begin(); it != expiries.end();)
        it = it.value() < now ? expiries.erase(it) : std::next(it);
}

} // namespace

QString pinCacheKey(const QString& host, int port)
{
    return endpointText(host.toLower(), port);
}

QString joinedFingerprints(const QList<Fingerprint>& fingerprints, QChar separator)
{
    QStringList texts;
    texts.reserve(fingerprints.size());
    for (const Fingerprint& fingerprint : fingerprints)
        texts.append(fingerprint.toString());
    return texts.join(separator);
}

CertificatePinStore::CertificatePinStore(Clock clock)
    : m_clock(std::move(clock))
{
}

qint64 CertificatePinStore::now() const
{
    // Qt's clock counts milliseconds, hence the factor of 1000.
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch() * 1000;
}

void CertificatePinStore::purgeExpiredExpectations()
{
    const qint64 current = now();
    for (auto it = m_expected.begin(); it != m_expected.end();) {
        dropExpired(*it, current);
        it = it->isEmpty() ? m_expected.erase(it) : std::next(it);
    }
}

void CertificatePinStore::expectFingerprint(const Fingerprint& fingerprint, const QString& host, int port)
{
    // Sweeping every host here keeps endpoints that are never looked up again from piling up.
    purgeExpiredExpectations();
    // Expecting the same fingerprint again replaces its expiry, which restarts the lifetime; other
    // fingerprints of the endpoint keep theirs.
    m_expected[pinCacheKey(host, port)].insert(fingerprint, now() + kExpectationLifetimeUs);
}

std::optional<Fingerprint> CertificatePinStore::observedFingerprint(const QString& host, int port) const
{
    const auto it = m_observed.constFind(pinCacheKey(host, port));
    if (it == m_observed.cend())
        return std::nullopt;
    return *it;
}

void CertificatePinStore::recordObservedFingerprint(
    const Fingerprint& fingerprint, const QString& host, int port)
{
    // A bound on what a scan of many addresses leaves behind. Pinned requests compare against
    // the expectations they took when sent, so forgetting observations cuts none in flight.
    if (m_observed.size() >= kMaxObserved)
        m_observed.clear();
    m_observed.insert(pinCacheKey(host, port), fingerprint);
}

QList<Fingerprint> CertificatePinStore::expectedFingerprints(const QString& host, int port)
{
    const QString key = pinCacheKey(host, port);
    const auto it = m_expected.find(key);
    if (it == m_expected.end())
        return {};
    dropExpired(*it, now());
    QList<Fingerprint> result = it->keys();
    // Removes the endpoint's empty inner table; result is a copy, so it outlives the erase.
    if (result.isEmpty())
        m_expected.erase(it);
    // QHash yields keys in no fixed order; sorting gives the same set the same list, and so the
    // same joined text.
    std::sort(result.begin(), result.end());
    return result;
}

bool CertificatePinStore::acceptsPinnedFingerprint(
    const Fingerprint& fingerprint, const QString& host, int port)
{
    const QList<Fingerprint> expected = expectedFingerprints(host, port);
    return expected.isEmpty() || expected.contains(fingerprint);
}

} // namespace wendaro
