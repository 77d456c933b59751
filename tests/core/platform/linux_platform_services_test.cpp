/*
 * Drives LinuxPlatformServices through the platform channel and checks its answers, its error
 * codes and what it does to real files in a temporary folder. The fixture keeps the services on
 * the channel for the length of a test and gives them a desktop that merely records what it is
 * handed. Some tests send raw method names to see the exact answer or error; others go through the
 * client functions, which turn those into typed results and may swallow an error into false. Tests
 * that change the environment or the hooks do so for the whole process or the shared services
 * object, so the order of their steps matters.
 */
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel_client.h"
#include "core/platform/support/channel_handler_guard.h"
#include "core/platform/trash_unavailable_error.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace wendaro {
namespace {

// Records the URLs it is handed and answers what the test has set, so no program is started and a
// test can tell "asked and refused" from "not asked".
class FakeDesktop : public DesktopIntegration {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return openSucceeds;
    }
    // The URL comes by value, so the coroutine's frame owns it for as long as the task lives.
    QCoro::Task<bool> showItemInFileManager(QUrl url) override
    {
        shown.append(url);
        co_return showSucceeds;
    }

    bool openSucceeds = true;
    bool showSucceeds = true;
    QList<QUrl> opened;
    QList<QUrl> shown;
};

// Holds a fresh folder, desktop and services object for each test, so access counts, hooks and
// recorded URLs start from nothing.
class LinuxPlatformServicesTest : public ::testing::Test {
protected:
    LinuxPlatformServicesTest()
        : m_guard(m_services)
    {
    }

