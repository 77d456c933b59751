/*
 * Exercises the list of shared folders and the access to their contents against a preferences file
 * and scratch folders on disk. Sharing a folder asks the shell for a bookmark, puts the new root
 * into the settings state and writes it to the preferences file; opening a root later has the
 * shell resolve that bookmark and hands back a real path together with a release. Tests alter the
 * shell's answers through its hook, usually after sharing their folders, because sharing goes
 * through the same hook. Results are often checked twice, in the settings state and in the
 * persisted list, so that the two cannot drift apart. The last group drives the user-facing flows
 * with scripted prompts in place of a page.
 */
#include "hosting/files/directory_listing.h"
#include "hosting/files/file_system_error.h"
#include "hosting/roots/shared_root_access.h"
#include "hosting/roots/shared_roots_fixture.h"

#include <fcntl.h>
#include <QUuid>
#include <sys/stat.h>

namespace wendaro {
namespace {

using testing::hostErrorCode;
using testing::runTask;
using testing::runVoidTask;

// TEST_F builds the fixture anew for each test, so the container, the shell hook and the recorded
// calls never carry over from one test to the next.
class SharedRootsStore : public testing::SharedRootsTest { };

// Comparing the whole lists before and after the restart covers every field that takes part in
// root equality, as well as the order of the roots.
TEST_F(SharedRootsStore, AddedRootsAreStoredAndComeBackAfterARestart)
{
    const QString photos = folder(QStringLiteral("Photos"));
    const SharedRoot added = share(photos);
    share(folder(QStringLiteral("Music")));

    EXPECT_EQ(added.displayName, QStringLiteral("Photos"));
    EXPECT_EQ(added.localPath, photos);
    EXPECT_EQ(QUuid::fromString(added.id).version(), QUuid::Random);
    // On Linux the bookmark is the Base64 form of the encoded path, so the test can compute it: a
    // folder /a would give L2E=.
    EXPECT_EQ(added.macBookmark, QString::fromLatin1(QFile::encodeName(photos).toBase64()));
    // The creation time is taken inside the call, so it is compared with some slack; qAbs keeps
    // the check from passing on a time far in the future.
    EXPECT_LE(qAbs(added.createdAt.secsTo(QDateTime::currentDateTimeUtc())), 5);

    // A copy is needed here, since the restart destroys the container and the settings object that
    // holds the list.
    const QList<SharedRoot> before = settings().state().sharedRoots;
    restart();
    EXPECT_EQ(settings().state().sharedRoots, before);
    // This must stop the test when the size is wrong, because the next line indexes the second
    // root.
    ASSERT_EQ(settings().state().sharedRoots.size(), 2);
    EXPECT_EQ(settings().state().sharedRoots[1].displayName, QStringLiteral("Music"));
}

TEST_F(SharedRootsStore, TheSameFolderIsSharedOnceWhateverItsSpelling)
{
    const QString photos = folder(QStringLiteral("Photos"));
    share(photos);
    // Each spelling names the folder already shared: a trailing slash, a dot segment, leading
    // blanks with a doubled slash, and a detour through a sibling. With scratch folder /s, the
    // last one is /s/x/../Photos, which reduces to /s/Photos.
    for (const QString& spelling : { photos + QLatin1Char('/'), photos + QStringLiteral("/./"),
             QStringLiteral("  ") + photos + QStringLiteral("//"),
             folder(QStringLiteral("x")) + QStringLiteral("/../Photos") }) {
        runVoidTask(addSharedFolderPath(settings(), spelling));
    }
    // A path of nothing but blanks adds no root and raises nothing; an exception would come out of
    // runVoidTask and fail the test.
    runVoidTask(addSharedFolderPath(settings(), QStringLiteral("   ")));
    EXPECT_EQ(settings().state().sharedRoots.size(), 1);
}

TEST_F(SharedRootsStore, AFolderTheShellCannotBookmarkIsNotAdded)
{
    share(folder(QStringLiteral("Photos")));
    // Set only after the first folder is shared, as that folder needs a real bookmark. Methods
    // other than the bookmark creation get nullopt and so still reach the Linux services.
    shell().answer = [](const QString& method, const QVariantMap&) -> std::optional<ChannelReply> {
        if (method == QLatin1String("createSecurityScopedBookmark")) {
            // A success that carries no data: the call did not fail, yet there is no bookmark to
            // keep, and the folder has to be refused.
            return ChannelReply::success();
        }
        return std::nullopt;
    };
    // Stays empty if nothing is thrown, so the message check below also fails when the folder is
    // accepted without an error.
    QString message;
    try {
        runVoidTask(addSharedFolderPath(settings(), folder(QStringLiteral("Music"))));
    } catch (const FileSystemError& error) {
        message = error.message();
    }
    EXPECT_EQ(message, QStringLiteral("Could not retain access to the selected folder"));
    EXPECT_EQ(settings().state().sharedRoots.size(), 1);
    // The persisted list is read as well, so a root written to the store but left out of the state
    // would be noticed.
    EXPECT_EQ(persistence().readSharedRoots().size(), 1);

    // The same for a folder that does not exist: the shell answers an error.
    shell().answer = nullptr;
    // With the hook cleared the Linux services answer again. Passing false yields the path without
    // making the folder.
    EXPECT_ANY_THROW(runVoidTask(addSharedFolderPath(settings(), folder(QStringLiteral("gone"), false))));
    EXPECT_EQ(settings().state().sharedRoots.size(), 1);
}

TEST_F(SharedRootsStore, ChoosingAFolderAgainKeepsTheRootsIdentity)
{
    const SharedRoot photos = share(folder(QStringLiteral("Photos")));
    const SharedRoot music = share(folder(QStringLiteral("Music")));
    const QString pictures = folder(QStringLiteral("Pictures"));

    // The trailing slash is there to show that choosing again normalizes the path as adding does:
    // the stored path below has none.
    runVoidTask(reselectSharedRoot(settings(), photos.id, pictures + QLatin1Char('/')));
    // An id that no root has is ignored without an error; in particular it does not add Pictures
    // as a further root.
    runVoidTask(reselectSharedRoot(settings(), QStringLiteral("unknown"), pictures));

    const QList<SharedRoot> roots = persistence().readSharedRoots();
    ASSERT_EQ(roots.size(), 2);
    // Identity means id, creation time and place in the list. Name, path and bookmark all follow
    // the newly chosen folder.
    EXPECT_EQ(roots[0].id, photos.id);
    EXPECT_EQ(roots[0].createdAt, photos.createdAt);
    EXPECT_EQ(roots[0].displayName, QStringLiteral("Pictures"));
    EXPECT_EQ(roots[0].localPath, pictures);
    EXPECT_EQ(roots[0].macBookmark, QString::fromLatin1(QFile::encodeName(pictures).toBase64()));
    EXPECT_EQ(roots[1], music);
    EXPECT_EQ(settings().state().sharedRoots, roots);
}

// Guards against lost updates: if a change computed its new list from a copy read before the other
// change was applied, writing that list would drop the other's result.
TEST_F(SharedRootsStore, OverlappingChangesOfTheListAreAllKeptInEitherOrder)
{
    const QString docs = folder(QStringLiteral("Docs"));
    const QString photos = folder(QStringLiteral("Photos"));
    const QString music = folder(QStringLiteral("Music"));
    const QString pictures = folder(QStringLiteral("Pictures"));
    using Change = std::function<QCoro::Task<void>(SettingsNotifier&, const SharedRoot& docsRoot)>;
    // Every change has the same signature so the table can pair them freely; those that add a
    // folder ignore the Docs root.
    const Change addPhotos
        = [photos](SettingsNotifier& s, const SharedRoot&) { return addSharedFolderPath(s, photos); };
    const Change addMusic
        = [music](SettingsNotifier& s, const SharedRoot&) { return addSharedFolderPath(s, music); };
    const Change removeDocs
        = [](SettingsNotifier& s, const SharedRoot& root) { return s.removeSharedRoot(root.id); };
    const Change reselectDocs = [pictures](SettingsNotifier& s, const SharedRoot& root) {
        return reselectSharedRoot(s, root.id, pictures);
    };
    // Names are compared sorted because the stored order depends on which change goes first.
    // Adding Photos then Music, or Music then Photos, both read as Docs, Music, Photos.
    const struct {
        const char* name;
        Change first, second;
        QStringList expected; // the names, sorted
    } cases[] = {
        { "two folders added", addPhotos, addMusic, { "Docs", "Music", "Photos" } },
        { "a folder removed while another is added", removeDocs, addPhotos, { "Photos" } },
        { "a folder chosen again while another is added", reselectDocs, addMusic, { "Music", "Pictures" } },
        { "one folder added twice at once", addPhotos, addPhotos, { "Docs", "Photos" } },
    };
    // The path is kept so that each round can open a separate store on the same file and see what
    // was really written, not what the running service remembers.
    const QString file = persistence().store().filePath();
    for (const auto& c : cases) {
        for (const bool swapped : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (swapped ? ", the other way round" : ""));
            // All rounds share one fixture, so the list is emptied first. Docs is then shared
            // again and its root taken from this round, since removing and choosing again find it
            // by id.
            runVoidTask(
                settings().changeSharedRoots([](const QList<SharedRoot>&) { return QList<SharedRoot>(); }));
            const SharedRoot docsRoot = share(docs);
            // An optional lets the hold end in the middle of the scope, by reset, rather than at
            // the closing brace.
            std::optional<testing::HeldFileWrites> held(std::in_place);
            // A QCoro task starts running when it is called, not when it is awaited. Both changes
            // are therefore under way before the hold ends, and only then are they awaited;
            // awaiting the first one earlier would turn the overlap into a plain sequence.
            QCoro::Task<void> first = (swapped ? c.second : c.first)(settings(), docsRoot);
            QCoro::Task<void> second = (swapped ? c.first : c.second)(settings(), docsRoot);
            held.reset();
            runVoidTask(std::move(first));
            runVoidTask(std::move(second));
            const auto names = [](const QList<SharedRoot>& roots) {
                QStringList shown;
                for (const SharedRoot& root : roots) {
                    shown.append(root.displayName);
                }
                shown.sort();
                return shown;
            };
            EXPECT_EQ(names(settings().state().sharedRoots), c.expected);
            EXPECT_EQ(names(PersistenceService(PreferencesStore::open(file)).readSharedRoots()), c.expected);
        }
    }
}

class SharedRootAccess : public testing::SharedRootsTest {
protected:
    // Gives the error code of opening the root, or "no error". The service is made anew on each
    // call, and a successful access is not released here, so this suits only roots expected to
    // fail.
    QString openCode(const SharedRoot& root)
    {
        FileHostService service = createSharedRootsAccess(container());
        return hostErrorCode(service.openRootAccess(root));
    }
};

// Accesses are counted per path and not shared: two openings of one root need two releases before
// the count is back at zero.
TEST_F(SharedRootAccess, AnOpenedRootGivesItsRealPathAndItsReleaseEndsTheAccess)
{
    const QString real = folder(QStringLiteral("Real"));
    const SharedRoot root = share(real);
    const FileHostService service = createSharedRootsAccess(container());
    const RootAccess first = runTask(service.openRootAccess(root));
    const RootAccess second = runTask(service.openRootAccess(root));
    // The canonical path is expected because the scratch folder may itself lie below a symbolic
    // link.
    EXPECT_EQ(first.realPath, QFileInfo(real).canonicalFilePath());
    EXPECT_EQ(shell().openAccesses(real), 2); // nested accesses each start their own
    runVoidTask(second.release());
    runVoidTask(first.release());
    EXPECT_EQ(shell().openAccesses(real), 0);
}

TEST_F(SharedRootAccess, ARootThatCannotBeReachedIsUnavailable)
{
    const SharedRoot vanished = share(folder(QStringLiteral("Vanished")));
    QDir(folder(QStringLiteral("Vanished"))).removeRecursively();

    // The folder is shared while it is one and swapped for a file afterwards, since the bookmark
    // is made from the folder at the time of sharing. rmdir is enough because the folder is still
    // empty.
    const SharedRoot nowAFile = share(folder(QStringLiteral("NowAFile")));
    QDir().rmdir(nowAFile.localPath);
    testing::SharedRootsTest::writeFile(nowAFile.localPath);

    const SharedRoot nowALink = share(folder(QStringLiteral("NowALink")));
    QDir().rmdir(nowALink.localPath);
    // The link points to an existing folder, so following it would work; the root must be refused
    // because its own path is now a link.
    ASSERT_TRUE(QFile::link(folder(QStringLiteral("Elsewhere")), nowALink.localPath));

    // Stored roots whose bookmark is missing, empty or unreadable.
    const auto withBookmark = [this](const char* name, std::optional<QString> bookmark) {
        // The folder is shared normally first, so that the bookmark is the only thing wrong with
        // the root.
        const SharedRoot root
            = share(folder(QString::fromLatin1(name))).with(&SharedRoot::macBookmark, bookmark);
        // The altered root must be in the settings too: opening takes the root itself, but the
        // modification time is looked up by id alone.
        runVoidTask(settings().replaceSharedRoot(root));
        return root;
    };
    const struct {
        const char* name;
        SharedRoot root;
    } cases[] = {
        { "folder gone", vanished },
        { "not a folder", nowAFile },
        { "a link to a folder", nowALink },
        { "no bookmark", withBookmark("NoBookmark", std::nullopt) },
        { "empty bookmark", withBookmark("EmptyBookmark", QString()) },
        { "bookmark not readable", withBookmark("BadBookmark", QStringLiteral("%%")) },
    };
    for (const auto& item : cases) {
        EXPECT_EQ(openCode(item.root), QStringLiteral("root-unavailable")) << item.name;
        // Here the same failure shows up as an absent time and not as an error, so a list of roots
        // can still be drawn when one is gone.
        EXPECT_EQ(runTask(rootModifiedMs(createSharedRootsAccess(container()), item.root.id)), std::nullopt)
            << item.name;
    }
    for (const QString& path : { nowAFile.localPath, nowALink.localPath }) {
        EXPECT_EQ(shell().openAccesses(path), 0)
            << "an access started is ended on failure: " << path.toStdString();
    }
}

TEST_F(SharedRootAccess, AShellThatAnswersNothingOrFailsMakesTheRootUnavailable)
{
    const SharedRoot root = share(folder(QStringLiteral("Photos")));
    // The folder exists throughout, so only the answer can make it unavailable: a success without
    // data, a failure, and a map with the path but without the bookmark data and flags that the
    // other tests' answers carry.
    for (const ChannelReply& reply :
        { ChannelReply::success(), ChannelReply::failure(QStringLiteral("bookmark-resolve-failed")),
            ChannelReply::success(QVariantMap { { QStringLiteral("path"), root.localPath } }) }) {
        shell().answer = [reply](const QString& method, const QVariantMap&) -> std::optional<ChannelReply> {
            return method == QLatin1String("resolveSecurityScopedBookmark") ? std::optional(reply)
                                                                            : std::nullopt;
        };
        EXPECT_EQ(openCode(root), QStringLiteral("root-unavailable"));
    }
}

TEST_F(SharedRootAccess, ARenewedBookmarkIsStoredWithTheNewPlace)
{
    const SharedRoot root = share(folder(QStringLiteral("Old")));
    const QString moved = folder(QStringLiteral("Moved"));
    const QString renewed = QString::fromLatin1(QFile::encodeName(moved).toBase64());
    // Two separate reasons to write back. In the first round only the stale flag says so, as the
    // data is unchanged; in the second the flag is false and only the differing data tells.
    for (const bool stale : { true, false }) {
        // Stale with the same data, or fresh with other data: either is written back.
        const QString answeredData = stale ? *root.macBookmark : renewed;
        // Puts the original root back, because the first round has already stored the moved path.
        runVoidTask(settings().replaceSharedRoot(root));
        shell().answer = [&](const QString& method, const QVariantMap&) -> std::optional<ChannelReply> {
            if (method != QLatin1String("resolveSecurityScopedBookmark")) {
                return std::nullopt;
            }
            // No access is reported as started, so the release further down has nothing to end in
            // the shell.
            return ChannelReply::success(QVariantMap { { QStringLiteral("path"), moved },
                { QStringLiteral("bookmarkData"), answeredData }, { QStringLiteral("accessStarted"), false },
                { QStringLiteral("stale"), stale } });
        };
        const FileHostService service = createSharedRootsAccess(container());
        const RootAccess access = runTask(service.openRootAccess(root));
        EXPECT_EQ(access.realPath, QFileInfo(moved).canonicalFilePath());
        const QList<SharedRoot> stored = persistence().readSharedRoots();
        ASSERT_EQ(stored.size(), 1);
        // Only path and bookmark change. The display name stays "Old" although the folder is now
        // Moved, and id and creation time are kept.
        EXPECT_EQ(stored[0],
            root.with(&SharedRoot::localPath, moved)
                .with(&SharedRoot::macBookmark, std::optional<QString>(answeredData)))
            << "stale " << stale;
        runVoidTask(access.release());
        // The call list is never cleared, so in the second round this covers both rounds.
        EXPECT_FALSE(shell().calls.contains(QStringLiteral("stopSecurityScopedBookmarkAccess")))
            << "no access was started, so none is ended";
    }
}

// The root has the same id before and after the new choice, so finding it by id is not enough: the
// write-back must also notice that the stored root is no longer the one being resolved.
TEST_F(SharedRootAccess, ARenewedBookmarkDoesNotUndoAFolderChosenAgainWhileItWasResolved)
{
    const SharedRoot root = share(folder(QStringLiteral("Old")));
    const QString moved = folder(QStringLiteral("Moved"));
    const QString chosen = folder(QStringLiteral("Chosen"));
    const SharedRoot chosenAgain
        = root.with(&SharedRoot::localPath, chosen)
              .with(&SharedRoot::macBookmark,
                  std::optional<QString>(QString::fromLatin1(QFile::encodeName(chosen).toBase64())));
    // The person chooses the folder again while the old bookmark is being resolved.
    std::optional<QCoro::Task<>> choosing;
    shell().answer = [&](const QString& method, const QVariantMap&) -> std::optional<ChannelReply> {
        if (method != QLatin1String("resolveSecurityScopedBookmark")) {
            return std::nullopt;
        }
        // The hook is an ordinary function and cannot await, so it starts the replacement and
        // keeps the task for later. The check starts it once, however often the bookmark is
        // resolved.
        if (!choosing) {
            choosing.emplace(settings().replaceSharedRoot(chosenAgain));
        }
        return ChannelReply::success(QVariantMap { { QStringLiteral("path"), moved },
            { QStringLiteral("bookmarkData"), QString::fromLatin1(QFile::encodeName(moved).toBase64()) },
            { QStringLiteral("accessStarted"), false }, { QStringLiteral("stale"), true } });
    };
    const FileHostService service = createSharedRootsAccess(container());
    const RootAccess access = runTask(service.openRootAccess(root));
    // Without this the test could pass, or await an empty optional, although the competing change
    // never took place.
    ASSERT_TRUE(choosing.has_value());
    // Awaited before the lists are compared, so that the new choice has been fully stored by then.
    runVoidTask(std::move(*choosing));
    EXPECT_EQ(settings().state().sharedRoots, QList<SharedRoot> { chosenAgain });
    EXPECT_EQ(persistence().readSharedRoots(), QList<SharedRoot> { chosenAgain });
    runVoidTask(access.release());
}

TEST_F(SharedRootAccess, ARenewedBookmarkThatCannotBeStoredFailsTheAccessAndEndsIt)
{
    const SharedRoot root = share(folder(QStringLiteral("Photos")));
    // The stale flag forces a write-back, and accessStarted claims an access that must be ended
    // once that write fails.
    shell().answer = [&](const QString& method, const QVariantMap&) -> std::optional<ChannelReply> {
        if (method != QLatin1String("resolveSecurityScopedBookmark")) {
            return std::nullopt;
        }
        return ChannelReply::success(QVariantMap { { QStringLiteral("path"), root.localPath },
            { QStringLiteral("bookmarkData"), *root.macBookmark }, { QStringLiteral("accessStarted"), true },
            { QStringLiteral("stale"), true } });
    };
    const QString preferences = persistence().store().filePath();
    // Done after sharing, which needs a working store. A folder in the file's place makes writing
    // fail without relying on permissions, which would not stop a test run as root.
    QFile::remove(preferences);
    QDir().mkpath(preferences); // every later write fails
    const FileHostService service = createSharedRootsAccess(container());
    EXPECT_EQ(hostErrorCode(service.openRootAccess(root)), QStringLiteral("root-unavailable"));
    // The calls are counted, not the open accesses, because the scripted answer never started an
    // access in the Linux services.
    EXPECT_EQ(shell().calls.count(QStringLiteral("stopSecurityScopedBookmarkAccess")), 1);
}

// Two kinds of setting behave differently: the hidden-files choice is fixed when the service is
// made, while the roots are looked up on each call.
TEST_F(SharedRootAccess, TheServiceFollowsTheSettingsOfItsMoment)
{
    const QString photos = folder(QStringLiteral("Photos"));
    testing::SharedRootsTest::writeFile(photos + QStringLiteral("/a.txt"));
    testing::SharedRootsTest::writeFile(photos + QStringLiteral("/.secret"));
    const SharedRoot root = share(photos);

    const FileHostService hiding = createSharedRootsAccess(container());
    runVoidTask(settings().setShowHiddenFiles(true));
    const FileHostService showing = createSharedRootsAccess(container());
    // The older service still hides .secret and lists a.txt alone, although the setting was
    // switched on before this call; the newer one lists both.
    EXPECT_EQ(runTask(listDirectory(hiding, root.id, QString())).entries.size(), 1);
    EXPECT_EQ(runTask(listDirectory(showing, root.id, QString())).entries.size(), 2);
    // Listing opens the root for itself and ends that access again, for both services.
    EXPECT_EQ(shell().openAccesses(photos), 0);

    // Roots are read at every call: a root removed later is gone for an older service too.
    runVoidTask(settings().removeSharedRoot(root.id));
    EXPECT_TRUE(listRoots(hiding).isEmpty());
    EXPECT_EQ(hostErrorCode(listDirectory(hiding, root.id, QString())), QStringLiteral("root-unavailable"));
}

TEST_F(SharedRootAccess, ModificationTimeAndDisplayName)
{
    const QString photos = folder(QStringLiteral("Photos"));
    const SharedRoot root = share(photos);
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    const qint64 ms = when.toMSecsSinceEpoch();
    // The first entry is the access time, left as it is; the second is the modification time. For
    // 1700000000123 ms it holds 1700000000 s and 123 * 1000000 + 456789 = 123456789 ns, so the
    // result must drop the part below a millisecond.
    const struct timespec times[2]
        = { { 0, UTIME_OMIT }, { time_t(ms / 1000), long(ms % 1000) * 1000000 + 456789 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(photos).constData(), times, 0), 0);

    EXPECT_EQ(runTask(rootModifiedMs(createSharedRootsAccess(container()), root.id)), 1700000000123);
    // An unknown id gives no time, and below a general name, so callers need no check of their own
    // for a root that was removed meanwhile.
    EXPECT_EQ(
        runTask(rootModifiedMs(createSharedRootsAccess(container()), QStringLiteral("nope"))), std::nullopt);
    EXPECT_EQ(rootDisplayName(settings().state().sharedRoots, root.id), QStringLiteral("Photos"));
    EXPECT_EQ(rootDisplayName(settings().state().sharedRoots, QStringLiteral("nope")),
        QStringLiteral("Shared folder"));
}

TEST_F(SharedRootAccess, FilesOfSeveralRootsAreHandedOutWhileTheirRootsAreOpen)
{
    const QString photos = folder(QStringLiteral("Photos"));
    const QString music = folder(QStringLiteral("Music"));
    testing::SharedRootsTest::writeFile(photos + QStringLiteral("/sub/a.jpg"));
    testing::SharedRootsTest::writeFile(music + QStringLiteral("/b.mp3"));
    testing::SharedRootsTest::writeFile(music + QStringLiteral("/.hidden.mp3"));
    const SharedRoot photosRoot = share(photos);
    const SharedRoot musicRoot = share(music);

    // Filled inside the callback, because the counts are back at zero once the call returns.
    QList<qint64> openDuringCallback;
    // Each request pairs a root id with a path relative to that root. The callback gets absolute
    // paths below the real root folders, in the order of the requests.
    const QStringList paths = runTask(withSharedRootsAccess<QStringList>(container(),
        { { photosRoot.id, QStringLiteral("sub/a.jpg") }, { musicRoot.id, QStringLiteral("b.mp3") } },
        [&](QStringList given) -> QCoro::Task<QStringList> {
            openDuringCallback = { shell().openAccesses(photos), shell().openAccesses(music) };
            co_return given;
        }));
    EXPECT_EQ(paths,
        (QStringList { QFileInfo(photos).canonicalFilePath() + QStringLiteral("/sub/a.jpg"),
            QFileInfo(music).canonicalFilePath() + QStringLiteral("/b.mp3") }));
    EXPECT_EQ(openDuringCallback, (QList<qint64> { 1, 1 }));
    EXPECT_EQ(shell().openAccesses(photos), 0);
    EXPECT_EQ(shell().openAccesses(music), 0);

    // One refused file fails the whole request: the first is fine, but the second is hidden and
    // hidden files are not shown, so the callback must not run with a partial list.
    bool called = false;
    EXPECT_EQ(hostErrorCode(withSharedRootsAccess<bool>(container(),
                  { { photosRoot.id, QStringLiteral("sub/a.jpg") },
                      { musicRoot.id, QStringLiteral(".hidden.mp3") } },
                  [&](QStringList) -> QCoro::Task<bool> {
                      called = true;
                      co_return true;
                  })),
        QStringLiteral("entry-unavailable"));
    EXPECT_FALSE(called);
    // The failure of a file in one root must not leave another root of the same request open.
    EXPECT_EQ(shell().openAccesses(photos), 0);
}

class SharedFolderFlows : public testing::SharedRootsTest {
protected:
    // What the dialog for an unavailable folder returns: "reselect", "remove", or no value when it
    // is dismissed. Set it before starting a flow.
    std::optional<QString> dialogAnswer;
    // The folder the chooser returns; no value stands for a canceled choice.
    std::optional<QString> chosen;
    QStringList shownErrors;
    QList<SharedRoot> dialogRoots;

