#include "core/identity/certificate_fingerprint.h"
#include "core/identity/pem_text.h"
#include "core/identity/security_context_generator.h"
#include "core/identity/security_context_store.h"
#include "core/identity/security_notifier.h"
#include "core/json/json_value.h"
#include "core/persistence/preferences_store.h"
#include "core/persistence/store_test_support.h"
#include "support/await_task.h"
#include "support/captured_log.h"
#include "support/test_env.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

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

TEST_F(SecurityContextStoreTest, AKeyAndCertificateThatAreNoPairAreKeptInARescueCopyBeforeANewIdentity)
{
    const StoredSecurityContext other = generateSecurityContext();
    const struct {
        const char* name;
        // The members "key" and "cert" as the file holds them.
        std::function<QByteArray(const StoredSecurityContext&)> members;
    } cases[] = {
        { "a key that is not the certificate's",
            [&other](const StoredSecurityContext& own) {
                return R"("key":{"kind":"string","value":")" + other.privateKey.toLatin1() + R"("},)"
                    + R"("cert":{"kind":"string","value":")" + own.certificate.toLatin1() + R"("})";
            } },
        { "a damaged certificate beside a good key",
            [](const StoredSecurityContext& own) {
                return R"("key":{"kind":"string","value":")" + own.privateKey.toLatin1() + R"("},)"
                    + R"("cert":{"kind":"string","value":"aGVsbG8="})";
            } },
        { "a key of a kind this version cannot read",
            [](const StoredSecurityContext& own) {
                return R"("key":{"kind":"secret","value":{"sealed":")" + own.privateKey.toLatin1() + R"("}},)"
                    + R"("cert":{"kind":"string","value":")" + own.certificate.toLatin1() + R"("})";
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StoredSecurityContext own = generateSecurityContext();
        const QByteArray text = "{" + c.members(own) + R"(,"fingerprint":{"kind":"string","value":")"
            + own.certificateHash.toLatin1() + R"("},"alias":{"kind":"string","value":"Mine"}})";
        const QString folder = testing::testRoot() + QStringLiteral("/rescue-")
            + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/preferences.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        PreferencesStore store = PreferencesStore::open(path);
        testing::CapturedLog log;
        const StoredSecurityContext replaced = testing::awaitTask(ensureSecurityContext(store));
        EXPECT_NE(replaced.certificateHash, own.certificateHash);
        EXPECT_EQ(readSecurityContext(PreferencesStore::open(path)), replaced);

        const QStringList copies
            = QDir(folder).entryList({ QStringLiteral("preferences.json.unreadable-*") }, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(log.text().contains(copies.first())) << log.text().toStdString();
        QFile copy(folder + QLatin1Char('/') + copies.first());
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        const std::optional<JsonValue> kept = JsonValue::parse(copy.readAll());
        const std::optional<JsonValue> original = JsonValue::parse(text);
        ASSERT_TRUE(kept && original);
        // The identity's members as they stood, and nothing else of the profile.
        EXPECT_EQ(kept->toObject().size(), 3);
        for (const char16_t* key : { u"key", u"cert", u"fingerprint" }) {
            ASSERT_TRUE(kept->member(key));
            EXPECT_EQ(kept->member(key)->toJsonText(), original->member(key)->toJsonText());
        }
        // It holds the private key.
        struct stat status { };
        ASSERT_EQ(::stat(QFile::encodeName(copy.fileName()).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
}

TEST_F(SecurityContextStoreTest, TheFirstWriteOfANewIdentityHoldsItWhole)
{
    PreferencesStore store = openStore();
    std::optional<testing::HeldFileWrites> held;
    held.emplace();
    // Generated at once; its store write waits for the file-work threads.
    auto creating = ensureSecurityContext(store);
    held.reset();
    // Taken again as soon as that first write has ended: the file holds what it wrote, and
    // any write after it waits.
    held.emplace();
    const PreferencesStore afterTheFirstWrite = PreferencesStore::snapshot(storePath());
    EXPECT_TRUE(afterTheFirstWrite.contains(QStringLiteral("key")));
    EXPECT_TRUE(afterTheFirstWrite.contains(QStringLiteral("cert")));
    EXPECT_TRUE(afterTheFirstWrite.contains(QStringLiteral("fingerprint")));
    held.reset();
    const StoredSecurityContext created = testing::awaitTask(std::move(creating));
    EXPECT_EQ(readSecurityContext(afterTheFirstWrite), created);
}

// What a first start that ended between storing the key and the certificate left behind.
TEST_F(SecurityContextStoreTest, AKeyWithoutItsCertificateWarnsOfPairingAgainOnlyWhenADeviceIsPaired)
{
    const StoredSecurityContext old = generateSecurityContext();
    const QString device = QStringLiteral(
        R"({"id":"d1","fingerprint":"ab","ip":"10.0.0.2","port":41288,"alias":"Phone","deviceType":"android"})");
    const struct {
        const char* name;
        std::function<QCoro::Task<void>(PreferencesStore&)> devices;
        bool warned;
    } cases[] = {
        { "no paired devices stored", [](PreferencesStore&) -> QCoro::Task<void> { co_return; }, false },
        { "an empty list",
            [](PreferencesStore& store) { return store.writeStringList(QStringLiteral("devices"), {}); },
            false },
        { "a paired device",
            [&device](PreferencesStore& store) {
                return store.writeStringList(QStringLiteral("devices"), { device });
            },
            true },
        { "a list this version cannot read",
            [](PreferencesStore& store) {
                return store.writeString(QStringLiteral("devices"), QStringLiteral("x"));
            },
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = testing::freshFolder();
        const QString path = folder + QStringLiteral("/preferences.json");
        PreferencesStore store = PreferencesStore::open(path);
        testing::awaitTask(store.writeString(QStringLiteral("key"), old.privateKey));
        testing::awaitTask(c.devices(store));

        testing::CapturedLog log;
        const StoredSecurityContext created = testing::awaitTask(ensureSecurityContext(store));
        EXPECT_NE(created.privateKey, old.privateKey);
        EXPECT_EQ(readSecurityContext(PreferencesStore::open(path)), created);
        EXPECT_EQ(log.text().contains(QStringLiteral("must pair again")), c.warned)
            << log.text().toStdString();
        EXPECT_EQ(log.text().contains(QStringLiteral("[WARNING]")), c.warned) << log.text().toStdString();
        // The old key is kept all the same.
        const QStringList copies
            = QDir(folder).entryList({ QStringLiteral("preferences.json.unreadable-*") }, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(log.text().contains(copies.first())) << log.text().toStdString();
        EXPECT_EQ(PreferencesStore::open(folder + QLatin1Char('/') + copies.first())
                      .readString(QStringLiteral("key")),
            old.privateKey);
    }
}

TEST_F(SecurityContextStoreTest, AKeyAndCertificateStoredAsPemTextsKeepTheIdentity)
{
    PreferencesStore store = openStore();
    const StoredSecurityContext created = testing::awaitTask(ensureSecurityContext(store));
    testing::awaitTask(store.writeString(QStringLiteral("cert"), certificatePem(created.certificate)));
    testing::awaitTask(store.writeString(QStringLiteral("key"), rsaPrivateKeyPem(created.privateKey)));
    testing::CapturedLog log;
    EXPECT_EQ(testing::awaitTask(ensureSecurityContext(store)), created);
    // Stored again as the bodies the server and the clients rebuild their PEM texts from.
    EXPECT_EQ(readSecurityContext(openStore()), created);
    EXPECT_TRUE(log.text().contains(QStringLiteral("stored as PEM text"))) << log.text().toStdString();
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
