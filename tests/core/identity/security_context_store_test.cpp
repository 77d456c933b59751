#include "core/identity/certificate_fingerprint.h"
#include "core/identity/security_context_store.h"
#include "core/identity/security_notifier.h"
#include "core/persistence/preferences_store.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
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

TEST_F(SecurityContextStoreTest, AnyMissingOrUnusableKeyReplacesAllThree)
{
    PreferencesStore store = openStore();
    StoredSecurityContext previous = testing::awaitTask(ensureSecurityContext(store));
    for (const char* key : { "fingerprint", "cert", "key" }) {
        SCOPED_TRACE(key);
        testing::awaitTask(store.remove(QString::fromLatin1(key)));
        EXPECT_THROW(readSecurityContext(store), MissingSecurityContextError);

        const StoredSecurityContext next = testing::awaitTask(ensureSecurityContext(store));
        EXPECT_NE(next.privateKey, previous.privateKey);
        EXPECT_NE(next.certificate, previous.certificate);
        EXPECT_NE(next.certificateHash, previous.certificateHash);
        EXPECT_EQ(readSecurityContext(openStore()), next);
        previous = next;
    }

    testing::awaitTask(store.writeInt(QStringLiteral("cert"), 7));
    EXPECT_THROW(readSecurityContext(store), MissingSecurityContextError);
    const StoredSecurityContext replaced = testing::awaitTask(ensureSecurityContext(store));
    EXPECT_NE(replaced.certificateHash, previous.certificateHash);
    EXPECT_EQ(readSecurityContext(store), replaced);
}

TEST_F(SecurityContextStoreTest, KeepsTheStoredFingerprintTextAndReplacesADamagedOne)
{
    PreferencesStore store = openStore();
    const StoredSecurityContext created = testing::awaitTask(ensureSecurityContext(store));
    const QString upper = created.certificateHash.toUpper();
    testing::awaitTask(store.writeString(QStringLiteral("fingerprint"), upper));
    EXPECT_EQ(readSecurityContext(openStore()).certificateHash, upper);
    EXPECT_EQ(readSecurityContext(openStore()).fingerprint(), created.fingerprint());

    testing::awaitTask(store.writeString(QStringLiteral("fingerprint"), upper.left(39)));
    EXPECT_THROW(readSecurityContext(store), MissingSecurityContextError);
    const StoredSecurityContext replaced = testing::awaitTask(ensureSecurityContext(store));
    EXPECT_NE(replaced.certificate, created.certificate);
    EXPECT_EQ(store.readString(QStringLiteral("fingerprint")), replaced.certificateHash);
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
