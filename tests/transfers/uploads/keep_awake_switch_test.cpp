/*
 * Connects upload queues and a download manager to one shared keep-awake service and watches how
 * often it calls the platform. Each transfer owner takes its own hold on the service, while the
 * platform should see one inhibit when the first hold starts and one release when the last ends.
 * Gates keep uploads in flight and the download source is released by hand, so a test can check
 * the state between any two endings. The tests read active for the current state and asked for the
 * number of requests so far.
 */
#include "core/platform/keep_awake.h"
#include "support/await_task.h"
#include "transfers/downloads/download_manager.h"
#include "transfers/downloads/fake_download_source.h"
#include "transfers/uploads/fake_upload_source.h"
#include "transfers/uploads/keep_awake_switch.h"
#include "transfers/uploads/upload_queue.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

// Counts the inhibitions the service asks of the platform.
class CountingInhibitor : public IdleInhibitor {
public:
    explicit CountingInhibitor(int& active, int& asked)
        : m_active(active)
        , m_asked(asked)
    {
    }
    // The two counters move differently: m_active goes back down on release, m_asked does not. A
    // release and new inhibit between two transfers would leave m_active at 1 but show as 2 in
    // m_asked.
    void inhibit() override
    {
        ++m_active;
        ++m_asked;
    }
    void release() override { --m_active; }

private:
    int& m_active;
    int& m_asked;
};

struct KeepAwakeWiringTest : ::testing::Test {
    // Both counters are declared before the container, because the service inside it holds
    // references to them and may still use them while it is being destroyed.
    int active = 0;
    int asked = 0;
    ProviderContainer container { std::vector<ProviderOverride> { keepAwakeProvider.overrideWithValue(
        std::make_shared<KeepAwake>(std::make_unique<CountingInhibitor>(active, asked))) } };
    std::shared_ptr<FakeUploadSource> uploads = std::make_shared<FakeUploadSource>();
    std::shared_ptr<Gate> uploadGate = std::make_shared<Gate>();

    KeepAwakeWiringTest()
    {
        // Ignores the cancel token and waits for uploadGate alone, so an upload made through
        // makeQueue stays in flight until the test opens that gate. Once open, the gate stays open
        // and later uploads pass straight through.
        uploads->behaviour = [this](const QString& fileId, UploadProgressCallback,
                                 CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
            if (!uploadGate->isCanceled())
                co_await qCoro(uploadGate.get(), &CancelToken::canceled);
            co_return FileEntryDto(QStringLiteral("root"), fileId, fileId, FileEntryKind::file, QString(), 4);
        };
    }

    std::shared_ptr<UploadQueue> makeQueue(KeepAwakeSwitch keepAwake)
    {
        UploadQueueTarget target { uploads, FileRootDto(), QString(), true, {} };
        UploadQueueOptions options;
        options.keepAwake = std::move(keepAwake);
        // The queue gets no prompts, which is enough here since no test in this fixture causes a
        // conflict or asks a question.
        return makeUploadQueue(
            target, nullptr, options, { std::make_shared<MemoryUploadFile>(QStringLiteral("a.bin"), 4) });
    }
};

TEST_F(KeepAwakeWiringTest, AnUploadHoldsTheServiceOnlyWhileItSends)
{
    std::shared_ptr<UploadQueue> queue = makeQueue(keepAwakeSwitch(container.share(keepAwakeProvider)));
    auto run = queue->runUploadBatch();
    // The hold is taken on the way to sending, so the checks wait for a transfer in flight instead
    // of assuming that runUploadBatch has already got there.
    ASSERT_TRUE(spinUntil([&] { return queue->transfersInFlight() == 1; }));
    EXPECT_TRUE(container.read(keepAwakeProvider).isHeld());
    EXPECT_EQ(active, 1);
    uploadGate->cancel();
    awaitTask(std::move(run));
    EXPECT_EQ(queue->items()[0]->status, UploadItemStatus::uploaded);
    EXPECT_FALSE(container.read(keepAwakeProvider).isHeld());
    EXPECT_EQ(active, 0);
}

