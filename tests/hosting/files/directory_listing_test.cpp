#include "core/async/file_job_queue.h"
#include "core/async/file_work.h"
#include "core/records/files_api/file_list_json.h"
#include "host_files_fixture.h"
#include "hosting/files/abandonable_file_work.h"
#include "hosting/files/directory_listing.h"
#include "hosting/files/host_entry_dto.h"
#include "hosting/files/host_folder.h"
#include "hosting/files/stalled_roots.h"
#include "stalling_file_system.h"
#include "support/captured_log.h"
#include "support/time_scale.h"

#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <QElapsedTimer>
#include <QThreadPool>
#include <unistd.h>
#include <vector>

namespace wendaro {
namespace {

using testing::runTask;

QStringList namesOf(const FileListDto& listing)
{
    QStringList names;
    for (const FileEntryDto& entry : listing.entries) {
        names.append(entry.name);
    }
    return names;
}

// Names that agree in their first eight lower-cased code units or only differ past them, that
// end where another goes on, differ only in case, or hold letters beyond ASCII: the order is
// that of the whole lower-cased names, folders first, and equal ones keep their places.
TEST(SortListedEntries, OrdersByTheWholeLowerCasedNameAndKeepsEqualOnesInPlace)
{
    const QString names[] = { QStringLiteral("report-2024-b.txt"), QStringLiteral("report-2024-a.txt"),
        QStringLiteral("Report-2024-A.txt"), QStringLiteral("report-20"), QStringLiteral("report-2"),
        QStringLiteral("REPORT-2024"), QStringLiteral("abcdefgh"), QStringLiteral("abcdefg"),
        QStringLiteral("abcdefghi"), QStringLiteral("ABCDEFGH"), QStringLiteral("\u00c9t\u00e9.txt"),
        QStringLiteral("zeta.txt"), QStringLiteral("\U0001F600.png"), QStringLiteral("\uFF21.txt"),
        QStringLiteral("a"), QStringLiteral("A"), QString() };
    QList<FileEntryDto> entries;
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString& name : names) {
            entries.append(FileEntryDto(QStringLiteral("r1"), name, name,
                pass == 0 ? FileEntryKind::file : FileEntryKind::directory, QString()));
        }
    }
    QList<FileEntryDto> expected = entries;
    std::stable_sort(expected.begin(), expected.end(), [](const FileEntryDto& a, const FileEntryDto& b) {
        if (a.kind != b.kind) {
            return a.kind == FileEntryKind::directory;
        }
        return a.name.toLower() < b.name.toLower();
    });

    sortListedEntries(entries);
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(entries.first().kind, FileEntryKind::directory);
    EXPECT_EQ(entries.last().name, QStringLiteral("\uFF21.txt"));
}

class DirectoryListing : public testing::HostFilesTest {
protected:
    FileListDto list(const QString& path = QString(), bool showHiddenFiles = false,
        std::function<bool()> cancelCheck = {}, ListingLimits limits = {})
    {
        return runTask(
            listDirectory(service(showHiddenFiles), QStringLiteral("r1"), path, cancelCheck, limits));
    }
};

TEST_F(DirectoryListing, ListsFoldersFirstThenByLowerCasedName)
{
    makeFolder(QStringLiteral("B"));
    makeFolder(QStringLiteral("a-folder"));
    for (const char* name : { "C.txt", "b.txt", "a.txt", "_x.bin" }) {
        writeFile(QString::fromLatin1(name));
    }
    const FileListDto listing = list();
    EXPECT_EQ(namesOf(listing),
        (QStringList { QStringLiteral("a-folder"), QStringLiteral("B"), QStringLiteral("_x.bin"),
            QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("C.txt") }));
    EXPECT_FALSE(listing.truncated);
    EXPECT_TRUE(list(QStringLiteral("B")).entries.isEmpty());
}

