/*
 * Checks how a shared file is opened and streamed, how an entry gets its fingerprint and how a
 * download header is built from a file name. The reading tests open a file through the service,
 * change or abandon it, and then compare three things: the bytes received, the reader's own state
 * and the number of accesses the host still counts as open. An access has to be given back whether
 * reading ends, fails or is dropped halfway.
 */
#include "host_files_fixture.h"
#include "hosting/files/content_disposition.h"
#include "hosting/files/entry_fingerprint.h"
#include "hosting/files/file_content.h"

namespace wendaro {
namespace {

using testing::failureCode;
using testing::runTask;

class FileContentTest : public testing::HostFilesTest {
protected:
    FileContent open(const QString& path)
    {
        return runTask(openFileForRead(service(), QStringLiteral("r1"), path));
    }

    // A result of 0 or below ends the loop, so the end of the data and a failure look alike here.
    // Callers tell them apart afterwards with isComplete() and hasFailed().
    static QByteArray readAll(FileContentReader& reader)
    {
        QByteArray bytes;
        // Small and odd on purpose of the check: 1000 bytes take 142 full reads and a last one of
        // 6, so joining chunks and a short final read are both exercised.
        char buffer[7];
        for (qint64 got; (got = reader.read(buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, got);
        }
        return bytes;
    }
};

TEST_F(FileContentTest, GivesTheWholeFileWithItsTypeAndSize)
{
    const QByteArray content = QByteArray("0123456789abcdefghij").repeated(50);
    writeFile(QStringLiteral("docs/page.html"), content);
    writeFile(QStringLiteral("docs/blob.unknownext"));

    FileContent file = open(QStringLiteral("docs/page.html"));
    EXPECT_EQ(file.size, content.size());
    EXPECT_EQ(file.mimeType, QStringLiteral("text/html"));
    EXPECT_EQ(host().openAccesses, 1);
    EXPECT_FALSE(file.content->isComplete());
    EXPECT_EQ(readAll(*file.content), content);
    EXPECT_TRUE(file.content->isComplete());
    // The reader still exists at this point, so reading to the end released the access, not the
    // destructor.
    EXPECT_EQ(host().openAccesses, 0);

    EXPECT_EQ(
        open(QStringLiteral("docs/blob.unknownext")).mimeType, QStringLiteral("application/octet-stream"));
}

TEST_F(FileContentTest, GivesExactlyTheAnnouncedLengthWhileTheFileChanges)
{
    writeFile(QStringLiteral("growing"), QByteArray(100, 'a'));
    FileContent growing = open(QStringLiteral("growing"));
    {
        // The inner block closes the file, which flushes the 50 new bytes to disk before the
        // reader starts.
        QFile file(pathOf(QStringLiteral("growing")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(50, 'b'));
    }
    // The length was fixed at 100 on opening. The file now holds 150 bytes, yet the reader stops
    // at 100 and counts as complete.
    EXPECT_EQ(readAll(*growing.content), QByteArray(100, 'a'));
    EXPECT_TRUE(growing.content->isComplete());

    writeFile(QStringLiteral("shrinking"), QByteArray(100, 'a'));
    FileContent shrinking = open(QStringLiteral("shrinking"));
    ASSERT_TRUE(QFile::resize(pathOf(QStringLiteral("shrinking")), 40));
    const QByteArray sent = readAll(*shrinking.content);
    EXPECT_EQ(sent, QByteArray(40, 'a')); // no padding: the server must cut the body short
    EXPECT_FALSE(shrinking.content->isComplete());
    EXPECT_TRUE(shrinking.content->hasFailed());
    // Both readers are still alive, so finishing and failing must each have released their access.
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(FileContentTest, AbandonedReadReleasesTheAccessAndIsNotComplete)
{
    writeFile(QStringLiteral("big"), QByteArray(1000, 'x'));
    FileContent file = open(QStringLiteral("big"));
    char buffer[10];
    EXPECT_EQ(file.content->read(buffer, 10), 10);
    EXPECT_FALSE(file.content->isComplete());
    // Destroying the reader with 990 bytes unread has to release the access.
    file.content.reset();
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(FileContentTest, OnlyExistingFilesOpen)
{
    makeFolder(QStringLiteral("folder"));
    makeLink(outsidePath(), QStringLiteral("out"));
    // Opening for writing creates the file, so "out/f" has a real target and is refused because of
    // the link, not because nothing is there.
    QFile(outsidePath() + QStringLiteral("/f")).open(QIODevice::WriteOnly);
    for (const QString& path :
        { QStringLiteral("folder"), QStringLiteral("out/f"), QString(), QStringLiteral("none") }) {
        EXPECT_EQ(failureCode(openFileForRead(service(), QStringLiteral("r1"), path)),
            QStringLiteral("entry-unavailable"))
            << path.toStdString();
    }
    EXPECT_EQ(host().openAccesses, 0);
}

TEST_F(FileContentTest, FingerprintFollowsKindSizeAndModificationTime)
{
    writeFile(QStringLiteral("f"), "1234");
    makeFolder(QStringLiteral("d"));
    const auto fingerprint = [this](const QString& path) {
        return runTask(entryFingerprint(service(), QStringLiteral("r1"), path));
    };
    const QString before = fingerprint(QStringLiteral("f"));
    // The 4 is the size of "1234" in bytes.
    EXPECT_TRUE(before.startsWith(QStringLiteral("file:4:")));
    QFile file(pathOf(QStringLiteral("f")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // ReadWrite does not truncate, so the size stays 4 and only the time differs. A whole hour is
    // used so that even coarse timestamps change.
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_NE(fingerprint(QStringLiteral("f")), before);
    EXPECT_TRUE(fingerprint(QStringLiteral("d")).startsWith(QStringLiteral("directory:")));
    EXPECT_EQ(failureCode(entryFingerprint(service(), QStringLiteral("r1"), QString())),
        QStringLiteral("entry-unavailable"));
}

TEST(ContentDisposition, GivesAnAsciiFallbackAndTheEncodedName)
{
    // Each é becomes one underscore in the fallback but two escaped bytes, C3 A9, in the UTF-8
    // form.
    EXPECT_EQ(contentDisposition(QStringLiteral("résumé.pdf")),
        QStringLiteral("attachment; filename=\"r_sum_.pdf\"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf"));
    // Quotes and backslashes would end or escape the quoted string, so the fallback replaces them;
    // the semicolon may stay there but is escaped in the encoded form.
    EXPECT_EQ(contentDisposition(QStringLiteral("a \"b\"\\c;(1)~*'!.txt")),
        QStringLiteral(
            "attachment; filename=\"a _b__c;(1)~*'!.txt\"; filename*=UTF-8''a%20%22b%22%5Cc%3B(1)~*'!.txt"));
    // The emoji is two UTF-16 units, which with the line break makes three underscores, while its
    // UTF-8 form has four bytes.
    EXPECT_EQ(contentDisposition(QStringLiteral("😀\n")),
        QStringLiteral("attachment; filename=\"___\"; filename*=UTF-8''%F0%9F%98%80%0A"));
}

} // namespace
} // namespace wendaro
