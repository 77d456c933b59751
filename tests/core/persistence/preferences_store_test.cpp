/*
 * Checks the preferences store against real files: values live in memory, go to one JSON file, and
 * come back through a new handle. A typical test writes, awaits the task and opens the path again,
 * because the live handle would answer from memory even if the file were wrong. Later tests feed
 * it files that are damaged, written by a newer version or read-only by choice, and look at the
 * exact text a save leaves. Some tests change the environment of the whole process and put it back
 * through SavedVariable. The last two belong together: one writes the values and starts this same
 * program again to run the other.
 */
#include "core/json/json_value.h"
#include "core/persistence/preferences_file.h"
#include "core/persistence/preferences_store.h"
#include "core/persistence/profile_lock.h"
#include "core/persistence/store_test_support.h"

#include <gtest/gtest.h>
#include <limits>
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

// Carries the config folder from the parent test to the child process. The child fails at once
// when it is not set.
constexpr char kChildConfigVariable[] = "WENDARO_TEST_CHILD_CONFIG";

// Gives the permission bits, or -1 when the path cannot be examined, a value that equals no real
// mode. The mask drops the file type: 0100600, a regular file, becomes 0600.
int modeOf(const QString& path)
{
    // The keyword is needed because stat also names the function called below.
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Restores an environment variable when the test ends, also after a failed assertion.
class SavedVariable {
public:
    // Takes the old value in the constructor, so the object must be created before the test sets
    // the variable.
    explicit SavedVariable(const char* name)
        : m_name(name)
        , m_value(qgetenv(name))
        , m_wasSet(qEnvironmentVariableIsSet(name))
    {
    }
    // A variable that was not set before is removed again. Setting it to an empty value instead
    // would leave it present for later tests.
    ~SavedVariable() { m_wasSet ? qputenv(m_name, m_value) : qunsetenv(m_name); }

private:
    // Just the pointer is kept, so the name must outlive the object. The callers pass string
    // literals, which do.
    const char* m_name;
    QByteArray m_value;
    // Needed beside m_value because qgetenv gives an empty array both for an unset variable and
    // for an empty one.
    bool m_wasSet;
};

// Hidden entries are included on purpose: the store's temporary copies start with a dot and would
// otherwise go unnoticed.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// One value of every kind, including the cases a careless encoding loses.
void writeOneOfEachKind(PreferencesStore& store)
{
    // Stores false and not true, so that a flag which is present but off must stay distinct from a
    // missing one.
    EXPECT_FALSE(failureOf(store.writeBool(QStringLiteral("flag"), false)));
    // Too large for a signed 32-bit integer, so a narrower type on the way to the file or back
    // would change it.
    EXPECT_FALSE(failureOf(store.writeInt(QStringLiteral("count"), 4283327172LL)));
    EXPECT_FALSE(failureOf(store.writeInt(QStringLiteral("negative"), -5)));
    // A whole number in a double. If the file kept the bare number without its kind, it could come
    // back as an integer.
    EXPECT_FALSE(failureOf(store.writeDouble(QStringLiteral("width"), 820.0)));
    // 0.1 has no exact binary form, so enough digits must be written to get the very same double
    // back.
    EXPECT_FALSE(failureOf(store.writeDouble(QStringLiteral("ratio"), 0.1)));
    // The quotes and the line break need escaping in JSON, and the other characters need a proper
    // encoding in the file.
    EXPECT_FALSE(failureOf(store.writeString(QStringLiteral("alias"), QStringLiteral("Büro \"Mac\"\n✓"))));
    EXPECT_FALSE(failureOf(store.writeString(QStringLiteral("empty"), QString())));
    // One element looks like JSON itself and must stay text, and the empty one must not be
    // dropped.
    EXPECT_FALSE(failureOf(
        store.writeStringList(QStringLiteral("devices"), { QStringLiteral("{\"a\":1}"), QString() })));
    // An empty list is a stored value. It has to come back as a list and not as an absent key.
    EXPECT_FALSE(failureOf(store.writeStringList(QStringLiteral("none"), {})));
}

// The counterpart of writeOneOfEachKind: keys and values must match, so change both together. The
// readers give optionals, so each comparison also fails when the key is missing.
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
    // The other direction is refused too: an integer is not widened to a double.
    EXPECT_THROW(store.readDouble(QStringLiteral("count")), PreferenceTypeError);
}