    // The page as the test plays it: always shown, answering with the fixture's values.
    class RecordedPrompts final : public SharedFolderPrompts {
    public:
        // Keeps a reference to the fixture, so the prompts must not outlive the test.
        explicit RecordedPrompts(SharedFolderFlows& flows)
            : m_flows(flows)
        {
        }
        QCoro::Task<std::optional<QString>> chooseDirectory() override
        {
            const std::optional<QString> answer = m_flows.chosen; // a co_returned member would be moved from
            co_return answer;
        }
        bool isShown() const override { return true; }
        // The message of a file-system failure, else what(): the flows hand the failure on
        // as it was raised.
        void showError(std::exception_ptr failure) override
        {
            try {
                std::rethrow_exception(failure);
            } catch (const FileSystemError& error) {
                m_flows.shownErrors.append(error.message());
            } catch (const std::exception& error) {
                m_flows.shownErrors.append(QString::fromUtf8(error.what()));
            }
        }
        QCoro::Task<std::optional<QString>> unavailableFolderDialog(SharedRoot root) override
        {
            // Recorded before answering, so the number of entries tells how often the dialog was
            // asked for, dismissed ones included.
            m_flows.dialogRoots.append(root);
            const std::optional<QString> answer = m_flows.dialogAnswer;
            co_return answer;
        }