TEST_F(KeepAwakeWiringTest, UploadsEndingOrTheirPageClosingLeaveRunningDownloadsAwake)
{
    auto downloadSource = std::make_shared<FakeDownloadSource>();
    downloadSource->fallback = FakeContent { { "da", "ta" }, 4, std::nullopt, true };
    DownloadManagerOptions options;
    // Shortens the delay before finished download sessions are deleted, so that closing the
    // manager at the end does not hold the test up.
    options.sessionDeleteDelay = 10ms;
    DownloadManager downloads(downloadSource, container.share(keepAwakeProvider), options);
    const FileRootDto root { QStringLiteral("r"), QStringLiteral("Root"), std::nullopt };
    ASSERT_TRUE(downloads.enqueueDownload(root,
        FileEntryDto(
            root.id, QStringLiteral("big"), QStringLiteral("big"), FileEntryKind::file, QString(), 4)));
    // The download must be running before the upload starts, because the point is that the
    // upload's hold joins one that already exists.
    ASSERT_TRUE(spinUntil([&] { return downloads.runningCount() == 1; }));
    EXPECT_EQ(active, 1);

    KeepAwakeSwitch pageSwitch = keepAwakeSwitch(container.share(keepAwakeProvider));
    std::shared_ptr<UploadQueue> queue = makeQueue(pageSwitch);
    auto run = queue->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return queue->transfersInFlight() == 1; }));
    uploadGate->cancel();
    awaitTask(std::move(run));
    // The page going away switches its hold off again, whatever the queue did before.
    queue->dispose();
    // Switching off after the queue has already ended its own hold must not count as a second
    // release. If it did, the service would drop the download's hold and active would fall to 0
    // here.
    pageSwitch(false);
    queue.reset();
    pageSwitch = {};
    EXPECT_TRUE(container.read(keepAwakeProvider).isHeld());
    EXPECT_EQ(active, 1);
    // The upload came and went while the download held the service, so the platform got no further
    // request.
    EXPECT_EQ(asked, 1) << "the platform was asked once for the whole time";

    downloadSource->release();
    ASSERT_TRUE(spinUntil([&] { return downloads.runningCount() == 0; }));
    EXPECT_FALSE(container.read(keepAwakeProvider).isHeld());
    EXPECT_EQ(active, 0);
    // The manager is closed and awaited before the locals it works with go out of scope.
    awaitTask(downloads.closeDownloadManager());
}

TEST_F(KeepAwakeWiringTest, AnyTransferKeepsTheComputerAwakeUntilTheLastOfThemEnds)
{
    auto downloadSource = std::make_shared<FakeDownloadSource>();
    downloadSource->fallback = FakeContent { { "da", "ta" }, 4, std::nullopt, true };
    DownloadManagerOptions options;
    options.sessionDeleteDelay = 10ms;
    DownloadManager downloads(downloadSource, container.share(keepAwakeProvider), options);
    const FileRootDto root { QStringLiteral("r"), QStringLiteral("Root"), std::nullopt };
    ASSERT_TRUE(downloads.enqueueDownload(root,
        FileEntryDto(root.id, QStringLiteral("f"), QStringLiteral("f"), FileEntryKind::file, QString(), 4)));
    ASSERT_TRUE(spinUntil([&] { return downloads.runningCount() == 1; }));

    // Two upload pages, each sending one file, the second until its own gate opens.
    std::shared_ptr<UploadQueue> first = makeQueue(keepAwakeSwitch(container.share(keepAwakeProvider)));
    auto firstRun = first->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return first->transfersInFlight() == 1; }));
    auto laterUploads = std::make_shared<FakeUploadSource>();
    auto laterGate = std::make_shared<Gate>();
    // The gate is captured by value, so the behaviour shares ownership of it. This page needs a
    // source and gate of its own, since opening uploadGate would end both uploads together.
    laterUploads->behaviour = [laterGate](const QString& fileId, UploadProgressCallback,
                                  CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        if (!laterGate->isCanceled())
            co_await qCoro(laterGate.get(), &CancelToken::canceled);
        co_return FileEntryDto(QStringLiteral("root"), fileId, fileId, FileEntryKind::file, QString(), 4);
    };
    UploadQueueOptions laterOptions;
    laterOptions.keepAwake = keepAwakeSwitch(container.share(keepAwakeProvider));
    std::shared_ptr<UploadQueue> second
        = makeUploadQueue(UploadQueueTarget { laterUploads, root, QString(), true, {} }, nullptr,
            laterOptions, { std::make_shared<MemoryUploadFile>(QStringLiteral("b.bin"), 4) });
    auto secondRun = second->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return second->transfersInFlight() == 1; }));
    // Three holds exist by now, one from the download and one from each page, yet the platform
    // sees a single inhibition.
    EXPECT_EQ(active, 1);

    // They end one after the other, the download first: awake until the last one is done.
    downloadSource->release();
    ASSERT_TRUE(spinUntil([&] { return downloads.runningCount() == 0; }));
    EXPECT_EQ(active, 1);
    uploadGate->cancel();
    awaitTask(std::move(firstRun));
    first->dispose();
    // The first page has sent its file and is disposed as well, so the remaining hold is the
    // second page's alone.
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(container.read(keepAwakeProvider).isHeld());
    laterGate->cancel();
    awaitTask(std::move(secondRun));
    EXPECT_EQ(second->items()[0]->status, UploadItemStatus::uploaded);
    EXPECT_FALSE(container.read(keepAwakeProvider).isHeld());
    EXPECT_EQ(active, 0);
    EXPECT_EQ(asked, 1) << "the platform was asked once for the whole time";
    awaitTask(downloads.closeDownloadManager());
}

TEST_F(KeepAwakeWiringTest, TheLastCopyOfASwitchEndsItsHold)
{
    KeepAwakeSwitch keepAwake = keepAwakeSwitch(container.share(keepAwakeProvider));
    KeepAwakeSwitch copy = keepAwake;
    copy(true);
    // Copies share one hold, so clearing the original must not end what was switched on through
    // the copy. Clearing the last copy ends it without any call with false.
    keepAwake = {};
    EXPECT_EQ(active, 1);
    copy = {};
    EXPECT_EQ(active, 0);
    // Without a service a switch does nothing.
    keepAwakeSwitch(nullptr)(true);
}

} // namespace
} // namespace wendaro
