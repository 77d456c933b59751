#include "support/await_task.h"
#include "transfers/downloads/downloaded_file_actions.h"
#include "transfers/downloads/fake_download_source.h"
#include "transfers/downloads/local_file_names.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace wendaro {
namespace {

using namespace wendaro::testing;

const FileRootDto kRoot { QStringLiteral("r"), QStringLiteral("Root"), std::nullopt };

FileEntryDto file(const QString& path, std::optional<qint64> size = 4)
{
    return FileEntryDto(
        kRoot.id, path, path.section(QLatin1Char('/'), -1), FileEntryKind::file, QString(), size, 1);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class RecordingSharing : public FileSharing {
public:
    bool isSupported() const override { return true; }
    QCoro::Task<bool> shareFiles(QStringList paths, std::optional<QRectF>, QString subject) override
    {
        shared = paths;
        this->subject = subject;
        co_return true;
    }
    QStringList shared;
    QString subject;
};

struct DownloadedFileActionsTest : ::testing::Test {
    DownloadedFileActionsTest()
        : source(std::make_shared<FakeDownloadSource>())
        , downloads(source, nullptr)
    {
        folder = testRoot() + QStringLiteral("/saves-") + downloads.sessionId();
        QDir().mkpath(folder);
        hooks.showError = [this](QString text) { errors.append(text); };
        hooks.clearSelection = [this] { ++selectionCleared; };
        // co_return moves from a non-const lvalue: the members are handed out as copies.
        hooks.chooseDirectory = [this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> chosen = folder;
            co_return chosen;
        };
        hooks.chooseSaveLocation = [this](QString suggested) -> QCoro::Task<std::optional<QString>> {
            suggestions.append(suggested);
            const std::optional<QString> chosen = saveTarget;
            co_return chosen;
        };
        hooks.openLocalFile = [this](QString path) -> QCoro::Task<bool> {
            opened.append(path);
            const bool answer = opens;
            co_return answer;
        };
        hooks.revealInFinder = [this](QString path) -> QCoro::Task<bool> {
            revealed.append(path);
            const bool answer = reveals;
            co_return answer;
        };
    }
    ~DownloadedFileActionsTest() override { awaitTask(downloads.closeDownloadManager()); }

    DownloadedFileActions actions() { return DownloadedFileActions(source, downloads, { kRoot }, hooks); }

    std::shared_ptr<FakeDownloadSource> source;
    DownloadManager downloads;
    DownloadedFileActionsHooks hooks;
    QString folder;
    std::optional<QString> saveTarget;
    bool opens = true;
    bool reveals = true;
    QStringList errors;
    QStringList suggestions;
    QStringList opened;
    QStringList revealed;
    int selectionCleared = 0;
};

TEST_F(DownloadedFileActionsTest, SavingSeveralFilesNeverOverwritesAndRecordsEach)
{
    QFile existing(folder + "/a.txt");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    QFile(folder + "/b.part").open(QIODevice::WriteOnly);
    awaitTask(actions().saveEntriesLocally({ file("x/a.txt"), file("y/a.txt"), file("b") }));
    EXPECT_EQ(contentOf(folder + "/a.txt"), "mine");
    EXPECT_EQ(contentOf(folder + "/a-2.txt"), "data");
    EXPECT_EQ(contentOf(folder + "/a-3.txt"), "data");
    EXPECT_EQ(contentOf(folder + "/b-2"), "data");
    EXPECT_EQ(source->recordedSaves,
        (QStringList { "x/a.txt -> " + folder + "/a-2.txt", "y/a.txt -> " + folder + "/a-3.txt",
            "b -> " + folder + "/b-2" }));
    EXPECT_EQ(selectionCleared, 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DownloadedFileActionsTest, ASingleSaveReplacesTheConfirmedTargetWhole)
{
    saveTarget = folder + "/chosen.txt";
    QFile target(*saveTarget);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("an older and longer content");
    target.close();
    awaitTask(actions().saveEntriesLocally({ file("dir/we:ird.txt") }));
    EXPECT_EQ(suggestions, QStringList { "we_ird.txt" });
    EXPECT_EQ(contentOf(*saveTarget), "data");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { "chosen.txt" });
    EXPECT_EQ(source->recordedSaves.size(), 1);

    // The copy fails (its folder is gone): the target keeps what it held, the user is told.
    saveTarget = folder + "/missing/x.txt";
    awaitTask(actions().saveEntriesLocally({ file("other.txt") }));
    EXPECT_EQ(errors, QStringList { "The selected files could not be saved." });
}

TEST_F(DownloadedFileActionsTest, AHistoryThatCannotRecordTheSavesNeitherStopsNorFailsThem)
{
    source->historyFails = true;
    awaitTask(actions().saveEntriesLocally({ file("x/a.txt"), file("y/b.txt") }));
    EXPECT_EQ(contentOf(folder + "/a.txt"), "data");
    EXPECT_EQ(contentOf(folder + "/b.txt"), "data");
    EXPECT_EQ(source->recordedSaves.size(), 2);
    EXPECT_EQ(selectionCleared, 1);

    saveTarget = folder + "/one.txt";
    awaitTask(actions().saveEntriesLocally({ file("z/c.txt") }));
    EXPECT_EQ(contentOf(*saveTarget), "data");
    EXPECT_EQ(selectionCleared, 2);
    EXPECT_TRUE(errors.isEmpty());
}

TEST(ReplaceFileWithCopy, AFailingCopyLeavesTheConfirmedTargetAsItWas)
{
    const QString folder = testing::testRoot() + QStringLiteral("/replace");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a-folder")));
    const QString target = folder + QStringLiteral("/chosen.txt");
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("what the user had");
    existing.close();
    for (const char* from : { "missing.txt", "a-folder" }) {
        SCOPED_TRACE(from);
        EXPECT_THROW(
            replaceFileWithCopy(folder + QLatin1Char('/') + QLatin1String(from), target), LocalFileError);
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "what the user had");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "chosen.txt" })
            << "no temporary copy is left beside it";
    }
}