    private:
        SharedFolderFlows& m_flows;
    };

    // Each flow gets its own prompts object, but the records live in the fixture and so add up
    // over all flows of a test.
    std::shared_ptr<SharedFolderPrompts> prompts() { return std::make_shared<RecordedPrompts>(*this); }
};

TEST_F(SharedFolderFlows, AddingShowsAFailureAndNothingWhenCanceled)
{
    // No folder is set yet, so this is the canceled choice: it must neither add a root nor show an
    // error.
    runVoidTask(addSharedFolder(settings(), prompts()));
    EXPECT_TRUE(settings().state().sharedRoots.isEmpty());

    chosen = folder(QStringLiteral("Photos"));
    runVoidTask(addSharedFolder(settings(), prompts()));
    EXPECT_EQ(settings().state().sharedRoots.size(), 1);

    chosen = folder(QStringLiteral("Music"));
    shell().answer = [](const QString& method, const QVariantMap&) -> std::optional<ChannelReply> {
        return method == QLatin1String("createSecurityScopedBookmark")
            ? std::optional(ChannelReply::success())
            : std::nullopt;
    };
    runVoidTask(addSharedFolder(settings(), prompts()));
    // The list holds the errors of all three attempts, so one entry also proves that the canceled
    // and the successful one showed none.
    EXPECT_EQ(shownErrors, QStringList { QStringLiteral("Could not retain access to the selected folder") });
    EXPECT_EQ(settings().state().sharedRoots.size(), 1);
}

TEST_F(SharedFolderFlows, OpeningAReachableFolderShowsItInTheFileManager)
{
    const SharedRoot root = share(folder(QStringLiteral("Photos")));
    runVoidTask(openSharedFolderOrRecover(container(), root, prompts()));
    // The request reached the desktop once, and the empty dialog record shows that recovery was
    // not offered.
    EXPECT_EQ(desktop().opened.size(), 1);
    EXPECT_TRUE(dialogRoots.isEmpty());
}

TEST_F(SharedFolderFlows, AFolderThatCannotBeOpenedCanBeRemovedOrChosenAgain)
{
    const SharedRoot photos = share(folder(QStringLiteral("Photos")));
    const SharedRoot music = share(folder(QStringLiteral("Music")));
    // The folder is gone from the disk, but its root stays in the list, which is the state the
    // recovery dialog is for.
    QDir(photos.localPath).removeRecursively();

    dialogAnswer = std::nullopt; // dismissed
    runVoidTask(openSharedFolderOrRecover(container(), photos, prompts()));
    EXPECT_EQ(settings().state().sharedRoots.size(), 2);

    dialogAnswer = QStringLiteral("reselect");
    chosen = folder(QStringLiteral("Pictures"));
    // The dialog's answer leads on to the chooser, which returns Pictures. The root keeps its id,
    // so it is changed in place and not added anew.
    runVoidTask(openSharedFolderOrRecover(container(), photos, prompts()));
    EXPECT_EQ(settings().state().sharedRoots[0].id, photos.id);
    EXPECT_EQ(settings().state().sharedRoots[0].localPath, *chosen);

    // The shell cannot open the folder although it exists: offered as well.
    desktop().opens = false;
    dialogAnswer = QStringLiteral("remove");
    runVoidTask(openSharedFolderOrRecover(container(), music, prompts()));
    ASSERT_EQ(settings().state().sharedRoots.size(), 1);
    EXPECT_EQ(settings().state().sharedRoots[0].id, photos.id);
    // One dialog for each of the three calls: dismissed, chosen again, removed.
    EXPECT_EQ(dialogRoots.size(), 3);
}

} // namespace
} // namespace wendaro