    QString path(const QString& relative) const { return m_folder.filePath(relative); }
    // Missing parent folders are made first, because opening a file does not create them. The
    // check is an EXPECT since an ASSERT cannot be used in a function that returns a value. The
    // file is flushed and closed when the QFile goes at the return.
    QString makeFile(const QString& relative, const QByteArray& content = "x") const
    {
        const QString filePath = path(relative);
        QDir().mkpath(QFileInfo(filePath).path());
        QFile file(filePath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return filePath;
    }

    // Waits for the answer and lets an exception from the call through, which the EXPECT_THROW
    // checks and errorOf rely on.
    QVariant call(const QString& method, const QVariant& arguments = {})
    {
        return testing::awaitTask(macosChannel().invokeMethod(method, arguments));
    }
    QVariant callWithPath(const QString& method, const QString& value)
    {
        return call(method, QVariantMap { { QStringLiteral("path"), value } });
    }
    // The platform error a call answers, as code and message ("null" for none).
    std::pair<std::string, std::string> errorOf(const QString& method, const QVariant& arguments)
    {
        try {
            call(method, arguments);
        } catch (const PlatformError& error) {
            return { error.code().toStdString(),
                error.message().value_or(QStringLiteral("null")).toStdString() };
        }
        // A call that answers normally gives a pair that equals none of the expected errors, so an
        // error that fails to come shows up as a mismatch.
        return { "no error", {} };
    }

    std::shared_ptr<FakeDesktop> m_desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<LinuxPlatformServices> m_services = std::make_shared<LinuxPlatformServices>(m_desktop);

private:
    QTemporaryDir m_folder { testing::testRoot() + QStringLiteral("/services-XXXXXX") };
    // Declared last because members are built in declaration order and the guard is given
    // m_services. It is also the first to be destroyed, before the services and the folder.
    testing::ChannelHandlerGuard m_guard;
};

TEST_F(LinuxPlatformServicesTest, UnknownMethodsAreNotImplemented)
{
    // Names are matched by exact case: "movetotrash" and "MoveToTrash" differ from the real
    // moveToTrash in nothing else.
    for (const char* method : { "doSomething", "movetotrash", "MoveToTrash", "isfilehidden", "" }) {
        EXPECT_THROW(call(QString::fromLatin1(method), QVariantMap {}), MissingImplementationError) << method;
    }
}

TEST_F(LinuxPlatformServicesTest, BadArgumentsAnswerTheContractsErrors)
{
    const QVariantMap none;
    const QVariantMap empty { { QStringLiteral("path"), QString() } };
    // QVariant would readily convert 12 to the text "12", so this passes only if the handler
    // checks the type instead of converting.
    const QVariantMap notText { { QStringLiteral("path"), 12 } };
    const QVariantMap missingItem { { QStringLiteral("path"), path(QStringLiteral("missing")) } };
    const QVariant notAMap = QStringLiteral("/tmp");
    // The error codes are spelled in three ways: badArguments for the hidden, open and reveal
    // calls, bad-arguments for the trash and invalid-arguments for the bookmarks. They are
    // compared as exact text, so making them uniform would break callers that look at them.
    const std::pair<std::string, std::string> hiddenNames { "badArguments",
        "getHiddenFileNames requires a non-empty path" };
    const std::pair<std::string, std::string> hiddenFlag { "badArguments",
        "isFileHidden requires a non-empty path" };
    const std::pair<std::string, std::string> open { "badArguments", "openFile requires a non-empty path" };
    const std::pair<std::string, std::string> reveal { "badArguments",
        "revealFile requires an existing path" };
    const std::pair<std::string, std::string> trash { "bad-arguments", "null" };
    const std::pair<std::string, std::string> create { "invalid-arguments", "A file path is required." };
    const std::pair<std::string, std::string> resolve { "invalid-arguments", "Bookmark data is required." };
    struct Case {
        const char* method;
        QVariant arguments;
        std::pair<std::string, std::string> expected;
    };
    // The three bookmark texts are refused for their form: one has a ! where padding belongs, one
    // lacks its padding and is 14 characters long instead of a multiple of 4, and one has a line
    // break inside. QByteArray::fromBase64 skips illegal characters by default, so the handler has
    // to decode strictly to refuse them. The missing item is listed for revealFile because that
    // method counts a path that does not exist as a bad argument.
    const QList<Case> cases {
        { "getHiddenFileNames", none, hiddenNames },
        { "getHiddenFileNames", empty, hiddenNames },
        { "getHiddenFileNames", notText, hiddenNames },
        { "getHiddenFileNames", notAMap, hiddenNames },
        { "isFileHidden", none, hiddenFlag },
        { "isFileHidden", empty, hiddenFlag },
        { "openFile", none, open },
        { "openFile", empty, open },
        { "revealFile", none, reveal },
        { "revealFile", empty, reveal },
        { "revealFile", missingItem, reveal },
        { "moveToTrash", none, trash },
        { "moveToTrash", empty, trash },
        { "moveToTrash", QVariant(), trash },
        { "createSecurityScopedBookmark", none, create },
        { "createSecurityScopedBookmark", notText, create },
        { "resolveSecurityScopedBookmark", none, resolve },
        { "resolveSecurityScopedBookmark",
            QVariantMap { { QStringLiteral("bookmarkData"), QStringLiteral("L3Nydi9zaGFyZQ=!") } }, resolve },
        { "resolveSecurityScopedBookmark",
            QVariantMap { { QStringLiteral("bookmarkData"), QStringLiteral("L3Nydi9zaGFyZQ") } }, resolve },
        { "resolveSecurityScopedBookmark",
            QVariantMap { { QStringLiteral("bookmarkData"), QStringLiteral("L3Nydi9z\naGFyZQ==") } },
            resolve },
        { "resolveSecurityScopedBookmark", QVariantMap { { QStringLiteral("bookmarkData"), 5 } }, resolve },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(QString::fromLatin1(c.method), c.arguments), c.expected)
            << c.method << " " << c.arguments.toString().toStdString();
    }
}

TEST_F(LinuxPlatformServicesTest, HiddenMeansADotNameOrOneListedInTheFoldersHiddenFile)
{
    makeFile(QStringLiteral("share/a.txt"));
    makeFile(QStringLiteral("share/.dot"));
    makeFile(QStringLiteral("share/listed.txt"));
    makeFile(QStringLiteral("share/sub/inner.txt"));
    // Each line tries one rule. The \r of a Windows line ending must be dropped for listed.txt to
    // match, not-there names no item and so is not reported, the blank line adds no name, and
    // sub/inner.txt is a path and not the name of an entry in this folder.
    makeFile(QStringLiteral("share/.hidden"), "listed.txt\r\nnot-there\n\nsub/inner.txt\n");
    makeFile(QStringLiteral("plain/a.txt"));
    const QString share = path(QStringLiteral("share"));

    const QStringList names = call(QStringLiteral("getHiddenFileNames"),
        QVariantMap { { QStringLiteral("path"),
            share } }).toStringList();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
        (QSet<QString> { QStringLiteral(".dot"), QStringLiteral(".hidden"), QStringLiteral("listed.txt") }));
    // The set above would hide a name reported twice; the size of the list does not.
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(testing::awaitTask(hiddenFileNames(path(QStringLiteral("plain")))), QSet<QString> {});

    struct Case {
        QString path;
        bool hidden;
    };
    // A path with ".." is judged by the item it leads to, so sub/../.dot counts as .dot. Being
    // hidden also requires that the item exists: .ghost has a dot name and not-there is listed,
    // yet both answer false. The root has no name to judge, and inner.txt is judged by its own
    // folder, sub, which has no list.
    for (const Case& c : { Case { share + QStringLiteral("/.dot"), true },
             Case { share + QStringLiteral("/listed.txt"), true },
             Case { share + QStringLiteral("/a.txt"), false },
             Case { share + QStringLiteral("/sub/inner.txt"), false },
             Case { share + QStringLiteral("/sub/../.dot"), true },
             Case { share + QStringLiteral("/.ghost"), false },
             Case { share + QStringLiteral("/not-there"), false }, Case { share, false },
             Case { QStringLiteral("/"), false } }) {
        EXPECT_EQ(callWithPath(QStringLiteral("isFileHidden"), c.path), QVariant(c.hidden))
            << c.path.toStdString();
    }
}