TEST_F(DirectoryListing, DescribesFilesAndFolders)
{
    writeFile(QStringLiteral("docs/photo.JPEG"), QByteArray(1234, 'x'));
    writeFile(QStringLiteral("docs/a.tar.gz"));
    writeFile(QStringLiteral("docs/notes.backup"));
    makeFolder(QStringLiteral("docs/sub.dir"));
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1700000000123);
    QFile photo(pathOf(QStringLiteral("docs/photo.JPEG")));
    ASSERT_TRUE(photo.open(QIODevice::ReadWrite));
    ASSERT_TRUE(photo.setFileTime(modified, QFileDevice::FileModificationTime));
    photo.close();

    const FileListDto listing = list(QStringLiteral("docs"));
    ASSERT_EQ(listing.entries.size(), 4);
    const FileEntryDto& folder = listing.entries[0];
    EXPECT_EQ(folder,
        FileEntryDto(QStringLiteral("r1"), QStringLiteral("docs/sub.dir"), QStringLiteral("sub.dir"),
            FileEntryKind::directory, QString(), std::nullopt, folder.modifiedMs, std::nullopt));
    EXPECT_TRUE(folder.modifiedMs.has_value());
    EXPECT_EQ(listing.entries[3],
        FileEntryDto(QStringLiteral("r1"), QStringLiteral("docs/photo.JPEG"), QStringLiteral("photo.JPEG"),
            FileEntryKind::file, QStringLiteral("jpeg"), 1234, 1700000000123, QStringLiteral("image/jpeg")));
    EXPECT_EQ(listing.entries[1].extension, QStringLiteral("gz"));
    EXPECT_EQ(listing.entries[2].extension, QString());
}

TEST_F(DirectoryListing, LeavesOutTemporaryHiddenAndLinkedEntries)
{
    writeFile(QStringLiteral("visible.txt"));
    writeFile(QStringLiteral(".profile"));
    writeFile(QStringLiteral(".wendaro-upload-1.part"));
    writeFile(QStringLiteral(".WENDARO-REPLACE-BACKUP-2"));
    writeFile(QStringLiteral("listed-hidden.txt"));
    makeLink(pathOf(QStringLiteral("visible.txt")), QStringLiteral("file-link"));
    makeLink(outsidePath(), QStringLiteral("folder-link"));
    host().hiddenNames.insert(rootPath(), { QStringLiteral("listed-hidden.txt") });

    EXPECT_EQ(namesOf(list()), QStringList { QStringLiteral("visible.txt") });
    EXPECT_EQ(namesOf(list(QString(), true)),
        (QStringList { QStringLiteral(".profile"), QStringLiteral("listed-hidden.txt"),
            QStringLiteral("visible.txt") }));
}

TEST_F(DirectoryListing, StopsAtTwoThousandEntriesInEnumerationOrder)
{
    for (int i = 0; i < 2500; ++i) {
        QFile(pathOf(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')))).open(QIODevice::WriteOnly);
    }
    QStringList enumerated;
    DIR* dir = ::opendir(QFile::encodeName(rootPath()).constData());
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            enumerated.append(QString::fromUtf8(entry->d_name));
        }
    }
    ::closedir(dir);
    QStringList expected = enumerated.mid(0, 2000);
    expected.sort();

    const FileListDto listing = list();
    EXPECT_TRUE(listing.truncated);
    EXPECT_EQ(namesOf(listing), expected);
}

TEST_F(DirectoryListing, ExactlyTheLimitIsNotTruncatedButOneSkippedEntryMoreIs)
{
    for (int i = 0; i < 3; ++i) {
        writeFile(QStringLiteral("f%1").arg(i));
    }
    EXPECT_FALSE(list(QString(), false, {}, { 3, std::chrono::milliseconds(5000) }).truncated);
    writeFile(QStringLiteral(".hidden-after"));
    EXPECT_EQ(list(QString(), false, {}, { 3, std::chrono::milliseconds(5000) }).entries.size(), 3);
}

