#include "host_files_fixture.h"
#include "hosting/files/directory_listing.h"

#include <dirent.h>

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

} // namespace
} // namespace wendaro
