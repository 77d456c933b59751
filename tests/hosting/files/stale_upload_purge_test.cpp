/*
 * Checks which leftover files purgeStaleTempUploads deletes and which it must leave alone. The
 * test fills the shared root with files of chosen names and ages, puts an unreachable root in
 * front and runs the purge once. It then compares whole folder listings, so a file deleted wrongly
 * shows up just like one left behind.
 */
#include "host_files_fixture.h"
#include "hosting/files/stale_upload_purge.h"

namespace wendaro {
namespace {

using testing::runVoidTask;

class StaleUploadPurge : public testing::HostFilesTest {
protected:
    void writeAged(const QString& relative, std::chrono::hours age)
    {
        // The file is written and closed first, as a later write would renew its time; setFileTime
        // then needs it open again. An age of 25 hours sets the time back by 90000 seconds.
        writeFile(relative);
        QFile file(pathOf(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-qint64(age.count()) * 3600),
            QFileDevice::FileModificationTime));
    }
};

TEST_F(StaleUploadPurge, DeletesOnlyTheReceiversOwnTemporaryUploadsOlderThanADayInEveryFolder)
{
    using std::chrono::hours;
    writeAged(QStringLiteral(".wendaro-upload-1.part"), hours(25));
    writeAged(QStringLiteral("a/b/.wendaro-upload-2.part"), hours(25));
    writeAged(QStringLiteral("a/b/.wendaro-upload-3.part"), hours(48));
    // Hidden like the receiver's files, but the user's own: another letter case.
    writeAged(QStringLiteral("a/.WENDARO-UPLOAD-3.part"), hours(48));
    writeAged(QStringLiteral(".Wendaro-Upload-notes"), hours(48));
    // With the 25-hour files this brackets the limit of one day: 23 hours is too young.
    writeAged(QStringLiteral("a/.wendaro-upload-4.part"), hours(23));
    // Old enough, but a replace backup is not an upload and has to stay.
    writeAged(QStringLiteral("a/.wendaro-replace-backup-5"), hours(25));
    writeAged(QStringLiteral("a/old-photo.jpg"), hours(25));
    makeFolder(QStringLiteral("a/.wendaro-upload-folder"));
    QFile outside(outsidePath() + QStringLiteral("/.wendaro-upload-6.part"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    ASSERT_TRUE(
        outside.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    outside.close();
    // The old upload outside can be reached only through this link, so its survival shows that the
    // purge does not follow links.
    makeLink(outsidePath(), QStringLiteral("a/out"));

    // A root that cannot be reached comes first and does not stop the purge of the others.
    FileHostService purging = service();
    // Read before the callback is replaced, so the new one can return these roots after the
    // unreachable one.
    const QList<SharedRoot> roots = purging.roots();
    purging.roots = [roots] {
        return QList<SharedRoot> { SharedRoot { QStringLiteral("gone"), QStringLiteral("gone"),
                   QStringLiteral("/nonexistent/x"), {}, std::nullopt } }
        + roots;
    };
    runVoidTask(purgeStaleTempUploads(purging));

    EXPECT_EQ(
        namesIn(QString()), (QStringList { QStringLiteral(".Wendaro-Upload-notes"), QStringLiteral("a") }));
    EXPECT_EQ(namesIn(QStringLiteral("a")),
        (QStringList { QStringLiteral(".WENDARO-UPLOAD-3.part"), QStringLiteral(".wendaro-replace-backup-5"),
            QStringLiteral(".wendaro-upload-4.part"), QStringLiteral(".wendaro-upload-folder"),
            QStringLiteral("b"), QStringLiteral("old-photo.jpg"), QStringLiteral("out") }));
    // Both uploads are gone, while the emptied folder itself stays, as the listing of "a" shows.
    EXPECT_EQ(namesIn(QStringLiteral("a/b")), QStringList());
    EXPECT_TRUE(QFileInfo::exists(outsidePath() + QStringLiteral("/.wendaro-upload-6.part")));
    // Each root access that was opened has been closed; the unreachable root fails before it is
    // counted.
    EXPECT_EQ(host().openAccesses, 0);
}

} // namespace
} // namespace wendaro