// The listing as it is defined, one name at a time in the folder's order, to hold the
// listing's shortcuts to.
FileListDto listingByTheRules(const QString& folderPath, const QSet<QString>& hidden, int maxEntries)
{
    const HostFolder folder = HostFolder::openRoot(folderPath);
    FileListDto expected;
    DIR* dir = ::opendir(QFile::encodeName(folderPath).constData());
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        if (expected.entries.size() == maxEntries) {
            expected.truncated = true;
            break;
        }
        if (const std::optional<EntryStatus> status = listedEntryStatus(folder, name, hidden, false)) {
            expected.entries.append(fileEntryDtoFromStatus(QStringLiteral("r1"), QString(), name, *status));
        }
    }
    ::closedir(dir);
    sortListedEntries(expected.entries);
    return expected;
}

TEST_F(DirectoryListing, LargeFolderListsAsTheRulesSayWithOrWithoutACancelCheck)
{
    // Hidden, skipped and unreadable names spread through more entries than one answer holds,
    // so that hidden names take places the first read had filled.
    QSet<QString> hidden;
    for (int i = 0; i < 2300; ++i) {
        const QString number = QString::number(i).rightJustified(4, QLatin1Char('0'));
        switch (i % 10) {
        case 0:
            makeFolder(QStringLiteral("dir-") + number);
            break;
        case 1:
            writeFile(QStringLiteral(".dot-") + number);
            break;
        case 2:
            hidden.insert(QStringLiteral("hidden-") + number + QStringLiteral(".txt"));
            writeFile(QStringLiteral("hidden-") + number + QStringLiteral(".txt"));
            break;
        case 3:
            makeLink(pathOf(QStringLiteral("dir-0000")), QStringLiteral("link-") + number);
            break;
        case 4:
            writeFile(QStringLiteral("\u00e9t\u00e9-") + number + QStringLiteral(".JPG"));
            break;
        case 5:
            writeFile(QStringLiteral(".Wendaro-Upload-") + number);
            break;
        default:
            writeFile(
                QStringLiteral("File ") + number + (i % 3 ? QStringLiteral(".tar.gz") : QStringLiteral("")),
                QByteArray(i % 7, 'x'));
        }
    }
    // A name that is not UTF-8 cannot be named back, and is left out as before.
    const QByteArray notUtf8 = QFile::encodeName(rootPath()) + "/bad-\xff-name";
    ::close(::open(notUtf8.constData(), O_CREAT | O_WRONLY, 0644));
    host().hiddenNames.insert(rootPath(), hidden);

    for (const int maxEntries : { 2000, 1500, 5000 }) {
        const FileListDto expected = listingByTheRules(rootPath(), hidden, maxEntries);
        ASSERT_GT(expected.entries.size(), 1000);
        for (const bool cancelable : { false, true }) {
            SCOPED_TRACE(::testing::Message() << maxEntries << (cancelable ? " cancelable" : ""));
            std::function<bool()> neverCanceled;
            if (cancelable) {
                neverCanceled = [] { return false; };
            }
            const FileListDto listing
                = list(QString(), false, neverCanceled, { maxEntries, std::chrono::milliseconds(60000) });
            EXPECT_EQ(listing.truncated, expected.truncated);
            EXPECT_EQ(listing.entries, expected.entries);
            EXPECT_EQ(fileListJsonText(listing), fileListJsonText(expected));
            EXPECT_EQ(runTask(listDirectoryJson(service(), QStringLiteral("r1"), QString(), neverCanceled,
                          { maxEntries, std::chrono::milliseconds(60000) })),
                fileListJsonText(expected));
        }
    }
}

