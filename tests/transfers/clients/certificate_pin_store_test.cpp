/*
 * Checks the store that ties certificate fingerprints to a host and port, and the two checks built
 * on it. Expected fingerprints expire and decide whether a certificate is accepted; observed ones
 * record what a peer presented. Time comes from a clock function that returns a plain field, so
 * the tests move it by hand and never wait.
 */
#include "core/identity/pem_text.h"
#include "core/identity/security_context_generator.h"
#include "core/logging/network_log_notifier.h"
#include "transfers/clients/certificate_pin_store.h"
#include "transfers/clients/certificate_pinning.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

// The store's clock counts in microseconds, a million to the second.
constexpr qint64 kSecond = 1000 * 1000;
const QString kAText = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kBText = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
const Fingerprint kA = Fingerprint::parse(kAText);
const Fingerprint kB = Fingerprint::parse(kBText);

struct PinStoreFixture : ::testing::Test {
    qint64 now = 1'700'000'000 * kSecond;
    // The lambda reads the field at each call, so changing `now` moves the store's time at once.
    CertificatePinStore store { [this] { return now; } };
};

TEST_F(PinStoreFixture, AcceptsAnythingWithoutExpectationAndRecordsIt)
{
    EXPECT_TRUE(store.acceptsPinnedFingerprint(kB, "10.0.0.5", 41288));
    // Recorded from upper-case text and read back equal to the lower-case value, so case does not
    // matter. The port is part of the key: 41289 finds nothing.
    store.recordObservedFingerprint(Fingerprint::parse(kBText.toUpper()), "10.0.0.5", 41288);
    EXPECT_EQ(store.observedFingerprint("10.0.0.5", 41288), kB);
    EXPECT_EQ(store.observedFingerprint("10.0.0.5", 41289), std::nullopt);
}

TEST_F(PinStoreFixture, ExpectationHoldsFor120Seconds)
{
    struct Case {
        qint64 ageSeconds;
        bool acceptsOther;
    };
    // The limit is inclusive: at 120 seconds the expectation still holds, at 121 it is gone. From
    // then on any fingerprint is accepted again, so acceptsOther also tells whether the list must
    // be empty.
    for (const Case c : { Case { 119, false }, Case { 120, false }, Case { 121, true } }) {
        // A new store for each row, so that no expectation from an earlier row is left when the
        // clock is set back.
        CertificatePinStore pins { [this] { return now; } };
        const qint64 registeredAt = now;
        // Registered as HOST.local and looked up as host.local: the host name is matched without
        // regard to case.
        pins.expectFingerprint(Fingerprint::parse(kAText.toUpper()), "HOST.local", 1);
        now = registeredAt + c.ageSeconds * kSecond;
        EXPECT_EQ(pins.acceptsPinnedFingerprint(kB, "host.local", 1), c.acceptsOther) << c.ageSeconds;
        EXPECT_TRUE(pins.acceptsPinnedFingerprint(kA, "host.local", 1)) << c.ageSeconds;
        EXPECT_EQ(pins.expectedFingerprints("host.local", 1).isEmpty(), c.acceptsOther) << c.ageSeconds;
        now = registeredAt;
    }
}

TEST_F(PinStoreFixture, SeveralExpectationsAndRenewal)
{
    store.expectFingerprint(kA, "h", 1);
    now += 100 * kSecond;
    store.expectFingerprint(kB, "h", 1);
    EXPECT_EQ(store.expectedFingerprints("h", 1), (QList<Fingerprint> { kA, kB }));
    store.expectFingerprint(kA, "h", 1); // moves A's expiry
    // It is now 200 seconds since A was first registered, past the limit, but only 100 since its
    // renewal and since B. Both hold, and the renewal has not changed their order.
    now += 100 * kSecond;
    EXPECT_EQ(store.expectedFingerprints("h", 1), (QList<Fingerprint> { kA, kB }));
    // Several expectations are alternatives: matching one is enough, and this fingerprint matches
    // neither.
    EXPECT_FALSE(store.acceptsPinnedFingerprint(Fingerprint::parse(QString(40, QLatin1Char('c'))), "h", 1));
}

TEST_F(PinStoreFixture, ObservedTableIsEmptiedBeforeAnInsertionOnceItHolds256)
{
    for (int port = 1; port <= 256; ++port)
        store.recordObservedFingerprint(kA, "h", port);
    EXPECT_EQ(store.observedFingerprint("h", 1), kA);
    EXPECT_EQ(store.observedFingerprint("h", 256), kA);
    // The table holds 256 keys, so it is emptied first and port 257 is left as its only entry.
    store.recordObservedFingerprint(kB, "h", 257);
    EXPECT_EQ(store.observedFingerprint("h", 1), std::nullopt);
    EXPECT_EQ(store.observedFingerprint("h", 256), std::nullopt);
    EXPECT_EQ(store.observedFingerprint("h", 257), kB);
    // Full again: even a key it holds is stored into an emptied table.
    for (int port = 1; port <= 255; ++port)
        store.recordObservedFingerprint(kA, "h", port);
    // Port 257 and the ports 1 to 255 make 256 entries again.
    store.recordObservedFingerprint(kA, "h", 257);
    EXPECT_EQ(store.observedFingerprint("h", 257), kA);
    EXPECT_EQ(store.observedFingerprint("h", 1), std::nullopt);
}

TEST_F(PinStoreFixture, RejectedCertificateIsStillObserved)
{
    const QSslCertificate certificate(certificatePem(generateSecurityContext().certificate).toLatin1());
    // The fingerprint is taken over the DER bytes, so the PEM text serves only to load the
    // certificate.
    const Fingerprint fingerprint = Fingerprint::ofDer(certificate.toDer());
    store.expectFingerprint(kA, "h", 1);
    EXPECT_FALSE(verifyPeerCertificate(store, certificate, "h", 1));
    // The observation is kept even though the check failed, so what the peer really presented can
    // still be looked up.
    EXPECT_EQ(store.observedFingerprint("h", 1), fingerprint);
    // Added beside kA, which still stands; the one match is enough for the check to pass.
    store.expectFingerprint(Fingerprint::parse(fingerprint.toString().toUpper()), "h", 1);
    EXPECT_TRUE(verifyPeerCertificate(store, certificate, "h", 1));
}

TEST_F(PinStoreFixture, DtoFingerprintCheck)
{
    NetworkLogNotifier log;
    // Nothing has been observed at this address yet, so there is nothing to compare with: the
    // check passes and logs nothing.
    EXPECT_TRUE(checkDtoFingerprint(store, log, "10.0.0.5", 41288, kAText));
    EXPECT_TRUE(log.state().isEmpty());
    store.recordObservedFingerprint(kA, "10.0.0.5", 41288);
    EXPECT_TRUE(checkDtoFingerprint(store, log, "10.0.0.5", 41288, kAText.toUpper()));
    EXPECT_FALSE(checkDtoFingerprint(store, log, "10.0.0.5", 41288, "BBBB"));
    // Only the mismatch has left an entry. It shows the DTO's value as it was given, in upper
    // case, and the observed one in lower case.
    ASSERT_EQ(log.state().size(), 1);
    EXPECT_EQ(log.state().first().log,
        "[TCP] Certificate fingerprint mismatch from 10.0.0.5: expected DTO BBBB, observed TLS " + kAText);
}

} // namespace
} // namespace wendaro