TEST(PreferencesStore, AFreshStoreHasNoKeys)
{
    const PreferencesStore store = freshStore();
    EXPECT_FALSE(store.contains(QStringLiteral("port")));
    // An absent key gives nullopt and does not throw. The type error is for a key that holds
    // another kind.
    EXPECT_EQ(store.readInt(QStringLiteral("port")), std::nullopt);
    EXPECT_EQ(store.readStringList(QStringLiteral("devices")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(store.filePath())); // nothing is written until a change
}

TEST(PreferencesStore, ValuesKeepTheirKindWhenReopened)
{
    PreferencesStore store = freshStore();
    writeOneOfEachKind(store);
    expectOneOfEachKind(store);
    // The same checks on a new handle. A value that is right in memory but wrongly encoded would
    // show up here.
    expectOneOfEachKind(PreferencesStore::open(store.filePath()));
}

TEST(PreferencesStore, AReadOfAnotherKindFailsWithoutShowingTheValue)
{
    PreferencesStore store = freshStore();
    // The word "secret" in the value is a marker that the error text is searched for below.
    ASSERT_FALSE(failureOf(store.writeString(QStringLiteral("key"), QStringLiteral("MIIEsecretBody"))));
    try {
        store.readInt(QStringLiteral("key"));
        FAIL() << "no type error";
    } catch (const PreferenceTypeError& error) {
        const QString text = QString::fromStdString(error.what());
        // The message names the key, which is needed to find the bad entry, and leaves out what is
        // stored there, since it may end up in a log.
        EXPECT_TRUE(text.contains(QStringLiteral("key")));
        EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    }
    EXPECT_THROW(store.readBool(QStringLiteral("key")), PreferenceTypeError);
    EXPECT_THROW(store.readStringList(QStringLiteral("key")), PreferenceTypeError);
}

TEST(PreferencesStore, ReadsSeeAWriteBeforeItsTaskIsAwaited)
{
    PreferencesStore store = freshStore();
    // A copy of a handle sees the same values as the original, which the read through it below
    // depends on.
    const PreferencesStore sameHandle = store;
    // The task is kept without being awaited. The value is already in memory when the call
    // returns, and the task reports how the write to the file ended.
    QCoro::Task<void> pending = store.writeInt(QStringLiteral("port"), 5000);
    EXPECT_EQ(sameHandle.readInt(QStringLiteral("port")), 5000);
    // The task is moved into failureOf, which awaits it here, so the first write is finished
    // before the second begins.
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
    // Removing a key that was never stored is not an error.
    ASSERT_FALSE(failureOf(store.remove(QStringLiteral("never-stored"))));
    EXPECT_FALSE(store.contains(QStringLiteral("alias")));
    const PreferencesStore reopened = PreferencesStore::open(store.filePath());
    EXPECT_FALSE(reopened.contains(QStringLiteral("alias")));
    // The removal took one key and left its neighbours in the file.
    EXPECT_TRUE(reopened.contains(QStringLiteral("flag")));

    ASSERT_FALSE(failureOf(store.clear()));
    EXPECT_FALSE(store.contains(QStringLiteral("flag")));
    EXPECT_FALSE(PreferencesStore::open(store.filePath()).contains(QStringLiteral("flag")));
}

TEST(PreferencesStore, AfterClearingForGoodMemoryKeepsEveryChangeButTheFileTakesNone)
{
    PreferencesStore store = freshStore();
    writeOneOfEachKind(store);
    // A write still on its way when the reset comes lands before the file is emptied.
    QCoro::Task<void> late = store.writeString(QStringLiteral("history"), QStringLiteral("late"));
    // The reset is awaited before the late write, though that one was started first. Both succeed,
    // because the reset lets it finish and then empties the file.
    ASSERT_FALSE(failureOf(store.clearForGood()));
    ASSERT_FALSE(failureOf(std::move(late)));
    EXPECT_TRUE(store.isClearedForGood());
    // The running parts still read what they had.
    expectOneOfEachKind(store);
    // The late value can still be read although the file no longer has it.
    EXPECT_EQ(store.readString(QStringLiteral("history")), QStringLiteral("late"));

    // Each later change is kept in memory and reported as not stored.
    const auto notStored = [](QCoro::Task<void> change) {
        // A plain check for failure would also accept a disk error, so the exception is thrown
        // again to see that its type says the store was reset.
        const std::exception_ptr failure = failureOf(std::move(change));
        EXPECT_TRUE(failure);
        EXPECT_THROW(std::rethrow_exception(failure), PreferencesResetError);
    };
    notStored(store.writeString(QStringLiteral("window_dimensions"), QStringLiteral("{}")));
    notStored(store.writeInt(QStringLiteral("port"), 5000));
    notStored(store.remove(QStringLiteral("flag")));
    EXPECT_EQ(store.readString(QStringLiteral("window_dimensions")), QStringLiteral("{}"));
    EXPECT_EQ(store.readInt(QStringLiteral("port")), 5000);
    // The removal was reported as not stored as well, yet memory carried it out.
    EXPECT_FALSE(store.contains(QStringLiteral("flag")));
    // The refused changes were reported by their own tasks, so waiting for outstanding writes has
    // no failure left to report.
    ASSERT_FALSE(failureOf(store.finishWrites()));

    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads the bytes themselves: the file still exists and holds an empty object. Trimming allows
    // for a line break at its end.
    EXPECT_EQ(file.readAll().trimmed(), QByteArray("{}"));
    EXPECT_FALSE(PreferencesStore::open(store.filePath()).contains(QStringLiteral("port")));
    // Again: the empty file is written again (a retry after a failed reset).
    ASSERT_FALSE(failureOf(store.clearForGood()));
    EXPECT_FALSE(PreferencesStore::open(store.filePath()).contains(QStringLiteral("alias")));
}

TEST(PreferencesStore, LivesInTheConfigFolderPrivateToTheUser)
{
    // Both variables are saved before the first qputenv, so the originals come back however the
    // test ends.
    const SavedVariable savedConfig("XDG_CONFIG_HOME");
    const SavedVariable savedHome("HOME");
    const QString folder = freshFolder();

    qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
    EXPECT_EQ(
        PreferencesStore::defaultFilePath(), folder + QStringLiteral("/config/Wendaro/preferences.json"));
    qputenv("HOME", (folder + QStringLiteral("/home")).toUtf8());
    // An empty or relative XDG_CONFIG_HOME is ignored in favour of .config below HOME. A relative
    // path would make the place depend on the folder the program was started in.
    for (const QByteArray& unusable : { QByteArray(), QByteArray("relative/config") }) {
        qputenv("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(PreferencesStore::defaultFilePath(),
            folder + QStringLiteral("/home/.config/Wendaro/preferences.json"));
    }

    // The loop above leaves the relative value set, so this store lives below the temporary HOME
    // and the user's real settings are not touched.
    PreferencesStore store = PreferencesStore::open();
    ASSERT_FALSE(failureOf(store.writeString(QStringLiteral("key"), QStringLiteral("private"))));
    // Owner read and write for the file, and below it 0700 for its folder: others can neither read
    // the file nor list its neighbours.
    EXPECT_EQ(modeOf(store.filePath()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(store.filePath()).absolutePath()), 0700);
    // A file left readable by an older copy becomes private at the next write.
    ::chmod(QFile::encodeName(store.filePath()).constData(), 0644);
    ASSERT_FALSE(failureOf(store.writeBool(QStringLiteral("flag"), true)));
    EXPECT_EQ(modeOf(store.filePath()), 0600);
    // After two writes the folder holds the one file, so no temporary copy remained from either.
    EXPECT_EQ(folderEntries(QFileInfo(store.filePath()).absolutePath()),
        QStringList { QStringLiteral("preferences.json") });
}

TEST(PreferencesStore, AFailedWriteReachesTheCallerWhileMemoryKeepsTheValue)
{
    struct Case {
        const char* name;
        // Damages the place after one good write. It gets the folder and the file path because the
        // cases break different ones.
        std::function<void(const QString& folder, const QString& file)> sabotage;
        // Marks the case that depends on permission bits, which do not stop root.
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
                // With a folder standing at the target path, the finished copy cannot be put in
                // place.
                QFile::remove(file);
                QDir().mkpath(file);
            },
            false },
        { "folder is a file",
            [](const QString& folder, const QString&) {
                // Here the parent itself becomes a regular file, so nothing can be created inside
                // it.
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
        // Creates the folder and the file, as a fresh store has written nothing yet and the
        // sabotage would have nothing to work on.
        ASSERT_FALSE(failureOf(store.writeInt(QStringLiteral("port"), 41288)));
        c.sabotage(folder, store.filePath());

        const std::exception_ptr failure = failureOf(store.writeInt(QStringLiteral("port"), 5000));
        ASSERT_TRUE(failure);
        EXPECT_THROW(std::rethrow_exception(failure), PreferencesStoreError);
        EXPECT_TRUE(failureText(failure).contains(QStringLiteral("Wendaro")))
            << failureText(failure).toStdString();
        // Memory has the new 5000 and not the earlier 41288, so the running program goes on with
        // the setting although it was not stored.
        EXPECT_EQ(store.readInt(QStringLiteral("port")), 5000);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        // The rights were restored just above so that the folder can be listed. In the last case
        // it is now a file, and there is nothing to list.
        if (QFileInfo(folder).isDir()) {
            // No temporary file is left behind beside the target.
            for (const QString& name : folderEntries(folder)) {
                EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
            }
        }
    }
}

// Gives an empty array for a file that cannot be opened, the same as for an empty one, so callers
// compare with text they expect to find.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing cuts an existing file to nothing first, so the text replaces the old
// content. The file is closed, and its data flushed, when the function returns.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(PreferencesStore, EachUnreadableFileIsSetAsideBesideTheEarlierOnesAndTheStoreStartsEmpty)
{
    const QString folder = freshFolder();
    const QString file = folder + QStringLiteral("/preferences.json");
    // Two sorts of damage: JSON that breaks off in the middle, and valid JSON whose top level is
    // an array and not an object.
    const QList<QByteArray> damaged = { QByteArray("{\"port\":{\"kind\":\"int\""), QByteArray("[1,2]") };
    for (const QByteArray& text : damaged) {
        writeFile(file, text);
        testing::CapturedLog log;

        PreferencesStore store = PreferencesStore::open(file);
        EXPECT_FALSE(store.contains(QStringLiteral("port")));
        // Opening has moved the file away, not just ignored it. Otherwise the next save would
        // overwrite what might still be rescued.
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_TRUE(log.text().contains(QStringLiteral("[WARNING] [Preferences]")));
        // The store that starts empty is fully usable: its first write creates a new file in the
        // old place.
        ASSERT_FALSE(failureOf(store.writeInt(QStringLiteral("port"), 5000)));
        EXPECT_EQ(PreferencesStore::open(file).readInt(QStringLiteral("port")), 5000);
        QFile::remove(file);
    }
    // Both rescue copies are there, each with the text it was set aside with.
    const QStringList copies = QDir(folder).entryList(
        { QStringLiteral("preferences.json.unreadable-*") }, QDir::Files, QDir::Name);
    ASSERT_EQ(copies.size(), 2) << copies.join(QLatin1Char(' ')).toStdString();
    QList<QByteArray> kept;
    for (const QString& name : copies) {
        kept.append(contentOf(folder + QLatin1Char('/') + name));
    }
    // Compares the contents in either order, as the names of the copies say nothing about which
    // text is in which.
    EXPECT_TRUE(kept.contains(damaged[0]) && kept.contains(damaged[1]));
    // A name already taken (two in the same millisecond) is not reused.
    const QString first = rescueCopyName(file);
    writeFile(first, "taken");
    // Now that the first name exists as a file, another must be given, even when both calls fall
    // within one millisecond.
    EXPECT_NE(rescueCopyName(file), first);
}

// What a newer version may write: a kind this one does not know, a value that does not fit
// its kind, a member of another shape.
constexpr char kNewerFile[]
    = R"({"alias":{"kind":"int","value":"Mac"},"bare":true,)"
      R"("devices":{"kind":"string list","value":["a",1]},)"
      R"("odd":{"kind":"colour","value":{"r":1,"g":2}},"port":{"kind":"int","value":5000},)"
      R"("width":{"kind":"double","value":820}})";

// Four members of the sample cannot be read: alias has a text where its kind says int, the kinds
// of devices and odd are not known here, and bare is no object. Only port and width are usable.
TEST(PreferencesStore, AMemberThisVersionCannotReadIsKeptAndWrittenBackUnchanged)
{
    const QString file = freshFolder() + QStringLiteral("/preferences.json");
    writeFile(file, kNewerFile);
    testing::CapturedLog log;
    PreferencesStore store = PreferencesStore::open(file);
    EXPECT_EQ(store.readInt(QStringLiteral("port")), 5000);
    // The file has 820 without a fraction. The kind beside it decides, so it still reads as a
    // double.
    EXPECT_EQ(store.readDouble(QStringLiteral("width")), 820.0);
    for (const char* key : { "alias", "devices", "odd", "bare" }) {
        SCOPED_TRACE(key);
        // The key counts as present although reading it throws, so callers can tell it from one
        // that was never stored.
        EXPECT_TRUE(store.contains(QString::fromLatin1(key)));
        EXPECT_THROW(store.readString(QString::fromLatin1(key)), PreferenceTypeError);
        EXPECT_TRUE(log.text().contains(
            QStringLiteral("Preference %1 is of a kind this version cannot read").arg(QLatin1String(key))));
    }

    // A save of something else writes every one of them back as it stood.
    ASSERT_FALSE(failureOf(store.writeInt(QStringLiteral("port"), 5001)));
    // Both files are parsed and compared member by member, since the layout of the whole file may
    // change with a save while the members may not.
    const std::optional<JsonValue> saved = JsonValue::parse(contentOf(file));
    const std::optional<JsonValue> original = JsonValue::parse(kNewerFile);
    ASSERT_TRUE(saved && original);
    for (const char* key : { "alias", "devices", "odd", "bare" }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(saved->member(QString::fromLatin1(key)));
        EXPECT_EQ(saved->member(QString::fromLatin1(key))->toJsonText(),
            original->member(QString::fromLatin1(key))->toJsonText());
    }
    // Until this version writes or removes the key itself.
    ASSERT_FALSE(failureOf(store.writeString(QStringLiteral("alias"), QStringLiteral("Box"))));
    ASSERT_FALSE(failureOf(store.remove(QStringLiteral("odd"))));
    const PreferencesStore reopened = PreferencesStore::open(file);
    // Writing the key replaces the unreadable entry entirely, and from then on it reads like any
    // other.
    EXPECT_EQ(reopened.readString(QStringLiteral("alias")), QStringLiteral("Box"));
    EXPECT_FALSE(reopened.contains(QStringLiteral("odd")));
    EXPECT_TRUE(reopened.contains(QStringLiteral("bare")));
    EXPECT_EQ(reopened.readInt(QStringLiteral("port")), 5001);
}

TEST(PreferencesStore, AMemberReadInPartIsUsedForWhatItReadsAndKeepsTheRest)
{
    const QString file = freshFolder() + QStringLiteral("/preferences.json");
    writeFile(file,
        R"({"devices":{"kind":"stringList","value":["a",42,"b",{"x":1}]},)"
        R"("port":{"kind":"int","value":5000,"since":"v2"}})");
    testing::CapturedLog log;
    PreferencesStore store = PreferencesStore::open(file);
    // The two texts are used and the elements 42 and {"x":1} are left out, so one foreign element
    // does not cost the whole list.
    EXPECT_EQ(store.readStringList(QStringLiteral("devices")), (QStringList { "a", "b" }));
    EXPECT_EQ(store.readInt(QStringLiteral("port")), 5000);
    EXPECT_TRUE(
        log.text().contains(QStringLiteral("Preference devices holds more than this version can read")))
        << log.text().toStdString();

    // Reads the file anew at each call, so it shows the state after the latest write. The marker
    // text keeps a missing member apart from an empty one.
    const auto member = [&file](const char* key) {
        const std::optional<JsonValue> saved = JsonValue::parse(contentOf(file));
        const JsonValue* found = saved ? saved->member(QString::fromLatin1(key)) : nullptr;
        return found ? found->toJsonText() : QByteArray("<absent>");
    };
    // Unchanged, both are written back as they stood.
    ASSERT_FALSE(failureOf(store.writeBool(QStringLiteral("grid_view"), true)));
    // As the list was not changed, its elements keep their places, with 42 still between the two
    // texts.
    EXPECT_EQ(member("devices"), QByteArray(R"({"kind":"stringList","value":["a",42,"b",{"x":1}]})"));
    EXPECT_EQ(member("port"), QByteArray(R"({"kind":"int","value":5000,"since":"v2"})"));
    // Changed, each keeps what this version cannot read: a list its other elements after the texts.
    ASSERT_FALSE(failureOf(store.writeStringList(QStringLiteral("devices"), { "a", "c" })));
    ASSERT_FALSE(failureOf(store.writeInt(QStringLiteral("port"), 5001)));
    // The new texts come first and the unreadable elements follow in their old order: "a" and "c",
    // then 42 and {"x":1}. The former "b" is gone, because it was readable and the caller left it
    // out.
    EXPECT_EQ(member("devices"), QByteArray(R"({"kind":"stringList","value":["a","c",42,{"x":1}]})"));
    // The value changes while the extra member "since" stays.
    EXPECT_EQ(member("port"), QByteArray(R"({"kind":"int","value":5001,"since":"v2"})"));
    // The elements that were kept do not appear in what a caller reads.
    EXPECT_EQ(
        PreferencesStore::open(file).readStringList(QStringLiteral("devices")), (QStringList { "a", "c" }));
    // A removal takes all of it.
    ASSERT_FALSE(failureOf(store.remove(QStringLiteral("devices"))));
    EXPECT_EQ(member("devices"), QByteArray("<absent>"));
}

// A save writes the numbers of a member it writes back as it stood as they were read.
TEST(PreferencesStore, NumbersOfTheMembersItDoesNotChangeKeepTheirText)
{
    // Each number as the value of a kind this version reads and of one it does not know, and
    // all of them inside a newer version's member.
    QList<QByteArray> members;
    // Index i makes two members: d3, for example, has the known kind double and u3 a kind this
    // version does not know, both with the same number text.
    for (qsizetype i = 0; i < testing::rewrittenNumberTexts().size(); ++i) {
        const QByteArray number = testing::rewrittenNumberTexts()[i];
        members.append("\"d" + QByteArray::number(i) + R"(":{"kind":"double","value":)" + number + "}");
        members.append("\"u" + QByteArray::number(i) + R"(":{"kind":"bignum","value":)" + number + "}");
    }
    // Reads as plain 0, so the minus sign would be lost if the number were written from its value
    // instead of its text.
    members.append(R"("i":{"kind":"int","value":-0})");
    members.append(R"("o":{"kind":"colour","value":)" + testing::objectOfRewrittenNumbers() + "}");
    const QString file = freshFolder() + QStringLiteral("/preferences.json");
    // Put together as plain text, because a JSON writer could change the very spellings under
    // test.
    writeFile(file, "{" + members.join(',') + "}");

    PreferencesStore store = PreferencesStore::open(file);
    // This number reads as infinity, which the store refuses to write as a double. Keeping its
    // text is what lets the member survive a save.
    EXPECT_EQ(store.readDouble(QStringLiteral("d3")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(store.readDouble(QStringLiteral("d8")), 1.5);
    EXPECT_EQ(store.readInt(QStringLiteral("i")), 0);
    // Searches the saved bytes for each member as it was put in, so a number spelled differently
    // but equal in value is a failure.
    const auto expectEveryMemberAsItStood = [&] {
        const QByteArray saved = contentOf(file);
        for (const QByteArray& member : members) {
            EXPECT_TRUE(saved.contains(member)) << member.toStdString() << "\n" << saved.toStdString();
        }
    };
    ASSERT_FALSE(failureOf(store.writeBool(QStringLiteral("grid_view"), true)));
    expectEveryMemberAsItStood();
    // So does the next start's.
    store = PreferencesStore::open(file);
    // The store now works from a file it wrote itself, which shows that the texts survive a second
    // round of reading and saving.
    ASSERT_FALSE(failureOf(store.writeBool(QStringLiteral("grid_view"), false)));
    expectEveryMemberAsItStood();

    // A value changed is written as this version writes it.
    ASSERT_FALSE(failureOf(store.writeDouble(QStringLiteral("d8"), 2.5)));
    ASSERT_FALSE(failureOf(store.writeInt(QStringLiteral("i"), 3)));
    // A changed value no longer has an old text to keep, so the number is written from the new
    // value.
    EXPECT_TRUE(contentOf(file).contains(R"("d8":{"kind":"double","value":2.5})"));
    EXPECT_TRUE(contentOf(file).contains(R"("i":{"kind":"int","value":3})"));
}

TEST(PreferencesStore, AFileOfUnreadableMembersOnlyIsNoEmptyStore)
{
    const QString file = freshFolder() + QStringLiteral("/preferences.json");
    // Neither kind is known here, so no member can be read. Taking that for an empty or damaged
    // store would lose both.
    const QByteArray text = R"({"key":{"kind":"secret","value":"x"},"version":{"kind":"int64","value":"2"}})";
    writeFile(file, text);
    PreferencesStore store = PreferencesStore::open(file);
    EXPECT_TRUE(store.contains(QStringLiteral("version")));
    EXPECT_TRUE(store.contains(QStringLiteral("key")));
    // Opening neither set the file aside nor rewrote it.
    EXPECT_EQ(contentOf(file), text);
    ASSERT_FALSE(failureOf(store.writeBool(QStringLiteral("grid_view"), true)));
    const std::optional<JsonValue> saved = JsonValue::parse(contentOf(file));
    ASSERT_TRUE(saved);
    // The two members that could not be read and the new grid_view make three.
    EXPECT_EQ(saved->toObject().size(), 3);
    EXPECT_EQ(saved->member(u"version")->toJsonText(), QByteArray(R"({"kind":"int64","value":"2"})"));
}

TEST(PreferencesStore, ASnapshotReadsTheFileAndNeverChangesIt)
{
    const QString file = freshFolder() + QStringLiteral("/preferences.json");
    writeFile(file, kNewerFile);
    PreferencesStore snapshot = PreferencesStore::snapshot(file);
    EXPECT_EQ(snapshot.readInt(QStringLiteral("port")), 5000);
    // Each way of changing the store has to report a failure here, so a caller cannot take a
    // snapshot for a writable store.
    EXPECT_TRUE(failureOf(snapshot.writeInt(QStringLiteral("port"), 1)));
    EXPECT_TRUE(failureOf(snapshot.remove(QStringLiteral("port"))));
    EXPECT_TRUE(failureOf(snapshot.clear()));
    EXPECT_TRUE(failureOf(snapshot.clearForGood()));
    // Compared byte for byte, so not even a rewrite with the same values would pass.
    EXPECT_EQ(contentOf(file), QByteArray(kNewerFile));

    // A damaged file reads as empty and stays where it is.
    writeFile(file, "[1,2]");
    EXPECT_FALSE(PreferencesStore::snapshot(file).contains(QStringLiteral("port")));
    // open would have moved this file aside. A snapshot leaves it, as it must not change anything
    // on disk.
    EXPECT_EQ(contentOf(file), QByteArray("[1,2]"));
    // A missing file is not an error either and reads as an empty store.
    EXPECT_FALSE(
        PreferencesStore::snapshot(file + QStringLiteral(".absent")).contains(QStringLiteral("port")));
}

TEST(PreferencesStore, TheTemporaryCopiesAnEarlierRunLeftGoOnceTheProfileIsHeld)
{
    const QString folder = freshFolder();
    const QString file = folder + QStringLiteral("/preferences.json");
    writeFile(file, R"({"port":{"kind":"int","value":5000}})");
    // What a write killed before its rename leaves, beside names that are no such copy.
    const QStringList leftovers
        = { QStringLiteral(".preferences-a1B2c3"), QStringLiteral(".preferences-zzzzzz") };
    // Names that come close but must stay: eight characters after the dash instead of six, no
    // leading dot, and a rescue copy of a damaged file.
    const QStringList others
        = { QStringLiteral(".preferences-toolong1"), QStringLiteral("preferences-a1B2c3"),
              QStringLiteral("preferences.json.unreadable-20250301-093000-000") };
    for (const QString& name : leftovers + others) {
        writeFile(folder + QLatin1Char('/') + name, "copy");
    }
    // Not without the profile: another process's write may be under way.
    PreferencesStore::snapshot(file);
    PreferencesStore::open(file);
    // The settings file, two leftovers and three other names make six: neither call above removed
    // anything.
    EXPECT_EQ(folderEntries(folder).size(), 1 + leftovers.size() + others.size());

    // The lock shows that no other process is using this profile, so a temporary copy found now
    // cannot belong to a write in progress.
    std::unique_ptr<ProfileLock> lock = ProfileLock::tryTake(file);
    ASSERT_TRUE(lock);
    // The lock is handed over to the store, and it is this open that clears the leftovers away.
    PreferencesStore store = PreferencesStore::open(file, std::move(lock));
    EXPECT_EQ(store.readInt(QStringLiteral("port")), 5000);
    // What may remain: the three other names, the settings file and the lock file that taking the
    // profile created.
    QStringList expected = others
        + QStringList { QStringLiteral("preferences.json"),
              QFileInfo(ProfileLock::lockFilePath(file)).fileName() };
    expected.sort();
    QStringList found = folderEntries(folder);
    // Both lists are sorted by the same function, because the folder listing may order names by
    // other rules.
    found.sort();
    EXPECT_EQ(found, expected);
}

TEST(PreferencesStore, ANonFiniteDoubleIsRefusedAndChangesNothing)
{
    PreferencesStore store = freshStore();
    ASSERT_FALSE(failureOf(store.writeDouble(QStringLiteral("width"), 820.0)));
    EXPECT_TRUE(
        failureOf(store.writeDouble(QStringLiteral("width"), std::numeric_limits<double>::quiet_NaN())));
    // Unlike a write that fails on disk, a refused value does not reach memory either: 820.0 is
    // still there.
    EXPECT_EQ(store.readDouble(QStringLiteral("width")), 820.0);
}

// The second half of ValuesSurviveInAnotherProcess: runs only when that test starts it.
TEST(PreferencesStore, DISABLED_ChildProcessReadsTheValues)
{
    const QByteArray config = qgetenv(kChildConfigVariable);
    // Stops a run that was not started by the parent test, before it could read the settings of
    // whoever runs it.
    ASSERT_FALSE(config.isEmpty());
    // Not restored afterwards, since the parent starts this process for this one test.
    qputenv("XDG_CONFIG_HOME", config);
    expectOneOfEachKind(PreferencesStore::open());
}

TEST(PreferencesStore, ValuesSurviveInAnotherProcess)
{
    const QString config = freshFolder();
    // The variable is needed only while the path is worked out. The lambda restores it on return,
    // and the store keeps the folder it was opened with.
    PreferencesStore store = [&] {
        const SavedVariable savedConfig("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        return PreferencesStore::open();
    }();
    // Each write in here is awaited, so the file is complete before the child starts.
    writeOneOfEachKind(store);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildConfigVariable), config);
    child.setProcessEnvironment(environment);
    // Joins the child's error output to its normal output, so that a failure below can print both.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program. The test is disabled so that ordinary runs pass it by, which
    // is why the first argument is needed besides the filter.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=PreferencesStore.DISABLED_ChildProcessReadsTheValues") });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    // Checked apart from the exit code, which means nothing when the child crashed.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough: a filter that matches no test, after a renaming for
    // instance, also ends without a failure.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
} // namespace wendaro
