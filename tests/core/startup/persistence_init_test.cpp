/*
 * Runs the start of the preferences store against files in different conditions: absent, partly
 * filled, written by a newer version, or unreadable. Most tests prepare a file, run
 * initPersistence through initAt, and then open the path again to see what the start saved. The
 * rules under test are that first-run values go only into a store that has not been used, that an
 * identity is complete or made anew, and that unknown content is carried along unchanged.
 */
#include "core/identity/security_context_store.h"
#include "core/json/json_value.h"
#include "core/persistence/store_test_support.h"
#include "core/startup/persistence_init.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace wendaro {
namespace {

using testing::failureOf;
using testing::freshFolder;

// Hands the result out through a reference because failureOf takes a task without a value. If the
// start throws, the assignment is not reached and result stays null. The fixed host name makes the
// default device name predictable.
QCoro::Task<void> runInit(QString path, std::shared_ptr<PersistenceService>& result)
{
    auto initialising = initPersistence(path, {}, [] { return QStringLiteral("test-host"); });
    result = co_await initialising;
}

// Reports a failed start with its text and then returns null, so callers assert the pointer before
// using it. ASSERT cannot be used here, as it needs a function that returns nothing.
std::shared_ptr<PersistenceService> initAt(const QString& path)
{
    std::shared_ptr<PersistenceService> result;
    const std::exception_ptr failure = failureOf(runInit(path, result));
    EXPECT_FALSE(failure) << testing::failureText(failure).toStdString();
    return result;
}

TEST(PersistenceInit, ANewStoreGetsTheFirstRunValuesAnIdentityAndAName)
{
    const QString path = freshFolder() + QStringLiteral("/preferences.json");
    const auto persistence = initAt(path);
    ASSERT_TRUE(persistence);
    // Read back from the file, as the next start would.
    const PreferencesStore reopened = PreferencesStore::open(path);
    EXPECT_EQ(reopened.readInt(QStringLiteral("version")), 1);
    EXPECT_EQ(reopened.readInt(QStringLiteral("primary_color")), qint64(0xFF4E62C4));
    // This demands a stored false; an empty optional would not compare equal to it.
    EXPECT_EQ(reopened.readBool(QStringLiteral("welcome_completed")), false);
    EXPECT_EQ(reopened.readString(QStringLiteral("alias")), QStringLiteral("test-host"));
    const StoredSecurityContext identity = readSecurityContext(reopened);
    EXPECT_EQ(identity.certificateHash.size(), 40);
}

TEST(PersistenceInit, FirstRunRulesLeaveAnExistingStoreAlone)
{
    struct Case {
        const char* name;
        bool hasVersion;
        std::optional<bool> welcome;
        std::optional<bool> welcomeAfter;
    };
    // Only a missing welcome flag is filled in. A store that has a version but no flag was already
    // in use, so its flag becomes true and the user is not sent through the welcome again; a
    // stored false or true stays.
    const Case cases[] = {
        { "written before the welcome flow", true, std::nullopt, true },
        { "welcome not yet finished", true, false, false },
        { "welcome finished", true, true, true },
    };
    for (const Case& c : cases) {
        PreferencesStore store = testing::freshStore();
        if (c.hasVersion) {
            ASSERT_FALSE(failureOf(store.writeInt(QStringLiteral("version"), 1)));
        }
        if (c.welcome) {
            ASSERT_FALSE(failureOf(store.writeBool(QStringLiteral("welcome_completed"), *c.welcome)));
        }
        // Called directly, without the rest of the start, so that no identity or name is written.
        ASSERT_FALSE(failureOf(writeFirstRunValues(store)));
        EXPECT_EQ(store.readBool(QStringLiteral("welcome_completed")), c.welcomeAfter) << c.name;
        // A missing colour shows that the values for a new store were skipped, as they include
        // primary_color.
        EXPECT_FALSE(store.contains(QStringLiteral("primary_color"))) << c.name;
    }
}

TEST(PersistenceInit, AStoreMissingOnlyTheCertificateGetsAWholeNewIdentityAndKeepsItsName)
{
    const QString path = freshFolder() + QStringLiteral("/preferences.json");
    const auto first = initAt(path);
    ASSERT_TRUE(first);
    const StoredSecurityContext before = readSecurityContext(first->store());
    // The private key is still there, but half an identity is not completed: the checks below
    // expect both a new key and a new certificate hash.
    ASSERT_FALSE(failureOf(first->store().remove(QStringLiteral("cert"))));
    // Empty text under an existing key is not the same as a missing key. The start fills in the
    // host name only for the latter, so the empty name must survive.
    ASSERT_FALSE(failureOf(first->store().writeString(QStringLiteral("alias"), QString())));

    const auto second = initAt(path);
    ASSERT_TRUE(second);
    const StoredSecurityContext after = readSecurityContext(second->store());
    EXPECT_NE(after.privateKey, before.privateKey);
    EXPECT_NE(after.certificateHash, before.certificateHash);
    EXPECT_EQ(second->store().readString(QStringLiteral("alias")), QString());
}

TEST(PersistenceInit, WhatANewerVersionWroteSurvivesAStartAndASave)
{
    const QString path = freshFolder() + QStringLiteral("/preferences.json");
    const auto first = initAt(path);
    ASSERT_TRUE(first);
    const StoredSecurityContext identity = readSecurityContext(first->store());
    // The file is edited by hand next, so pending writes have to be on disk before it is read.
    ASSERT_FALSE(failureOf(first->store().finishWrites()));
    // As a newer version leaves it: a member of a kind unknown here, and a paired device in
    // a form this version does not decode.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // List entries are strings, so this object is turned into a quoted and escaped JSON string
    // before it goes into the list below.
    const QByteArray device = R"({"id":"n1","fingerprint":"ab","transport":{"kind":"relay"}})";
    const QByteArray added
        = R"({"accent":{"kind":"colour","value":{"r":1}},"devices":{"kind":"stringList","value":[)"
        + JsonValue(QString::fromUtf8(device)).toJsonText() + "]},";
    // Swaps the opening brace for text that starts with a brace and ends with a comma, which puts
    // the new members in front of the existing ones. So {"version":...} becomes
    // {"accent":...,"devices":...,"version":...}.
    text.replace(0, 1, added);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    const auto second = initAt(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(readSecurityContext(second->store()), identity);
    // Changing one setting saves the file again, and that save must also write back the members
    // this version cannot interpret.
    ASSERT_FALSE(failureOf(second->writeGridView(true)));
    const PreferencesStore reopened = PreferencesStore::open(path);
    EXPECT_TRUE(reopened.contains(QStringLiteral("accent")));
    EXPECT_EQ(reopened.readStringList(QStringLiteral("devices")), QStringList { QString::fromUtf8(device) });
    EXPECT_EQ(reopened.readBool(QStringLiteral("grid_view")), true);
    EXPECT_EQ(readSecurityContext(reopened), identity);
}

TEST(PersistenceInit, NumbersOfSettingsOfANewerVersionKeepTheirTextAtTheStartsFirstSave)
{
    // These numbers would change if they were parsed and printed again: 1.50 could come back as
    // 1.5, -0 as 0, and the thirty-digit integer does not fit into 64 bits. The test therefore
    // compares their text byte for byte.
    const QList<QByteArray> members = {
        R"("future":{"kind":"bignum","value":)" + testing::objectOfRewrittenNumbers() + "}",
        R"("quota":{"kind":"int","value":123456789012345678901234567890})",
        R"("ratio":{"kind":"double","value":1.50})",
        R"("zero":{"kind":"int","value":-0})",
    };
    const QString path = freshFolder() + QStringLiteral("/preferences.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{" + members.join(',') + "}");
    file.close();

    // The start writes the first-run values, the identity and the name.
    const auto persistence = initAt(path);
    ASSERT_TRUE(persistence);
    ASSERT_FALSE(failureOf(persistence->store().finishWrites()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // Proves that the start really saved the file; otherwise the members below would be unchanged
    // simply because nothing had been written.
    EXPECT_TRUE(saved.contains(R"("version":{"kind":"int","value":1})"));
    for (const QByteArray& member : members) {
        EXPECT_TRUE(saved.contains(member)) << member.toStdString();
    }
}

TEST(PersistenceInit, AFileOfUnreadableMembersOnlyGetsNoFirstRunValues)
{
    const QString path = freshFolder() + QStringLiteral("/preferences.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Both keys exist, but with kinds this version does not know. Being present is enough for the
    // store to count as used, even though neither value can be read.
    file.write(
        R"({"version":{"kind":"int64","value":"2"},"welcome_completed":{"kind":"flag","value":"yes"}})");
    file.close();
    const auto persistence = initAt(path);
    ASSERT_TRUE(persistence);
    const PreferencesStore reopened = PreferencesStore::open(path);
    EXPECT_FALSE(reopened.contains(QStringLiteral("primary_color")));
    // The exception shows that the unreadable members were left in place and not replaced by
    // defaults, which would read without an error.
    EXPECT_THROW(reopened.readInt(QStringLiteral("version")), PreferenceTypeError);
    EXPECT_THROW(reopened.readBool(QStringLiteral("welcome_completed")), PreferenceTypeError);
}

TEST(PersistenceInit, AnUnreadableStoreEndsTheStartUp)
{
    // A folder where the file should be cannot be read.
    const QString path = freshFolder() + QStringLiteral("/preferences.json");
    ASSERT_TRUE(QDir().mkpath(path));
    std::shared_ptr<PersistenceService> result;
    // Uses runInit and not initAt, since initAt would report the expected failure as a test error.
    const std::exception_ptr failure = failureOf(runInit(path, result));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(testing::failureText(failure).contains(QStringLiteral("cannot be initialised")));
}

} // namespace
} // namespace wendaro