TEST_F(LinuxPlatformServicesTest, HiddenNamesOfSomethingNotAFolderFailWithTheSystemsWords)
{
    const QString file = makeFile(QStringLiteral("file.txt"));
    // Both failures share one code, and the message carries the system's text for the cause: a
    // file where a folder was expected, then a path that is gone.
    EXPECT_EQ(errorOf(QStringLiteral("getHiddenFileNames"), QVariantMap { { QStringLiteral("path"), file } }),
        std::make_pair(std::string("directory-read-failed"), std::string("Not a directory")));
    EXPECT_EQ(errorOf(QStringLiteral("getHiddenFileNames"),
                  QVariantMap { { QStringLiteral("path"), path(QStringLiteral("gone")) } }),
        std::make_pair(std::string("directory-read-failed"), std::string("No such file or directory")));
}

TEST_F(LinuxPlatformServicesTest, AHiddenListThatIsNotARegularFileIsNotRead)
{
    makeFile(QStringLiteral("share/.dot"));
    makeFile(QStringLiteral("share/b.txt"));
    // Reading a pipe nobody writes to would block the event loop for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("share/.hidden"))).constData(), 0600), 0);

    const QStringList names
        = callWithPath(QStringLiteral("getHiddenFileNames"), path(QStringLiteral("share"))).toStringList();
    // The pipe is itself hidden because of its dot name; what is skipped is its content.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
        (QSet<QString> { QStringLiteral(".dot"), QStringLiteral(".hidden") }));
    // Asking about a single file consults the same list, so this call could block on the pipe as
    // well and needs its own check.
    EXPECT_EQ(
        callWithPath(QStringLiteral("isFileHidden"), path(QStringLiteral("share/b.txt"))), QVariant(false));
}

TEST_F(LinuxPlatformServicesTest, TrashMovesTheItemIntoTheUsersTrash)
{
    // The layout is that of the freedesktop.org trash: the item goes to "files", and a record with
    // the same name plus .trashinfo goes to "info".
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    // The trash lies outside the fixture's folder, and an item whose name is already taken there
    // may be stored under another one. The names are therefore particular to this test.
    const QString file = makeFile(QStringLiteral("docs/report-to-trash.txt"), "content");
    makeFile(QStringLiteral("docs/folder-to-trash/inner.txt"));

    EXPECT_EQ(callWithPath(QStringLiteral("moveToTrash"), file), QVariant(true));
    EXPECT_FALSE(QFileInfo::exists(file));
    QFile trashed(trash + QStringLiteral("/files/report-to-trash.txt"));
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly));
    EXPECT_EQ(trashed.readAll(), QByteArrayLiteral("content"));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/report-to-trash.txt.trashinfo")));

    // A path with ".." parts that names an existing item, through the client.
    EXPECT_NO_THROW(
        testing::awaitTask(moveEntryToTrash(path(QStringLiteral("docs/sub/../folder-to-trash")))));
    // docs/sub was never created, so the system itself could not follow that path; the ".." has to
    // be folded away in the text first. The folder arrives with its contents.
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/folder-to-trash/inner.txt")));

    // The file is already in the trash, so its old path names nothing. The raw call reports that
    // as trash-unavailable without a message, and the client turns it into its own exception.
    EXPECT_EQ(errorOf(QStringLiteral("moveToTrash"), QVariantMap { { QStringLiteral("path"), file } }),
        std::make_pair(std::string("trash-unavailable"), std::string("null")));
    EXPECT_THROW(testing::awaitTask(moveEntryToTrash(file)), TrashUnavailableError);
}

