/*
 * Checks the list of running uploads on its own, without a server: each test starts from one
 * session "s" with files "a" (10 bytes) and "b" (5 bytes), changes it through the notifier, and
 * compares both the stored state and the number of change signals.
 */
#include "hosting/uploads/active_uploads_notifier.h"

#include <gtest/gtest.h>

using namespace wendaro;

namespace {

class ActiveUploads : public ::testing::Test {
protected:
    ActiveUploads()
    {
        QObject::connect(&m_notifier, &NotifierSignals::changed, &m_notifier, [this] { ++m_changes; });
        m_notifier.addActiveUpload({ file("a", 10), file("b", 5) }, Device {}, QStringLiteral("s"));
        // Adding the session has already signaled, so the count restarts here and covers the
        // test's own steps.
        m_changes = 0;
    }

    static ActiveUploadFile file(const QString& id, qint64 size)
    {
        return ActiveUploadFile { id, id + QStringLiteral(".bin"), size, 0, ActiveUploadFileStatus::queued };
    }

    const ActiveUploadFile& fileOf(const QString& id) const
    {
        const ActiveUpload& upload = m_notifier.state().find(QStringLiteral("s")).value();
        // The session and the file must both exist; neither lookup is checked.
        return upload.files[upload.indexOfFile(id)];
    }

    ActiveUploadsNotifier m_notifier;
    int m_changes = 0;
};

} // namespace

TEST_F(ActiveUploads, ProgressIsLimitedToTheDeclaredSize)
{
    // 25 of 10 bytes is stored as 10, and -3 below as 0.
    m_notifier.setUploadProgress(QStringLiteral("s"), QStringLiteral("a"), 25);
    EXPECT_EQ(fileOf("a").receivedBytes, 10);
    m_notifier.setUploadProgress(QStringLiteral("s"), QStringLiteral("a"), -3);
    EXPECT_EQ(fileOf("a").receivedBytes, 0);
    m_notifier.markUploadFailed(QStringLiteral("b"), 7, QStringLiteral("s"));
    EXPECT_EQ(fileOf("b").status, ActiveUploadFileStatus::failed);
    EXPECT_EQ(fileOf("b").receivedBytes, 5);
    m_notifier.markUploadCompleted(QStringLiteral("a"), QStringLiteral("s"));
    EXPECT_EQ(fileOf("a").receivedBytes, 10);
    // One signal for each of the four calls above, the two limited ones included.
    EXPECT_EQ(m_changes, 4);
}

TEST_F(ActiveUploads, ChangesForAbsentSessionsOrFilesNotifyNobody)
{
    m_notifier.setUploadProgress(QStringLiteral("other"), QStringLiteral("a"), 1);
    m_notifier.setUploadProgress(QStringLiteral("s"), QStringLiteral("zz"), 1);
    m_notifier.addActiveUploadFiles(QStringLiteral("other"), { file("c", 1) });
    // A known session with nothing to add is no change either.
    m_notifier.addActiveUploadFiles(QStringLiteral("s"), {});
    m_notifier.removeActiveUpload(QStringLiteral("other"));
    EXPECT_EQ(m_changes, 0);

    m_notifier.clearActiveUploads();
    EXPECT_EQ(m_changes, 1);
    m_notifier.clearActiveUploads();
    EXPECT_EQ(m_changes, 1);
}

TEST_F(ActiveUploads, AddedFilesKeepTheStartTimeAndEarlierProgress)
{
    m_notifier.markUploadReceiving(QStringLiteral("a"), QStringLiteral("s"), 1234);
    m_notifier.setUploadProgress(QStringLiteral("s"), QStringLiteral("a"), 4);
    // "c" comes first here but lands at index 2, because "b" is already known and keeps index 1.
    m_notifier.addActiveUploadFiles(QStringLiteral("s"), { file("c", 3), file("b", 9) });
    const ActiveUpload& upload = m_notifier.state().find(QStringLiteral("s")).value();
    EXPECT_EQ(upload.startedAt, 1234);
    ASSERT_EQ(upload.files.size(), 3);
    EXPECT_EQ(upload.files[0].receivedBytes, 4);
    EXPECT_EQ(upload.files[1].size, 9); // replaced in its place
    EXPECT_EQ(upload.files[2].fileId, QStringLiteral("c"));
}
