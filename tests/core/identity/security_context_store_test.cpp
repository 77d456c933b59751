#include "core/identity/certificate_fingerprint.h"
#include "core/identity/security_context_store.h"
#include "core/identity/security_notifier.h"
#include "core/persistence/preferences_store.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <optional>
#include <QTemporaryDir>

namespace wendaro {
namespace {

class SecurityContextStoreTest : public ::testing::Test {
protected:
    QString storePath() const { return m_folder.filePath(QStringLiteral("preferences.json")); }
    PreferencesStore openStore() const { return PreferencesStore::open(storePath()); }

private:
    QTemporaryDir m_folder { testing::testRoot() + QStringLiteral("/identity-XXXXXX") };
};

TEST_F(SecurityContextStoreTest, CreatesTheIdentityOnceAndKeepsItAcrossReopening)
{
    PreferencesStore store = openStore();
    const StoredSecurityContext created = testing::awaitTask(ensureSecurityContext(store));

    EXPECT_EQ(store.readString(QStringLiteral("key")), created.privateKey);
    EXPECT_EQ(store.readString(QStringLiteral("cert")), created.certificate);
    EXPECT_EQ(store.readString(QStringLiteral("fingerprint")), created.certificateHash);
    EXPECT_EQ(created.certificateHash, certificateFingerprint(created.certificate).toString());

    PreferencesStore reopened = openStore();
    EXPECT_EQ(readSecurityContext(reopened), created);
    EXPECT_EQ(testing::awaitTask(ensureSecurityContext(reopened)), created);
    EXPECT_EQ(readSecurityContext(openStore()), created);
}

TEST_F(SecurityContextStoreTest, AMissingOrUnusableKeyOrCertificateReplacesAllThree)
{
    PreferencesStore store = openStore();
    StoredSecurityContext previous = testing::awaitTask(ensureSecurityContext(store));
    for (const char* key : { "cert", "key" }) {
        SCOPED_TRACE(key);
        testing::awaitTask(store.remove(QString::fromLatin1(key)));
        EXPECT_THROW(readSecurityContext(store), MissingSecurityContextError);

        testing::CapturedLog log;
        const StoredSecurityContext next = testing::awaitTask(ensureSecurityContext(store));
        EXPECT_NE(next.privateKey, previous.privateKey);
        EXPECT_NE(next.certificate, previous.certificate);
        EXPECT_NE(next.certificateHash, previous.certificateHash);
        EXPECT_EQ(readSecurityContext(openStore()), next);
        EXPECT_TRUE(log.text().contains(QStringLiteral("a new one replaces it"))) << log.text().toStdString();
        previous = next;
    }

    // Present but unusable: another kind, text that is not Base64, Base64 that is no
    // certificate or no key.
    const struct {
        const char* key;
        std::optional<QString> text;
    } unusable[] = {
        { "cert", std::nullopt },
        { "cert", QStringLiteral("not base64 !") },
        { "cert", QStringLiteral("aGVsbG8=") },
        { "key", QStringLiteral("aGVsbG8=") },
    };
    for (const auto& value : unusable) {
        SCOPED_TRACE(value.key);
        const QString key = QString::fromLatin1(value.key);
        testing::awaitTask(value.text ? store.writeString(key, *value.text) : store.writeInt(key, 7));
        const StoredSecurityContext replaced = testing::awaitTask(ensureSecurityContext(store));
        EXPECT_NE(replaced.certificateHash, previous.certificateHash);
        EXPECT_EQ(replaced.certificateHash, certificateFingerprint(replaced.certificate).toString());
        EXPECT_EQ(readSecurityContext(openStore()), replaced);
        previous = replaced;
    }
}

TEST_F(SecurityContextStoreTest, AMissingOrDamagedFingerprintIsComputedAgainFromTheCertificate)
{
    PreferencesStore store = openStore();
    const StoredSecurityContext created = testing::awaitTask(ensureSecurityContext(store));
    // Absent, of another kind, not 40 hex digits, or naming another certificate.
    const std::optional<QString> damaged[] = { std::nullopt, QStringLiteral("*"),
        created.certificateHash.left(39), QString(40, QLatin1Char('0')) };
    for (const std::optional<QString>& fingerprint : damaged) {
        SCOPED_TRACE(fingerprint.value_or(QStringLiteral("<absent>")).toStdString());
        const QString key = QStringLiteral("fingerprint");
        if (!fingerprint) {
            testing::awaitTask(store.remove(key));
        } else if (*fingerprint == QStringLiteral("*")) {
            testing::awaitTask(store.writeBool(key, true));
        } else {
            testing::awaitTask(store.writeString(key, *fingerprint));
        }
        testing::CapturedLog log;
        EXPECT_EQ(testing::awaitTask(ensureSecurityContext(store)), created);
        EXPECT_EQ(readSecurityContext(openStore()), created);
        EXPECT_TRUE(log.text().contains(QStringLiteral("computed again"))) << log.text().toStdString();
    }
}

TEST_F(SecurityContextStoreTest, KeepsTheStoredFingerprintTextInEitherCase)
{
    PreferencesStore store = openStore();
    const StoredSecurityContext created = testing::awaitTask(ensureSecurityContext(store));
    const QString upper = created.certificateHash.toUpper();
    testing::awaitTask(store.writeString(QStringLiteral("fingerprint"), upper));
    EXPECT_EQ(readSecurityContext(openStore()).certificateHash, upper);
    EXPECT_EQ(readSecurityContext(openStore()).fingerprint(), created.fingerprint());
    PreferencesStore reopened = openStore();
    EXPECT_EQ(testing::awaitTask(ensureSecurityContext(reopened)).certificateHash, upper);
    EXPECT_EQ(reopened.readString(QStringLiteral("fingerprint")), upper);
}

TEST_F(SecurityContextStoreTest, ProviderReadsTheStoredIdentity)
{
    PreferencesStore store = openStore();
    const StoredSecurityContext created = testing::awaitTask(ensureSecurityContext(store));
    ProviderContainer container(
        { persistenceProvider.overrideWithValue(std::make_shared<PersistenceService>(store)) });

    EXPECT_EQ(container.read(securityProvider).state(), created);
}

} // namespace
} // namespace wendaro