TEST_F(LinuxPlatformServicesTest, TrashCreatesAMissingDataFolderInsteadOfWritingBesideTheCurrentOne)
{
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // This folder is named but not created, so the trash has to create it along with its own
    // subfolders.
    const QString dataHome = path(QStringLiteral("fresh-data-home"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString file = makeFile(QStringLiteral("note.txt"));

    const QVariant answer = callWithPath(QStringLiteral("moveToTrash"), file);
    // The environment belongs to the whole process, so the old value returns before the checks and
    // before later tests look for their trash.
    qputenv("XDG_DATA_HOME", previous);

    EXPECT_EQ(answer, QVariant(true));
    EXPECT_TRUE(QFileInfo::exists(dataHome + QStringLiteral("/Trash/files/note.txt")));
    // This also fails if the current folder already held a Trash folder before the test ran.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + QStringLiteral("/Trash")));
}

TEST_F(LinuxPlatformServicesTest, OpenHandsExistingItemsToTheDesktop)
{
    const QString file = makeFile(QStringLiteral("photo.jpg"));
    EXPECT_TRUE(testing::awaitTask(openLocalFile(file)));
    EXPECT_EQ(m_desktop->opened, QList<QUrl> { QUrl::fromLocalFile(file) });

    EXPECT_FALSE(testing::awaitTask(openLocalFile(path(QStringLiteral("missing.jpg")))));
    // The client answers false for a missing item as well as for a refusal, so the unchanged count
    // is what proves that the desktop was not asked.
    EXPECT_EQ(m_desktop->opened.size(), 1);

    m_desktop->openSucceeds = false;
    EXPECT_FALSE(testing::awaitTask(openLocalFile(file)));
}

TEST_F(LinuxPlatformServicesTest, RevealAnswersWhetherAFileManagerShowedTheItem)
{
    const QString file = makeFile(QStringLiteral("docs/a b.txt"));
    EXPECT_TRUE(testing::awaitTask(revealInFinder(file)));
    EXPECT_EQ(m_desktop->shown, QList<QUrl> { QUrl::fromLocalFile(file) });

    // No file manager took it: the desktop's opener, which would answer true for anything it
    // could start, is not asked instead.
    m_desktop->showSucceeds = false;
    EXPECT_FALSE(testing::awaitTask(revealInFinder(file)));
    EXPECT_TRUE(m_desktop->opened.isEmpty());
    // The raw revealFile call fails with badArguments for a missing item, as the argument test
    // shows; the client reports that as false.
    EXPECT_FALSE(testing::awaitTask(revealInFinder(path(QStringLiteral("missing")))));
}

TEST_F(LinuxPlatformServicesTest, BookmarksCarryThePathAndCountTheirAccesses)
{
    const QString folder = path(QStringLiteral("shared folder"));
    QDir().mkpath(folder);
    // The trailing "/./" is cleaned off before encoding, so the bookmark equals the one for the
    // plain folder path.
    const std::optional<QString> bookmark
        = testing::awaitTask(createBookmark(folder + QStringLiteral("/./")));
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(QByteArray::fromBase64(bookmark->toLatin1()), QFile::encodeName(folder));

    // The last two values say that access was started and that the bookmark is not stale.
    const ResolvedBookmark expected { folder, *bookmark, true, false };
    EXPECT_EQ(testing::awaitTask(resolveBookmark(*bookmark)), expected);
    EXPECT_EQ(testing::awaitTask(resolveBookmark(*bookmark)), expected);
    // Resolving the same bookmark twice opens two accesses, and each stop closes one: 2, then 1,
    // then 0. A folder therefore stays in access until its last user has stopped.
    EXPECT_EQ(m_services->securityScopedAccessCount(folder), 2);

    testing::awaitTask(stopBookmarkAccess(folder));
    EXPECT_EQ(m_services->securityScopedAccessCount(folder), 1);
    testing::awaitTask(stopBookmarkAccess(folder));
    EXPECT_EQ(m_services->securityScopedAccessCount(folder), 0);
    // A stop too many, or one without a path, answers null and leaves the count at 0. A count that
    // went negative would swallow the next resolve.
    EXPECT_EQ(call(QStringLiteral("stopSecurityScopedBookmarkAccess"),
                  QVariantMap { { QStringLiteral("path"), folder } }),
        QVariant());
    EXPECT_EQ(call(QStringLiteral("stopSecurityScopedBookmarkAccess")), QVariant());
    EXPECT_EQ(m_services->securityScopedAccessCount(folder), 0);

    // A relative path is taken relative to the current folder.
    const std::optional<QString> relative = testing::awaitTask(createBookmark(QString()));
    // An empty path is accepted here and means the current folder, while a call that has no path
    // at all fails with invalid-arguments.
    ASSERT_TRUE(relative);
    EXPECT_EQ(QByteArray::fromBase64(relative->toLatin1()), QFile::encodeName(QDir::currentPath()));
}

TEST_F(LinuxPlatformServicesTest, BookmarksOfMissingItemsFailWithTheSystemsWords)
{
    const QString folder = path(QStringLiteral("soon-gone"));
    QDir().mkpath(folder);
    // The bookmark has to be made while the folder still exists, since creating one for a missing
    // item fails, as the last check shows.
    const QString bookmark = *testing::awaitTask(createBookmark(folder));
    QDir().rmdir(folder);

    const auto bookmarkArguments = [](const QByteArray& data) {
        return QVariantMap { { QStringLiteral("bookmarkData"), QString::fromLatin1(data) } };
    };
    EXPECT_EQ(
        errorOf(QStringLiteral("resolveSecurityScopedBookmark"), bookmarkArguments(bookmark.toLatin1())),
        std::make_pair(std::string("bookmark-resolve-failed"), std::string("No such file or directory")));
    // This data is well-formed base64, so it passes the argument check and fails at the next step,
    // because a bookmark must hold an absolute path.
    EXPECT_EQ(errorOf(QStringLiteral("resolveSecurityScopedBookmark"),
                  bookmarkArguments(QByteArray("relative/path").toBase64()))
                  .first,
        "bookmark-resolve-failed");
    EXPECT_EQ(errorOf(QStringLiteral("resolveSecurityScopedBookmark"), bookmarkArguments("")).first,
        "bookmark-resolve-failed");
    // A failed resolve must not count as an access, or the folder would keep one that nobody
    // stops.
    EXPECT_EQ(m_services->securityScopedAccessCount(folder), 0);
    EXPECT_EQ(errorOf(QStringLiteral("createSecurityScopedBookmark"),
                  QVariantMap { { QStringLiteral("path"), folder } }),
        std::make_pair(std::string("bookmark-create-failed"), std::string("No such file or directory")));
}

TEST_F(LinuxPlatformServicesTest, WindowAndLaunchAtLoginAnswerThroughTheirHooks)
{
    // Without hooks both questions answer false, and switching launch at login is accepted without
    // any effect.
    EXPECT_EQ(call(QStringLiteral("isAppWindowOnTop")), QVariant(false));
    EXPECT_EQ(call(QStringLiteral("launchAtLoginIsEnabled")), QVariant(false));
    EXPECT_EQ(call(QStringLiteral("launchAtLoginEnable"), QVariantMap { { QStringLiteral("enable"), true } }),
        QVariant());

    // The hooks refer to these locals, which are gone before the fixture is destroyed, so nothing
    // may call the hooks after the test body.
    bool registered = false;
    int switches = 0;
    m_services->setWindowOnTopHook([] { return true; });
    m_services->setLaunchAtLoginHooks([&] { return registered; },
        [&](bool enable) {
            registered = enable;
            ++switches;
        });
    EXPECT_EQ(call(QStringLiteral("isAppWindowOnTop"), QStringLiteral("ignored")), QVariant(true));
    testing::awaitTask(launchAtLoginEnable(true));
    EXPECT_TRUE(testing::awaitTask(launchAtLoginIsEnabled()));
    // The same wish is applied again.
    testing::awaitTask(launchAtLoginEnable(true));
    // The second request reaches the hook although the state is already true, so the services do
    // not compare it with the current state first.
    EXPECT_EQ(switches, 2);

    // None of these carries a real bool under "enable", so they answer null and leave the hook
    // alone. QVariant would convert the text "false" to false, and then registered would not still
    // be true below.
    for (const QVariant& arguments : { QVariant(), QVariant(QVariantMap {}),
             QVariant(QVariantMap { { QStringLiteral("enable"), QStringLiteral("false") } }) }) {
        EXPECT_EQ(call(QStringLiteral("launchAtLoginEnable"), arguments), QVariant());
    }
    EXPECT_EQ(switches, 2);
    EXPECT_TRUE(registered);
}

} // namespace
} // namespace wendaro