// The answer is written from the bytes of plain ASCII names and from the texts of the others:
// names that JSON escapes, that sort by case or by characters beyond ASCII, whose extensions
// are unusual, in a folder whose own name is escaped, give the text the entries would give.
TEST_F(DirectoryListing, AnswerTextIsThatOfTheListedEntries)
{
    const QString folder = QStringLiteral("say \"hi\" \u00e9");
    const QString names[] = { QStringLiteral("quote\"d.TXT"), QStringLiteral("back\\slash.Jpg"),
        QStringLiteral("tab\tand\nline"), QStringLiteral("del\x7f.bin"), QStringLiteral("ctrl\x01.md"),
        QStringLiteral("Upper.PNG"), QStringLiteral("lower.png"), QStringLiteral("no-ext."),
        QStringLiteral("a.tar.GZ"), QStringLiteral("long.extension"), QStringLiteral("sp. ace"),
        QStringLiteral("x.t t"), QStringLiteral("README"), QStringLiteral("Makefile"),
        QStringLiteral("\u00c9t\u00e9.JPG"), QStringLiteral("\U0001F600.png"),
        QStringLiteral("z\u00e9.\u00c9X"), QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("_"),
        QStringLiteral("report-2024-B.txt"), QStringLiteral("report-2024-a.txt") };
    for (const QString& name : names) {
        writeFile(folder + QLatin1Char('/') + name, QByteArray(int(name.size()), 'x'));
    }
    makeFolder(folder + QStringLiteral("/Sub \"folder\""));
    makeFolder(folder + QStringLiteral("/sub.d"));
    for (const bool showHidden : { false, true }) {
        writeFile(folder + QStringLiteral("/.dotted.TXT"));
        const FileListDto listing = list(folder, showHidden);
        ASSERT_EQ(listing.entries.size(), std::size(names) + 2 + (showHidden ? 1 : 0));
        EXPECT_EQ(runTask(listDirectoryJson(service(showHidden), QStringLiteral("r1"), folder)),
            fileListJsonText(listing))
            << showHidden;
    }
    // The root itself, whose entries' paths have no parent part.
    writeFile(QStringLiteral("Top.TXT"));
    EXPECT_EQ(
        runTask(listDirectoryJson(service(), QStringLiteral("r1"), QString())), fileListJsonText(list()));
}