TEST_F(DownloadedFileActionsTest, NothingIsSavedWhenADownloadFailsOrAFolderIsSelected)
{
    source->script
        = { FakeContent { { "data" }, 4 }, FakeContent { {}, std::nullopt, QStringLiteral("not-found") } };
    awaitTask(actions().saveEntriesLocally({ file("ok.txt"), file("gone.txt") }));
    const FileEntryDto folderEntry(kRoot.id, "d", "d", FileEntryKind::directory, QString());
    awaitTask(actions().saveEntriesLocally({ file("ok.txt"), folderEntry }));
    hooks.isDesktop = false;
    awaitTask(actions().saveEntriesLocally({ file("ok.txt") }));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(source->recordedSaves.isEmpty());
}

TEST_F(DownloadedFileActionsTest, OpeningFallsBackToRevealingThenToAMessage)
{
    DownloadedFileActions act = actions();
    // The first activation downloads, a later one opens.
    awaitTask(act.downloadOrOpenCached(file("a.txt")));
    ASSERT_TRUE(spinUntil([&] { return downloads.runningCount() == 0; }));
    EXPECT_TRUE(opened.isEmpty());
    awaitTask(act.downloadOrOpenCached(file("a.txt")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(revealed.isEmpty());

    opens = false;
    awaitTask(act.openThenReveal(opened[0]));
    EXPECT_EQ(revealed.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    reveals = false;
    awaitTask(act.openThenReveal(opened[0]));
    EXPECT_EQ(errors, QStringList { "No application could open this file." });
    hooks.isShown = [] { return false; };
    awaitTask(actions().openThenReveal(opened[0]));
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(DownloadedFileActionsTest, SharingDownloadsFirstAndThisSystemReportsUnsupported)
{
    auto sharing = std::make_shared<RecordingSharing>();
    hooks.sharing = sharing;
    awaitTask(actions().shareEntries({ file("a.txt"), file("b.txt") }));
    EXPECT_EQ(sharing->shared.size(), 2);
    EXPECT_EQ(sharing->subject, QStringLiteral("Wendaro"));
    EXPECT_EQ(selectionCleared, 1);

    // Local files are shared in place, without a download.
    source->local = true;
    std::optional<QString> localSubject;
    hooks.shareLocalEntries
        = [&](QList<FileEntryDto>, std::optional<QRectF>, QString subject) -> QCoro::Task<bool> {
        localSubject = subject;
        co_return true;
    };
    const int requests = source->requests;
    awaitTask(actions().shareEntries({ file("here.txt") }));
    EXPECT_EQ(localSubject, QStringLiteral("here.txt"));
    EXPECT_EQ(source->requests, requests);

    source->local = false;
    hooks.sharing = systemFileSharing();
    EXPECT_FALSE(actions().canShare());
    awaitTask(actions().shareEntries({ file("a.txt") }));
    EXPECT_EQ(errors, QStringList { "The selected files could not be shared." });
}

} // namespace
} // namespace wendaro
