#include "core/persistence/preferences_store.h"
#include "core/persistence/store_test_support.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

namespace wendaro {
namespace {

using testing::failureOf;
using testing::failureText;
using testing::freshFolder;
using testing::freshStore;

constexpr char kChildConfigVariable[] = "WENDARO_TEST_CHILD_CONFIG";

int modeOf(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Restores an environment variable when the test ends, also after a failed assertion.
class SavedVariable {
public:
    explicit SavedVariable(const char* name)
        : m_name(name)
        , m_value(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
    }
    ~SavedVariable() { m_wasSet ? qputenv(m_name, m_value) : qunsetenv(m_name); }

private:
    const char* m_name;
    QByteArray m_value;
    bool m_wasSet;
};

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// One value of every kind, including the cases a careless encoding loses.
void writeOneOfEachKind(PreferencesStore& store)
{
    EXPECT_FALSE(failureOf(store.writeBool(QStringLiteral("flag"), false)));
    EXPECT_FALSE(failureOf(store.writeInt(QStringLiteral("count"), 4283327172LL)));
    EXPECT_FALSE(failureOf(store.writeInt(QStringLiteral("negative"), -5)));
    EXPECT_FALSE(failureOf(store.writeDouble(QStringLiteral("width"), 820.0)));
    EXPECT_FALSE(failureOf(store.writeDouble(QStringLiteral("ratio"), 0.1)));
    EXPECT_FALSE(failureOf(store.writeString(QStringLiteral("alias"), QStringLiteral("Büro \"Mac\"\n✓"))));
    EXPECT_FALSE(failureOf(store.writeString(QStringLiteral("empty"), QString())));
    EXPECT_FALSE(failureOf(
        store.writeStringList(QStringLiteral("devices"), { QStringLiteral("{\"a\":1}"), QString() })));
    EXPECT_FALSE(failureOf(store.writeStringList(QStringLiteral("none"), {})));
}

void expectOneOfEachKind(const PreferencesStore& store)
{
    EXPECT_EQ(store.readBool(QStringLiteral("flag")), false);
    EXPECT_EQ(store.readInt(QStringLiteral("count")), 4283327172LL);
    EXPECT_EQ(store.readInt(QStringLiteral("negative")), -5);
    EXPECT_EQ(store.readDouble(QStringLiteral("width")), 820.0);
    EXPECT_EQ(store.readDouble(QStringLiteral("ratio")), 0.1);
    EXPECT_EQ(store.readString(QStringLiteral("alias")), QStringLiteral("Büro \"Mac\"\n✓"));
    EXPECT_EQ(store.readString(QStringLiteral("empty")), QString());
    EXPECT_EQ(store.readStringList(QStringLiteral("devices")),
        (QStringList { QStringLiteral("{\"a\":1}"), QString() }));
    EXPECT_EQ(store.readStringList(QStringLiteral("none")), QStringList());
    // The kinds survive too: a whole-numbered double is not read back as an integer.
    EXPECT_THROW(store.readInt(QStringLiteral("width")), PreferenceTypeError);
    EXPECT_THROW(store.readDouble(QStringLiteral("count")), PreferenceTypeError);
}

TEST(PreferencesStore, AFreshStoreHasNoKeys)
{
    const PreferencesStore store = freshStore();
    EXPECT_FALSE(store.contains(QStringLiteral("port")));
    EXPECT_EQ(store.readInt(QStringLiteral("port")), std::nullopt);
    EXPECT_EQ(store.readStringList(QStringLiteral("devices")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(store.filePath())); // nothing is written until a change
}

TEST(PreferencesStore, ValuesKeepTheirKindWhenReopened)
{
    PreferencesStore store = freshStore();
    writeOneOfEachKind(store);
    expectOneOfEachKind(store);
    expectOneOfEachKind(PreferencesStore::open(store.filePath()));
}

TEST(PreferencesStore, AReadOfAnotherKindFailsWithoutShowingTheValue)
{
    PreferencesStore store = freshStore();
    ASSERT_FALSE(failureOf(store.writeString(QStringLiteral("key"), QStringLiteral("MIIEsecretBody"))));
    try {
        store.readInt(QStringLiteral("key"));
        FAIL() << "no type error";
    } catch (const PreferenceTypeError& error) {
        const QString text = QString::fromStdString(error.what());
        EXPECT_TRUE(text.contains(QStringLiteral("key")));
        EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    }
    EXPECT_THROW(store.readBool(QStringLiteral("key")), PreferenceTypeError);
    EXPECT_THROW(store.readStringList(QStringLiteral("key")), PreferenceTypeError);
}

TEST(PreferencesStore, ReadsSeeAWriteBeforeItsTaskIsAwaited)
{
    PreferencesStore store = freshStore();
    const PreferencesStore sameHandle = store;
    QCoro::Task<void> pending = store.writeInt(QStringLiteral("port"), 5000);
    EXPECT_EQ(sameHandle.readInt(QStringLiteral("port")), 5000);
    EXPECT_FALSE(failureOf(std::move(pending)));
    EXPECT_FALSE(failureOf(store.writeInt(QStringLiteral("port"), 6000)));
    EXPECT_EQ(PreferencesStore::open(store.filePath()).readInt(QStringLiteral("port")),
        6000); // the last write wins
}

TEST(PreferencesStore, RemoveAndClearReachTheFile)
{
    PreferencesStore store = freshStore();
    writeOneOfEachKind(store);
    ASSERT_FALSE(failureOf(store.remove(QStringLiteral("alias"))));
    ASSERT_FALSE(failureOf(store.remove(QStringLiteral("never-stored"))));
    EXPECT_FALSE(store.contains(QStringLiteral("alias")));
    const PreferencesStore reopened = PreferencesStore::open(store.filePath());
    EXPECT_FALSE(reopened.contains(QStringLiteral("alias")));
    EXPECT_TRUE(reopened.contains(QStringLiteral("flag")));

    ASSERT_FALSE(failureOf(store.clear()));
    EXPECT_FALSE(store.contains(QStringLiteral("flag")));
    EXPECT_FALSE(PreferencesStore::open(store.filePath()).contains(QStringLiteral("flag")));
}

TEST(PreferencesStore, AfterClearingForGoodNoChangeReachesMemoryOrTheFile)
{
    PreferencesStore store = freshStore();
    writeOneOfEachKind(store);
    // A write still on its way when the reset comes must not survive it either.
    QCoro::Task<void> late = store.writeString(QStringLiteral("history"), QStringLiteral("late"));
    ASSERT_FALSE(failureOf(store.clearForGood()));
    ASSERT_FALSE(failureOf(std::move(late)));
    EXPECT_TRUE(store.isClearedForGood());

    writeOneOfEachKind(store);
    EXPECT_FALSE(failureOf(store.writeString(QStringLiteral("window_dimensions"), QStringLiteral("{}"))));
    EXPECT_FALSE(failureOf(store.remove(QStringLiteral("flag"))));
    EXPECT_FALSE(failureOf(store.clear()));
    EXPECT_FALSE(failureOf(store.clearForGood()));
    ASSERT_FALSE(failureOf(store.finishWrites()));
    for (const char* key : { "flag", "alias", "devices", "history", "window_dimensions" }) {
        EXPECT_FALSE(store.contains(QString::fromLatin1(key))) << key;
        EXPECT_FALSE(PreferencesStore::open(store.filePath()).contains(QString::fromLatin1(key))) << key;
    }
}

TEST(PreferencesStore, LivesInTheConfigFolderPrivateToTheUser)
{
    const SavedVariable savedConfig("XDG_CONFIG_HOME");
    const SavedVariable savedHome("HOME");
    const QString folder = freshFolder();

    qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
    EXPECT_EQ(
        PreferencesStore::defaultFilePath(), folder + QStringLiteral("/config/Wendaro/preferences.json"));
    qputenv("HOME", (folder + QStringLiteral("/home")).toUtf8());
    for (const QByteArray& unusable : { QByteArray(), QByteArray("relative/config") }) {
        qputenv("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(PreferencesStore::defaultFilePath(),
            folder + QStringLiteral("/home/.config/Wendaro/preferences.json"));
    }

    PreferencesStore store = PreferencesStore::open();
    ASSERT_FALSE(failureOf(store.writeString(QStringLiteral("key"), QStringLiteral("private"))));
    EXPECT_EQ(modeOf(store.filePath()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(store.filePath()).absolutePath()), 0700);
    // A file left readable by an older copy becomes private at the next write.
    ::chmod(QFile::encodeName(store.filePath()).constData(), 0644);
    ASSERT_FALSE(failureOf(store.writeBool(QStringLiteral("flag"), true)));
    EXPECT_EQ(modeOf(store.filePath()), 0600);
    EXPECT_EQ(folderEntries(QFileInfo(store.filePath()).absolutePath()),
        QStringList { QStringLiteral("preferences.json") });
}

TEST(PreferencesStore, AFailedWriteReachesTheCallerWhileMemoryKeepsTheValue)
{
    struct Case {
        const char* name;
        std::function<void(const QString& folder, const QString& file)> sabotage;
        bool needsPermissions;
    };
    const Case cases[] = {
        { "read-only folder",
            [](const QString& folder, const QString&) {
                ::chmod(QFile::encodeName(folder).constData(), 0500);
            },
            true },
        { "file path is a folder",
            [](const QString&, const QString& file) {
                QFile::remove(file);
                QDir().mkpath(file);
            },
            false },
        { "folder is a file",
            [](const QString& folder, const QString&) {
                QDir(folder).removeRecursively();
                QFile blocker(folder);
                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && ::geteuid() == 0) {
            continue; // root writes into read-only folders anyway
        }
        PreferencesStore store = freshStore();
        const QString folder = QFileInfo(store.filePath()).absolutePath();
        ASSERT_FALSE(failureOf(store.writeInt(QStringLiteral("port"), 41288)));
        c.sabotage(folder, store.filePath());

        const std::exception_ptr failure = failureOf(store.writeInt(QStringLiteral("port"), 5000));
        ASSERT_TRUE(failure);
        EXPECT_THROW(std::rethrow_exception(failure), PreferencesStoreError);
        EXPECT_TRUE(failureText(failure).contains(QStringLiteral("Wendaro")))
            << failureText(failure).toStdString();
        EXPECT_EQ(store.readInt(QStringLiteral("port")), 5000);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        if (QFileInfo(folder).isDir()) {
            // No temporary file is left behind beside the target.
            for (const QString& name : folderEntries(folder)) {
                EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
            }
        }
    }
}

TEST(PreferencesStore, AnUnreadableFileIsSetAsideAndTheStoreStartsEmpty)
{
    const QString file = freshFolder() + QStringLiteral("/preferences.json");
    for (const QByteArray& text : { QByteArray("{\"port\":{\"kind\":\"int\""), QByteArray("[1,2]") }) {
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(text);
        broken.close();
        testing::CapturedLog log;

        PreferencesStore store = PreferencesStore::open(file);
        EXPECT_FALSE(store.contains(QStringLiteral("port")));
        QFile aside(file + QStringLiteral(".unreadable"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), text);
        EXPECT_TRUE(log.text().contains(QStringLiteral("[WARNING] [Preferences]")));
        ASSERT_FALSE(failureOf(store.writeInt(QStringLiteral("port"), 5000)));
        EXPECT_EQ(PreferencesStore::open(file).readInt(QStringLiteral("port")), 5000);
        QFile::remove(file);
    }
}

TEST(PreferencesStore, AMalformedEntryIsLeftOutAndTheOthersLoad)
{
    const QString file = freshFolder() + QStringLiteral("/preferences.json");
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(R"({"port":{"kind":"int","value":5000},"alias":{"kind":"int","value":"Mac"},)"
               R"("devices":{"kind":"stringList","value":["a",1]},"width":{"kind":"double","value":820},)"
               R"("odd":{"kind":"colour","value":1},"bare":true})");
    text.close();
    testing::CapturedLog log;
    const PreferencesStore store = PreferencesStore::open(file);
    EXPECT_EQ(store.readInt(QStringLiteral("port")), 5000);
    EXPECT_EQ(store.readDouble(QStringLiteral("width")), 820.0);
    for (const char* key : { "alias", "devices", "odd", "bare" }) {
        EXPECT_FALSE(store.contains(QString::fromLatin1(key))) << key;
        EXPECT_TRUE(
            log.text().contains(QStringLiteral("Preference %1 is unreadable").arg(QLatin1String(key))))
            << key;
    }
}

TEST(PreferencesStore, ANonFiniteDoubleIsRefusedAndChangesNothing)
{
    PreferencesStore store = freshStore();
    ASSERT_FALSE(failureOf(store.writeDouble(QStringLiteral("width"), 820.0)));
    EXPECT_TRUE(
        failureOf(store.writeDouble(QStringLiteral("width"), std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(store.readDouble(QStringLiteral("width")), 820.0);
}

// The second half of ValuesSurviveInAnotherProcess: runs only when that test starts it.
TEST(PreferencesStore, DISABLED_ChildProcessReadsTheValues)
{
    const QByteArray config = qgetenv(kChildConfigVariable);
    ASSERT_FALSE(config.isEmpty());
    qputenv("XDG_CONFIG_HOME", config);
    expectOneOfEachKind(PreferencesStore::open());
}

TEST(PreferencesStore, ValuesSurviveInAnotherProcess)
{
    const QString config = freshFolder();
    PreferencesStore store = [&] {
        const SavedVariable savedConfig("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        return PreferencesStore::open();
    }();
    writeOneOfEachKind(store);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildConfigVariable), config);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=PreferencesStore.DISABLED_ChildProcessReadsTheValues") });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
} // namespace wendaro