TEST_F(DirectoryListing, LargeFolderListsWhileTheOtherFileWorkersAreBusy)
{
    // The status reads of a large folder are shared with idle file workers; with every other
    // worker held by other work, the listing does them itself instead of waiting its turn.
    for (int i = 0; i < 2100; ++i) {
        writeFile(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    const FileListDto expected = listingByTheRules(rootPath(), {}, 2000);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::vector<QFuture<void>> holders;
    for (int i = 1; i < fileWorkerCount(); ++i) {
        holders.push_back(runFileWork([released] { released.wait(); }));
    }
    const FileListDto listing = list();
    release->set_value();
    for (QFuture<void>& holder : holders) {
        holder.waitForFinished();
    }
    EXPECT_TRUE(listing.truncated);
    EXPECT_EQ(listing.entries, expected.entries);
}

TEST_F(DirectoryListing, TimeBudgetAndCancelEndTheListingEarly)
{
    writeFile(QStringLiteral("a"));
    writeFile(QStringLiteral("b"));
    const FileListDto timedOut = list(QString(), false, {}, { 2000, std::chrono::milliseconds(0) });
    EXPECT_TRUE(timedOut.truncated);
    EXPECT_TRUE(timedOut.entries.isEmpty());

    int checks = 0;
    const FileListDto canceled = list(QString(), false, [&] { return ++checks > 1; });
    EXPECT_FALSE(canceled.truncated);
    EXPECT_EQ(canceled.entries.size(), 1);
}

TEST_F(DirectoryListing, HiddenNameQueryFailurePassesUnchanged)
{
    FileHostService failing = service();
    failing.hiddenFileNames
        = [](QString) -> QCoro::Task<QSet<QString>> { throw std::runtime_error("shell failed"); };
    EXPECT_THROW(runTask(listDirectory(failing, QStringLiteral("r1"), QString())), std::runtime_error);
    EXPECT_EQ(host().openAccesses, 0);
}

// The platform reads hidden names by path, the listing reads the folder it opened: a folder
// swapped for a link, moved or deleted meanwhile is unavailable, whatever the platform made of
// the path by then.
TEST_F(DirectoryListing, AFolderThatLeavesItsPathWhileItsHiddenNamesAreAskedIsUnavailable)
{
    struct Case {
        const char* name;
        bool linkAfterwards; // a link takes the folder's place
        bool queryFails; // the platform could not read what the path named then
    };
    const Case cases[] = {
        { "swapped for a link the platform follows", true, false },
        { "swapped for a link, query failed", true, true },
        { "moved away, query failed", false, true },
        { "moved away, query answered", false, false },
    };
    writeFile(QStringLiteral("outside-listed"));
    for (const Case& c : cases) {
        makeFolder(QStringLiteral("sub"));
        writeFile(QStringLiteral("sub/listed-by-the-hidden-list"));
        FileHostService swapping = service();
        const QString sub = pathOf(QStringLiteral("sub"));
        const QString moved = pathOf(QStringLiteral("moved"));
        const QString outside = outsidePath();
        swapping.hiddenFileNames = [c, sub, moved, outside](QString folder) -> QCoro::Task<QSet<QString>> {
            EXPECT_EQ(folder, sub);
            EXPECT_TRUE(QDir().rename(sub, moved));
            if (c.linkAfterwards) {
                EXPECT_TRUE(QFile::link(outside, sub));
            }
            if (c.queryFails) {
                throw std::runtime_error("directory-read-failed");
            }
            co_return QSet<QString>();
        };
        EXPECT_EQ(testing::failureCode(listDirectory(swapping, QStringLiteral("r1"), QStringLiteral("sub"))),
            QStringLiteral("entry-unavailable"))
            << c.name;
        EXPECT_EQ(host().openAccesses, 0) << c.name;
        QFile::remove(sub);
        QDir(moved).removeRecursively();
    }
    // A folder that stays where it is lists as before.
    makeFolder(QStringLiteral("sub"));
    writeFile(QStringLiteral("sub/kept"));
    EXPECT_EQ(namesOf(list(QStringLiteral("sub"))), QStringList { QStringLiteral("kept") });
}

// A folder read that blocks for longer than the time budget (a volume that stopped
// answering) does not hold the listing: it answers what it had, truncated, while the read is
// still blocked. The root then counts as stalled: its further listings, of any of its folders,
// answer at once, truncated, without reading, while another root lists as before; once the
// read returns, the root answers again and the pool is its usual size.
TEST_F(DirectoryListing, AReadThatBlocksPastTheTimeBudgetIsLeftBehindAndTheListingAnswersTruncated)
{
    writeFile(QStringLiteral("stuck/a"));
    writeFile(QStringLiteral("stuck/b"));
    writeFile(QStringLiteral("free/c"));
    QFile(addRoot(QStringLiteral("r2"), QStringLiteral("other")) + QStringLiteral("/d"))
        .open(QIODevice::WriteOnly);
    auto stalling = std::make_shared<testing::StallingFileSystem>(
        QFileInfo(pathOf(QStringLiteral("stuck"))).canonicalFilePath());
    FileHostService stalled = service();
    stalled.fileSystem = stalling;
    const ListingLimits limits { 2000, std::chrono::milliseconds(200) };

    const FileListDto listing
        = runTask(listDirectory(stalled, QStringLiteral("r1"), QStringLiteral("stuck"), {}, limits));
    EXPECT_TRUE(listing.truncated);
    EXPECT_TRUE(listing.entries.isEmpty());
    EXPECT_EQ(stalling->stalledReads(), 1);
    EXPECT_EQ(host().openAccesses, 0);
    EXPECT_TRUE(isRootStalled(QStringLiteral("r1")));

    const int readsBefore = stalling->reads();
    const int opened = host().accessesOpened;
    for (const QString& folder : { QStringLiteral("stuck"), QStringLiteral("free") }) {
        QElapsedTimer clock;
        clock.start();
        const FileListDto again = runTask(listDirectory(stalled, QStringLiteral("r1"), folder));
        EXPECT_LT(clock.elapsed(), testing::scaled(std::chrono::milliseconds(1000)).count())
            << folder.toStdString() << ": well within its 5 s";
        EXPECT_TRUE(again.truncated) << folder.toStdString();
        EXPECT_TRUE(again.entries.isEmpty()) << folder.toStdString();
    }
    EXPECT_EQ(stalling->reads(), readsBefore);
    EXPECT_EQ(host().accessesOpened, opened);
    EXPECT_EQ(stalling->stalledReads(), 1);
    FileHostService unshared = stalled;
    unshared.roots = [] { return QList<SharedRoot> {}; };
    EXPECT_EQ(testing::failureCode(listDirectory(unshared, QStringLiteral("r1"), QStringLiteral("stuck"))),
        QStringLiteral("root-unavailable"))
        << "a root no longer shared is unavailable, stalled or not";
    const FileListDto other = runTask(listDirectory(stalled, QStringLiteral("r2"), QString()));
    EXPECT_EQ(namesOf(other), QStringList { QStringLiteral("d") });
    EXPECT_FALSE(other.truncated);

    stalling->release();
    EXPECT_TRUE(testing::spinUntil([] { return !isRootStalled(QStringLiteral("r1")); }));
    EXPECT_TRUE(testing::spinUntil([] { return AbandonableFileWork::lentThreads() == 0; }));
    waitForFileWork();
    EXPECT_EQ(
        namesOf(list(QStringLiteral("stuck"))), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(namesOf(list(QStringLiteral("free"))), QStringList { QStringLiteral("c") });
}

// Many listings of a stalled folder at once, before any of them is over its time (a person
// pressing refresh, two devices retrying): the reads of that root hold a few of the file
// workers, not all of them, and a listing of another root goes on in its usual time. Each of
// the stuck listings still answers when its time is up.
TEST_F(DirectoryListing, ManyListingsOfAStalledRootHoldAFewWorkersAndAnotherRootListsMeanwhile)
{
    writeFile(QStringLiteral("stuck/a"));
    QFile(addRoot(QStringLiteral("r2"), QStringLiteral("other")) + QStringLiteral("/d"))
        .open(QIODevice::WriteOnly);
    auto stalling = std::make_shared<testing::StallingFileSystem>(
        QFileInfo(pathOf(QStringLiteral("stuck"))).canonicalFilePath());
    FileHostService stalled = service();
    stalled.fileSystem = stalling;
    // Long enough that none gives up while the other root is listed.
    const ListingLimits limits { 2000, testing::scaled(std::chrono::milliseconds(3000)) };

    const int pool = fileWorkerCount() + kMaxStalledFileJobs;
    std::vector<std::shared_ptr<testing::TaskOutcome<FileListDto>>> stuck;
    for (int i = 0; i < pool; ++i) {
        stuck.push_back(std::make_shared<testing::TaskOutcome<FileListDto>>());
        testing::collectTask(
            listDirectory(stalled, QStringLiteral("r1"), QStringLiteral("stuck"), {}, limits), stuck.back());
    }
    ASSERT_TRUE(testing::spinUntil([&] { return stalling->stalledReads() >= fileWorkerCount(); }));
    QElapsedTimer clock;
    clock.start();
    const FileListDto other = runTask(listDirectory(stalled, QStringLiteral("r2"), QString()));
    EXPECT_EQ(namesOf(other), QStringList { QStringLiteral("d") });
    EXPECT_FALSE(other.truncated);
    EXPECT_LT(clock.elapsed(), limits.timeBudget.count()) << "well before the stuck listings' time";
    EXPECT_TRUE(std::none_of(stuck.begin(), stuck.end(), [](const auto& outcome) { return outcome->done; }));
    // A place for each worker it took before its jobs counted as stalled, and no more.
    EXPECT_LE(stalling->stalledReads(), fileWorkerCount() + kMaxStalledJobsPerLane);
    EXPECT_LT(stalling->stalledReads(), pool);

    for (const auto& outcome : stuck) {
        EXPECT_TRUE(testing::spinUntil([&] { return outcome->done; }));
        EXPECT_TRUE(outcome->value && outcome->value->truncated);
    }
    EXPECT_LT(stalling->stalledReads(), pool);
    stalling->release();
    EXPECT_TRUE(testing::spinUntil([] { return !isRootStalled(QStringLiteral("r1")); }));
    EXPECT_TRUE(testing::spinUntil([] { return AbandonableFileWork::lentThreads() == 0; }));
    waitForFileWork();
    EXPECT_EQ(namesOf(list(QStringLiteral("stuck"))), QStringList { QStringLiteral("a") });
}

// Every read of a listing falls under its time, not only those of its entries: the root's
// access, the shell's check of the path for hidden folders and its query of the folder's hidden
// names each block a file worker here, as on a volume that stopped answering. The listing
// answers in its time, truncated, logs what it left behind, and the root is given back once
// nothing holds it, also when its access came only after the answer.
TEST_F(DirectoryListing, EveryReadThatBlocksPastTheTimeBudgetIsLeftBehind)
{
    writeFile(QStringLiteral("stuck/a"));
    const QString stuck = QFileInfo(pathOf(QStringLiteral("stuck"))).canonicalFilePath();
    using Stall = std::function<void(FileHostService&, std::shared_ptr<testing::StallingGate>)>;
    struct Case {
        const char* name;
        Stall stall;
    };
    const Case cases[] = {
        { "root access",
            [](FileHostService& service, std::shared_ptr<testing::StallingGate> gate) {
                service.openRootAccess = [open = service.openRootAccess, gate](SharedRoot root) {
                    return testing::accessPastGate(gate, open, std::move(root));
                };
            } },
        { "hidden check along the path",
            [](FileHostService& service, std::shared_ptr<testing::StallingGate> gate) {
                service.isHiddenFile = [gate](QString) { return testing::answerPastGate(gate, false); };
            } },
        { "hidden names of the folder",
            [stuck](FileHostService& service, std::shared_ptr<testing::StallingGate> gate) {
                testing::stallHiddenNamesOf(service, stuck, gate);
            } },
    };
    for (const Case& c : cases) {
        auto gate = std::make_shared<testing::StallingGate>();
        FileHostService stalled = service();
        c.stall(stalled, gate);
        const int opened = host().accessesOpened;
        testing::CapturedLog log;
        const FileListDto listing = runTask(listDirectory(stalled, QStringLiteral("r1"),
            QStringLiteral("stuck"), {}, ListingLimits { 2000, std::chrono::milliseconds(200) }));
        EXPECT_TRUE(listing.truncated) << c.name;
        EXPECT_TRUE(listing.entries.isEmpty()) << c.name;
        EXPECT_EQ(gate->stalled(), 1) << c.name;
        EXPECT_EQ(host().openAccesses, 0) << c.name;
        EXPECT_TRUE(
            log.has({ QStringLiteral("A file read stalled and was left behind"), QStringLiteral("stuck") }))
            << c.name << ": " << log.text().toStdString();

        gate->release();
        EXPECT_TRUE(testing::spinUntil([&] {
            return gate->stalled() == 0 && host().accessesOpened == opened + 1 && host().openAccesses == 0
                && !isRootStalled(QStringLiteral("r1"));
        })) << c.name;
        EXPECT_EQ(namesOf(list(QStringLiteral("stuck"))), QStringList { QStringLiteral("a") }) << c.name;
    }
}

} // namespace
} // namespace wendaro
