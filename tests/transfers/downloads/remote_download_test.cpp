/*
 * Downloads one five-byte file through a real DownloadManager and RemoteFileSource against a
 * scripted host, and checks that two 429 answers lead to a third content request that succeeds.
 */
#include "core/platform/keep_awake.h"
#include "transfers/api/client_test_fixture.h"
#include "transfers/downloads/download_manager.h"
#include "transfers/remote/remote_file_source.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

// Through the real client and source: the host's 429 is the "rate-limit" the manager
// retries on, and content is asked for uncompressed.
TEST(RemoteDownload, AHostAnswering429TwiceCompletesOnTheThirdRequest)
{
    ClientFixture fixture;
    int contentRequests = 0;
    fixture.host.handler = [&](const FakePeerServer::Request& request) {
        // Requests that are not for content get a 500 and leave contentRequests alone, so the 3
        // expected below counts content attempts.
        if (!request.path().endsWith("/content"))
            return answerWith(500, "");
        if (++contentRequests <= 2)
            return answerWith(429, apiError("rate-limit", "Too many requests"));
        return answerWith(200, "hello", "application/octet-stream");
    };
    auto source = std::make_shared<RemoteFileSource>(
        fixture.container(), fixture.device(), fixture.favorite(), noReconnect());
    DownloadManagerOptions options;
    // With 20 ms per retry, the two waits stay far inside the 30 s limit given to runTask.
    options.rateLimitRetryDelay = 20ms;
    DownloadManager downloads(source, std::make_shared<KeepAwake>(nullptr), options);
    const FileRootDto root { QStringLiteral("r"), QStringLiteral("Documents"), std::nullopt };
    // The size 5 matches the length of "hello", the body of the final answer.
    const FileEntryDto entry(root.id, "docs/a.txt", "a.txt", FileEntryKind::file, "txt", 5);

    const std::optional<QString> path = runTask(downloads.ensureDownloaded(root, entry), 30s);
    ASSERT_TRUE(path);
    QFile copy(*path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "hello");
    EXPECT_EQ(contentRequests, 3);
    // Looks at each request the host recorded, so a retry that lost the header fails as well as a
    // first attempt.
    for (const FakePeerServer::Request& request : fixture.host.requests)
        EXPECT_TRUE(request.head.contains("accept-encoding: identity")) << request.head.toStdString();
    // Three attempts, one folder.
    EXPECT_EQ(QDir(*downloads.sessionFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    runVoidTask(downloads.closeDownloadManager());
}

} // namespace
} // namespace wendaro
