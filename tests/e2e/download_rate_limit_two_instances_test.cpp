// A second real instance on loopback whose download limiter runs out: its 429 answers reach
// the download manager as "rate-limit", which retries until the host lets the file through.

#include "core/platform/keep_awake.h"
#include "core/platform/linux_platform_services.h"
#include "core/settings/settings_notifier.h"
#include "e2e/two_instances.h"
#include "hosting/roots/shared_folder_editing.h"
#include "hosting/routes/files_api_controller.h"
#include "hosting/routes/files_api_host_services.h"
#include "transfers/downloads/download_manager.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <vector>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

// The host's limiters read this clock: frozen, so that a drained bucket stays empty, until
// the given number of requests after arming has been counted; then it moves on by a second,
// which earns the bucket new tokens.
struct ScriptedLimiterClock {
    std::chrono::microseconds now = std::chrono::hours(1);
    int armedFor = 0; // requests left before the clock moves; 0 when not armed
    int counted = 0;

    std::chrono::microseconds tick()
    {
        if (armedFor > 0) {
            ++counted;
            if (--armedFor == 0)
                now += 1s;
        }
        return now;
    }
};

QCoro::Task<int> fetchWhole(std::shared_ptr<FileSource> source, FileRootDto root, FileEntryDto entry)
{
    auto reading = source->readContent(root, entry, FileContentPurpose::download, nullptr);
    FileContentStream content = co_await reading;
    int bytes = 0;
    while (true) {
        auto next = content.chunks->next();
        const std::optional<QByteArray> chunk = co_await next;
        if (!chunk)
            break;
        bytes += int(chunk->size());
    }
    auto closing = content.chunks->close();
    co_await closing;
    co_return bytes;
}

// Takes `count` tokens of the host's download limiter, a few requests at a time.
QCoro::Task<int> drain(std::shared_ptr<FileSource> source, FileRootDto root, FileEntryDto entry, int count)
{
    constexpr int kAtOnce = 6;
    int fetched = 0;
    for (int done = 0; done < count;) {
        std::vector<QCoro::Task<int>> fetching;
        for (int i = 0; i < kAtOnce && done < count; ++i, ++done)
            fetching.push_back(fetchWhole(source, root, entry));
        for (QCoro::Task<int>& task : fetching) {
            co_await task;
            ++fetched;
        }
    }
    co_return fetched;
}

TEST(DownloadRateLimitTwoInstances, AHostAnswering429TwiceThenTheFileCompletesOnTheThirdPass)
{
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    auto clock = std::make_shared<ScriptedLimiterClock>();
    Instance a(clientSideIdentity(), QStringLiteral("Laptop"), 41346);
    Instance b(hostSideIdentity(), QStringLiteral("Desktop"), 41347,
        { filesApiFactoryProvider.overrideWithValue(std::make_shared<FilesApiFactory>(
            [clock](ServerContext context) -> std::shared_ptr<FilesApiRoutes> {
                FilesApiServices services = filesApiHostServices(context.container());
                return std::make_shared<FilesApiController>(
                    std::move(context), std::move(services), [clock] { return clock->tick(); });
            })) });
    const QString shared = testRoot() + QStringLiteral("/rate-limited");
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/tiny.txt"), "t"));
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/wanted.txt"), "the wanted bytes"));
    runVoidTask(addSharedFolderPath(b.container->read(settingsProvider), shared));
    const std::optional<BrowseSession> session = pairAndConnect(a, b);
    ASSERT_TRUE(session);
    const FileRootDto root = session->roots[0];
    const FileListDto top = runTask(session->source->list(root.id, QString(), nullptr));
    ASSERT_EQ(top.entries.size(), 2);
    const FileEntryDto tiny = top.entries[0];
    const FileEntryDto wanted = top.entries[1];
    ASSERT_EQ(wanted.name, QStringLiteral("wanted.txt"));

    // Empty the host's bucket for this client: the next content request is refused.
    EXPECT_EQ(runTask(drain(session->source, root, tiny, kDownloadsRateLimit), 120s), kDownloadsRateLimit);
    clock->armedFor = 3;

    DownloadManagerOptions options;
    options.rateLimitRetryDelay = 20ms;
    DownloadManager downloads(session->source, std::make_shared<KeepAwake>(nullptr), options);
    const std::optional<QString> path = runTask(downloads.ensureDownloaded(root, wanted), 60s);
    ASSERT_TRUE(path);
    QFile copy(*path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "the wanted bytes");
    EXPECT_EQ(clock->counted, 3) << "two refused passes, then the one that got through";
    EXPECT_EQ(QDir(*downloads.sessionFolderPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    runVoidTask(downloads.closeDownloadManager());
}

} // namespace
} // namespace wendaro
