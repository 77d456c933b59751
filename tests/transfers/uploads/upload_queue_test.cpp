/*
 * Tests the upload queue from the choice of worker count to renaming and deleting finished files,
 * with a recording source as the host and scripted prompts as the user. A run prepares its files
 * in one call, lets workers send them, and then settles each item as uploaded, failed or canceled.
 * Tests that look into the middle of a run keep the task, spin until the wanted state is reached,
 * act, and await the task before checking the end state. The fixture owns the clock, the answers
 * and the recordings, so the queues built from it must not outlive it.
 */
#include "core/async/completion_signal.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "transfers/uploads/fake_upload_source.h"
#include "transfers/uploads/upload_queue.h"
#include "transfers/uploads/upload_worker_count.h"

#include <functional>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <QTimer>
#include <stdexcept>

namespace wendaro {
namespace {

using namespace wendaro::testing;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * kMiB;

// The cases sit on both sides of each limit. A phone still gets two workers with a file of exactly
// 512 MiB but one with files of 600 MiB; a desktop keeps several at exactly 2 GiB but drops to one
// at 3 GiB.
TEST(UploadWorkerCount, FollowsTheSizesOfTheRun)
{
    struct Case {
        const char* name;
        QList<qint64> queued;
        qint64 runTotal;
        bool desktop;
        int expected;
    };
    // Parentheses matter here: they make ten entries of 4096, which gives the run total of 40960
    // used below, whereas braces would make a list of the two numbers.
    const QList<qint64> tenSmall(10, 4096);
    const QList<qint64> fiveGiB(5, kGiB);
    // Some rows separate the inputs from each other. 512 MiB plus one byte exceeds the limit as a
    // sum but not as a single file, and two workers remain, so the largest file decides there.
    // Three files of 10 bytes with a run total of 5 GiB get two workers instead of three, so the
    // total counts as well.
    const Case cases[] = {
        { "one file, phone", { 600 * kMiB }, 600 * kMiB, false, 1 },
        { "one file, desktop", { 4096 }, 4096, true, 1 },
        { "phone, two of 600 MiB", { 600 * kMiB, 600 * kMiB }, 1200 * kMiB, false, 1 },
        { "phone, two of 100 MiB", { 100 * kMiB, 100 * kMiB }, 200 * kMiB, false, 2 },
        { "phone, exactly 512 MiB", { 512 * kMiB, 1 }, 512 * kMiB + 1, false, 2 },
        { "desktop, a 3 GiB file", { 3 * kGiB, 10 }, 3 * kGiB + 10, true, 1 },
        { "desktop, exactly 2 GiB", { 2 * kGiB, 10, 10 }, 2 * kGiB + 20, true, 3 },
        { "desktop, five of 1 GiB", fiveGiB, 5 * kGiB, true, 2 },
        { "desktop, run total counts beyond the queued", { 10, 10, 10 }, 5 * kGiB, true, 2 },
        { "desktop, ten small", tenSmall, 40960, true, 4 },
        { "desktop, three small", { 1, 2, 3 }, 6, true, 3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(uploadWorkerCount(c.queued, c.runTotal, c.desktop), c.expected) << c.name;
}

TEST(UploadProgressThrottle, OnePerQuarterSecondAndTheLastAlways)
{
    struct Case {
        const char* name;
        std::optional<qint64> lastUs;
        qint64 nowUs;
        qint64 sent;
        qint64 size;
        bool passes;
    };
    // Times are in microseconds. From 1,000,000 to 1,249,999 is one short of the 250,000 needed,
    // and 1,250,000 just reaches it. An update at full size passes after a single microsecond, and
    // an empty file counts as full at 0 of 0.
    const Case cases[] = {
        { "first update", std::nullopt, 0, 10, 100, true },
        { "249.999 ms later", 1'000'000, 1'249'999, 20, 100, false },
        { "250 ms later", 1'000'000, 1'250'000, 20, 100, true },
        { "the full size at once", 1'000'000, 1'000'001, 100, 100, true },
        { "an empty file", 1'000'000, 1'000'001, 0, 0, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressUpdatePasses(c.lastUs, c.nowUs, c.sent, c.size), c.passes) << c.name;
}

struct UploadQueueTest : ::testing::Test {
    std::shared_ptr<FakeUploadSource> source = std::make_shared<FakeUploadSource>();
    // The test's own pointers to the files, so it can read their ids and release counts after the
    // queue has let go of them. makeQueue appends, so a test that builds several queues and uses
    // indexes has to clear the list in between.
    QList<std::shared_ptr<MemoryUploadFile>> files;
    QList<bool> keepAwake;
    QStringList asked;
    // Three answers are possible: true replaces, false keeps both, and empty means the dialog was
    // cancelled.
    std::optional<bool> overwriteAnswer;
    bool confirmAnswer = true;
    QStringList shownErrors;
    // The clock behind the progress throttle, in microseconds. It stands still unless a test moves
    // it.
    qint64 steadyUs = 0;
    bool localFileErrors = false; // every failure counts as the local source's file error
    std::optional<QString> renameTo; // the rename prompt's answer; none keeps the name
    std::function<void()> whilePrompting; // runs while the rename prompt is open
    bool questionsWaitForWithdrawal = false; // a yes/no question is left open

    // The page as the test plays it: it notes what was asked and shown, and answers from the
    // fixture.
    class RecordingPrompts final : public UploadQueuePrompts {
    public:
        explicit RecordingPrompts(UploadQueueTest& test)
            : m_test(test)
        {
        }
        QCoro::Task<std::optional<bool>> askOverwrite(QString names) override
        {
            m_test.asked.append(names);
            const std::optional<bool> answer = m_test.overwriteAnswer;
            co_return answer;
        }
        QCoro::Task<bool> confirm(QString title, QString message, CancelTokenPtr withdrawn) override
        {
            // Title and message go into one entry, so a question without a message is noted with
            // nothing after the bar.
            m_test.asked.append(title + QStringLiteral(" | ") + message);
            // A person who has not answered yet: only the question's withdrawal ends it.
            if (m_test.questionsWaitForWithdrawal && withdrawn && !withdrawn->isCanceled())
                co_await qCoro(withdrawn.get(), &CancelToken::canceled);
            // A withdrawn question counts as "no" even though confirmAnswer is true by default, so
            // withdrawal cannot be mistaken for consent.
            const bool answer = m_test.confirmAnswer && !isCanceled(withdrawn);
            co_return answer;
        }
        QCoro::Task<std::optional<QString>> promptText(QString, QString name, QString) override
        {
            if (m_test.whilePrompting)
                m_test.whilePrompting();
            // With no renameTo the prompt returns the name it was given, as when a user confirms
            // without typing.
            const std::optional<QString> answer = m_test.renameTo.value_or(name);
            co_return answer;
        }
        void showError(std::exception_ptr error) override
        {
            // The exception is thrown again because an exception_ptr gives no direct access to its
            // message.
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                m_test.shownErrors.append(QString::fromUtf8(e.what()));
            }
        }
        std::optional<QString> localTrashRetryToken(std::exception_ptr) const override
        {
            // No token comes from the local side, so a permanent delete in these tests has to use
            // the one from the host's answer.
            return std::nullopt;
        }
        bool isLocalFileError(std::exception_ptr) const override { return m_test.localFileErrors; }

    private:
        UploadQueueTest& m_test;
    };

    // Every upload holds on until it is canceled, so the workers stay busy with what they took.
    void holdEveryUploadUntilCanceled()
    {
        source->behaviour
            = [](const QString&, UploadProgressCallback, CancelTokenPtr cancel) -> QCoro::Task<FileEntryDto> {
            auto held = holdUntilCanceled(cancel);
            co_return co_await held;
        };
    }

    std::shared_ptr<UploadQueue> makeQueue(QList<qint64> sizes, bool desktop = true)
    {
        QList<UploadSourceFilePtr> sources;
        for (int i = 0; i < sizes.size(); ++i) {
            // Files are named by position within the queue, file0.bin, file1.bin and so on, which
            // the conflict test relies on in its expected names.
            files.append(std::make_shared<MemoryUploadFile>(QStringLiteral("file%1.bin").arg(i), sizes[i]));
            sources.append(files.last());
        }
        UploadQueueTarget target { source, FileRootDto(), QStringLiteral("docs"), true, {} };
        UploadQueueOptions options;
        options.keepAwake = [this](bool on) { keepAwake.append(on); };
        options.steadyNowUs = [this] { return steadyUs; };
        // A fixed wall clock, so the start time of a batch can be compared with an exact value.
        options.nowMs = [] { return qint64(5000); };
        // Decides the worker count. With the tiny files used here a phone sends two at a time, so
        // a longer list leaves files that no worker has taken yet.
        options.desktop = desktop;
        return makeUploadQueue(target, std::make_shared<RecordingPrompts>(*this), options, sources);
    }

    static QList<UploadItemStatus> statuses(const UploadQueue& queue)
    {
        QList<UploadItemStatus> result;
        for (const UploadItemPtr& item : queue.items())
            result.append(item->status);
        return result;
    }
};

TEST_F(UploadQueueTest, ARunUploadsEveryFileAndKeepsAwakeOnlyWhileSending)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 10, 0, 30 });
    QList<FileEntryDto> kept;
    // target() gives a const reference, hence the cast. The callback has to be in place before the
    // run starts, as it is called when a file has been uploaded.
    const_cast<UploadQueueTarget&>(queue->target()).onUploaded
        = [&](FileEntryDto entry, UploadSourceFilePtr) -> QCoro::Task<void> {
        kept.append(entry);
        throw std::runtime_error("cache full"); // ignored: the item still ends uploaded
        // Not reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being carried by the returned task.
        co_return;
    };
    runVoidTask(queue->runUploadBatch());
    EXPECT_EQ(statuses(*queue), QList<UploadItemStatus>(3, UploadItemStatus::uploaded));
    EXPECT_EQ(source->prepares.size(), 1);
    EXPECT_EQ(source->prepares[0].fileIds.size(), 3);
    EXPECT_FALSE(source->prepares[0].sessionId);
    EXPECT_EQ(queue->sessionId(), QStringLiteral("session-1"));
    EXPECT_EQ(queue->batchStartMs(), 5000);
    // One on and one off for three files: the hold spans the whole sending phase and does not
    // flicker between files.
    EXPECT_EQ(keepAwake, (QList<bool> { true, false }));
    EXPECT_EQ(kept.size(), 3);
    EXPECT_EQ(queue->items()[1]->sentBytes, 0); // the empty file went out with an empty body
    EXPECT_EQ(queue->items()[2]->sentBytes, 30);
    EXPECT_EQ(queue->items()[2]->targetName, queue->items()[2]->uploadedEntry->name);
    EXPECT_EQ(queue->busyCount(), 0);
}

TEST_F(UploadQueueTest, ConflictDecisionsGoToTheConflictingFilesOnly)
{
    struct Case {
        const char* name;
        std::optional<bool> answer;
        std::optional<UploadConflictPolicy> policy;
    };
    const Case cases[] = {
        { "replace", true, UploadConflictPolicy::replace },
        { "keep both", false, UploadConflictPolicy::keepBoth },
        { "dialog cancelled", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source = std::make_shared<FakeUploadSource>();
        files.clear();
        asked.clear();
        std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2, 3 });
        overwriteAnswer = c.answer;
        const QString second = files[1]->id();
        const QString third = files[2]->id();
        auto plain = source->onPrepare;
        // Throws as long as no decisions are passed and answers once they are, so the first
        // prepare reports the conflict and the second can succeed. The ids of the second and third
        // file are put into the conflict list, which leaves the first without a conflict.
        source->onPrepare = [&](const FakeUploadSource::Prepare& call) -> PrepareUploadResponseDto {
            if (call.policies.isEmpty())
                throw RemoteApiException(QStringLiteral("name-conflict"),
                    QStringLiteral("Upload conflicts require a decision"),
                    JsonValue::parse(
                        QStringLiteral(
                            R"({"conflicts":[{"fileId":"%1","name":"file1.bin","reason":"exists"},{"fileId":"%2","name":"file2.bin","reason":"exists"}]})")
                            .arg(second, third)
                            .toUtf8())
                        .value());
            PrepareUploadResponseDto answer;
            answer.sessionId = QStringLiteral("s");
            for (const QString& id : call.fileIds)
                answer.files.insert(id, PreparedUploadFileDto { QStringLiteral("t"), id });
            return answer;
        };
        runVoidTask(queue->runUploadBatch());
        EXPECT_EQ(asked, QStringList { "file1.bin\nfile2.bin" });
        // Cancelling the dialog ends the run for all three files, also for the one without a
        // conflict, and no second prepare is sent.
        if (!c.policy) {
            EXPECT_EQ(statuses(*queue), QList<UploadItemStatus>(3, UploadItemStatus::canceled));
            EXPECT_TRUE(source->uploads.isEmpty());
            EXPECT_EQ(source->prepares.size(), 1);
            continue;
        }
        ASSERT_EQ(source->prepares.size(), 2);
        // The first prepare failed as a whole, so the second carries all three files again, but
        // the decision is attached to the two that conflicted.
        const QMap<QString, UploadConflictPolicy> expected { { second, *c.policy }, { third, *c.policy } };
        EXPECT_EQ(source->prepares[1].policies, expected);
        EXPECT_EQ(statuses(*queue), QList<UploadItemStatus>(3, UploadItemStatus::uploaded));
    }
}

TEST_F(UploadQueueTest, PrepareFailuresFailTheRunAndAMissingFileFailsAlone)
{
    struct Case {
        const char* name;
        std::function<PrepareUploadResponseDto(const FakeUploadSource::Prepare&)> prepare;
        QList<UploadItemStatus> expected;
        QString firstError;
    };
    const Case cases[] = {
        { "host refuses",
            [](const FakeUploadSource::Prepare&) -> PrepareUploadResponseDto {
                throw RemoteApiException(
                    QStringLiteral("write-not-allowed"), QStringLiteral("Writing is not allowed"));
            },
            QList<UploadItemStatus>(2, UploadItemStatus::failed), QStringLiteral("Writing is not allowed") },
        { "not an API failure",
            [](const FakeUploadSource::Prepare&) -> PrepareUploadResponseDto {
                // The text "boom" must not reach the user. An error that is not a
                // RemoteApiException is shown as a general message, whereas the host's own message
                // in the case above is passed on unchanged.
                throw std::runtime_error("boom");
            },
            QList<UploadItemStatus>(2, UploadItemStatus::failed),
            QStringLiteral("The upload was interrupted. You can retry it.") },
        { "one file not prepared",
            [](const FakeUploadSource::Prepare& call) {
                PrepareUploadResponseDto answer;
                answer.sessionId = QStringLiteral("s");
                // The answer covers the second file alone. The first then has no token to send
                // with and fails, while the run goes on for the other.
                answer.files.insert(
                    call.fileIds[1], PreparedUploadFileDto { QStringLiteral("t"), QStringLiteral("b") });
                return answer;
            },
            { UploadItemStatus::failed, UploadItemStatus::uploaded },
            QStringLiteral("The receiver did not prepare this file.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source = std::make_shared<FakeUploadSource>();
        std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2 });
        source->onPrepare = c.prepare;
        runVoidTask(queue->runUploadBatch());
        EXPECT_EQ(statuses(*queue), c.expected);
        EXPECT_EQ(queue->items()[0]->error, c.firstError);
    }
}

TEST_F(UploadQueueTest, AReceiverCancelCutsTheOthersAndARetryAfterItReallySends)
{
    // A phone: two workers. The first file fails, the second learns the receiver's cancel,
    // the third is cut; the fourth was never taken.
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2, 3, 4 }, false);
    QList<CancelTokenPtr> tokens;
    source->behaviour = [&](const QString& fileId, UploadProgressCallback,
                            CancelTokenPtr cancel) -> QCoro::Task<FileEntryDto> {
        // Tokens are collected in the order the uploads start, so tokens[2] belongs to the third
        // file, the one that has to be cut.
        tokens.append(cancel);
        if (fileId == files[0]->id())
            throw RemoteApiException(QStringLiteral("network-error"), QStringLiteral("Connection reset"),
                JsonValue::object(), PeerFailure::connection);
        if (fileId == files[1]->id()) {
            QTimer wait;
            wait.setSingleShot(true);
            // The 50 ms give the worker whose first file failed time to take the third. When the
            // second then ends with the receiver's cancel, the third is in flight and the fourth
            // still waits, which makes three uploads in all.
            wait.start(50);
            co_await wait;
            throw RemoteApiException(QStringLiteral("canceled"), QStringLiteral("The upload was canceled"),
                JsonValue::object(), PeerFailure::status, 409);
        }
        auto held = holdUntilCanceled(cancel);
        co_return co_await held;
    };
    runVoidTask(queue->runUploadBatch());
    EXPECT_EQ(statuses(*queue),
        (QList { UploadItemStatus::failed, UploadItemStatus::canceled, UploadItemStatus::canceled,
            UploadItemStatus::canceled }));
    EXPECT_EQ(source->uploads.size(), 3);
    ASSERT_EQ(tokens.size(), 3);
    EXPECT_EQ(tokens[2]->reason(), QStringLiteral("Canceled by receiver"));
    EXPECT_TRUE(queue->receiverCanceled());
    // An item ended by the receiver's cancel is shown as canceled and carries no error text.
    EXPECT_FALSE(queue->items()[1]->error);

    // Reset after the run has finished, so the retry succeeds at once. It makes upload number four
    // and must ask for a new session, since the receiver has cancelled the old one.
    source->behaviour = nullptr;
    runVoidTask(queue->retryItem(queue->items()[0]));
    EXPECT_EQ(queue->items()[0]->status, UploadItemStatus::uploaded);
    EXPECT_EQ(source->uploads.size(), 4);
    EXPECT_FALSE(source->prepares.last().sessionId);
    EXPECT_FALSE(queue->receiverCanceled());
}

TEST_F(UploadQueueTest, AConnectionCutFailsItsItemWithoutAskingTheSessionAgain)
{
    // Whatever the session would answer: an empty prepare costs the host a write token, so
    // none is sent, and the cut item can be retried.
    struct Case {
        const char* name;
        bool sessionCanceled;
    };
    const Case cases[] = {
        { "host cancelled and closed", true },
        { "network dropped", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source = std::make_shared<FakeUploadSource>();
        files.clear();
        std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2 });
        QList<CancelTokenPtr> tokens;
        source->behaviour = [&](const QString& fileId, UploadProgressCallback,
                                CancelTokenPtr cancel) -> QCoro::Task<FileEntryDto> {
            tokens.append(cancel);
            if (fileId == files[0]->id()) {
                // The wait also makes sure that both tokens are collected before the first upload
                // fails.
                QTimer wait; // both files are on their way when the connection closes
                wait.setSingleShot(true);
                wait.start(30);
                co_await wait;
                throw RemoteApiException(QStringLiteral("network-error"), QStringLiteral("Connection closed"),
                    JsonValue::object(), PeerFailure::connection);
            }
            auto held = holdUntilCanceled(cancel);
            co_return co_await held;
        };
        const bool canceledSession = c.sessionCanceled;
        source->onPrepare = [canceledSession](const FakeUploadSource::Prepare& call) {
            // An empty file list would be a question about the session's state. The two cases
            // would answer it differently, but the count of one prepare below shows that the queue
            // does not ask, so both have to end the same way.
            if (call.fileIds.isEmpty()) {
                if (canceledSession)
                    throw RemoteApiException(QStringLiteral("canceled"),
                        QStringLiteral("Upload was canceled"), JsonValue::object(), PeerFailure::status, 409);
                throw RemoteApiException(QStringLiteral("no-files"), QStringLiteral("No files"),
                    JsonValue::object(), PeerFailure::status, 400);
            }
            PrepareUploadResponseDto answer;
            answer.sessionId = QStringLiteral("s");
            for (const QString& id : call.fileIds)
                answer.files.insert(id, PreparedUploadFileDto { QStringLiteral("t"), id });
            return answer;
        };
        auto run = queue->runUploadBatch();
        // Waits for the failure alone and leaves the run going, because the second transfer must
        // survive the first one's broken connection.
        ASSERT_TRUE(spinUntil([&] { return queue->items()[0]->status == UploadItemStatus::failed; }));
        // The other transfer goes on until the user cancels it.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(queue->items()[1]->status, UploadItemStatus::uploading);
        queue->cancelAllUploads();
        runVoidTask(std::move(run));
        EXPECT_EQ(queue->items()[0]->error, QStringLiteral("Connection closed"));
        EXPECT_EQ(queue->items()[1]->status, UploadItemStatus::canceled);
        EXPECT_FALSE(queue->receiverCanceled());
        EXPECT_EQ(source->prepares.size(), 1);
        ASSERT_EQ(tokens.size(), 2);
        // The plain reason marks the user's own cancel. A cut caused by the host would carry
        // "Canceled by receiver", as in the test above.
        EXPECT_EQ(tokens[1]->reason(), "Canceled");
    }
}

TEST_F(UploadQueueTest, CancelAllStopsTheWorkersAndShowsWhatWasCutAsCanceled)
{
    // Five files for two workers: two are cut in flight and three have not been taken, and all
    // five must end as canceled.
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2, 3, 4, 5 }, false);
    holdEveryUploadUntilCanceled();
    auto run = queue->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return queue->transfersInFlight() == 2; }));
    asked.clear();
    EXPECT_TRUE(runTask(queue->confirmCancelUploads()));
    EXPECT_EQ(asked, QStringList { "Cancel upload? | " });
    runVoidTask(std::move(run));
    EXPECT_EQ(statuses(*queue), QList<UploadItemStatus>(5, UploadItemStatus::canceled));
    EXPECT_EQ(source->uploads.size(), 2); // no worker took another file
    // The host is told once for the session, not once for each file.
    EXPECT_EQ(source->canceledSessions, QStringList { "session-1" });
    EXPECT_FALSE(queue->receiverCanceled());
    EXPECT_EQ(keepAwake, (QList<bool> { true, false }));

    // "No" leaves everything as it is.
    confirmAnswer = false;
    EXPECT_FALSE(runTask(queue->confirmCancelUploads()));
}

// "Cancel upload?" asks about the uploads under way: when the last one ends first, the
// question closes unanswered and nothing is canceled; while one still runs it stays open.
TEST_F(UploadQueueTest, TheCancelQuestionClosesUnansweredOnceTheUploadsHaveEnded)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2 });
    CompletionSignal firstEnds;
    CompletionSignal secondEnds;
    // Shared by both uploads to count starts. The first to start waits for firstEnds and the other
    // for secondEnds, whichever files they carry.
    auto started = std::make_shared<int>(0);
    source->behaviour = [firstEnds, secondEnds, started](const QString& fileId, UploadProgressCallback,
                            CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        const CompletionSignal ends = (*started)++ == 0 ? firstEnds : secondEnds;
        co_await ends;
        co_return FileEntryDto(QStringLiteral("root"), fileId, fileId, FileEntryKind::file, QString(), 1);
    };
    auto run = queue->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return queue->transfersInFlight() == 2; }));
    questionsWaitForWithdrawal = true;
    auto question = queue->confirmCancelUploads();
    firstEnds.complete();
    // Either item may be the one that finished, since the signals follow the order of starting and
    // not the order in the list.
    ASSERT_TRUE(spinUntil([&] {
        return queue->items()[0]->status == UploadItemStatus::uploaded
            || queue->items()[1]->status == UploadItemStatus::uploaded;
    }));
    // Gives a wrong withdrawal time to happen before the question is checked to be still open.
    spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(question.isReady()) << "one upload still runs";

    secondEnds.complete();
    // Runs into the withdrawal path of confirm: the answer is false though the fixture would say
    // yes, and no session is canceled.
    EXPECT_FALSE(runTask(std::move(question)));
    runVoidTask(std::move(run));
    EXPECT_EQ(statuses(*queue), QList<UploadItemStatus>(2, UploadItemStatus::uploaded));
    EXPECT_TRUE(source->canceledSessions.isEmpty());
    // Asked once nothing runs any more, there is nothing to ask about.
    asked.clear();
    EXPECT_FALSE(runTask(queue->confirmCancelUploads()));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(UploadQueueTest, CancelAllDuringThePrepareSendsNothingAndDropsTheSession)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2 });
    source->prepareGate = std::make_shared<Gate>();
    auto run = queue->runUploadBatch();
    // The call is noted before it waits at the gate, so at this point the prepare is under way and
    // the queue does not know its session yet.
    ASSERT_TRUE(spinUntil([&] { return source->prepares.size() == 1; }));
    queue->cancelAllUploads();
    // Opening the gate lets the late answer through. It names a session that is no longer wanted,
    // so the queue has to cancel it at the host or it would stay open there.
    source->prepareGate->cancel();
    runVoidTask(std::move(run));
    EXPECT_EQ(statuses(*queue), QList<UploadItemStatus>(2, UploadItemStatus::canceled));
    EXPECT_TRUE(source->uploads.isEmpty());
    EXPECT_EQ(source->canceledSessions, QStringList { "session-1" });
    // Nothing was sent, so the computer was not kept awake at any point.
    EXPECT_TRUE(keepAwake.isEmpty());
}

TEST_F(UploadQueueTest, ThePageGoingAwayMidSendCutsEverythingAndStartsNothingMore)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2, 3, 4, 5 }, false);
    holdEveryUploadUntilCanceled();
    auto run = queue->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return queue->transfersInFlight() == 2; }));
    int redraws = 0;
    // Connected just before dispose, so redraws counts what is signalled from then on. The page
    // that would redraw is gone, so the cut items must change their status silently.
    QObject::connect(queue.get(), &UploadQueue::changed, [&] { ++redraws; });
    queue->dispose();
    // Already false here, before the run has been awaited, so the queue does not look active while
    // its workers are still winding down.
    EXPECT_FALSE(queue->anyActive());
    runVoidTask(std::move(run));
    EXPECT_EQ(statuses(*queue), QList<UploadItemStatus>(5, UploadItemStatus::canceled));
    EXPECT_EQ(source->uploads.size(), 2);
    EXPECT_EQ(source->canceledSessions, QStringList { "session-1" });
    EXPECT_EQ(keepAwake, (QList<bool> { true, false }));
    // Exactly one release each, for the files cut in flight and also for those that no worker ever
    // took.
    for (const auto& file : files)
        EXPECT_EQ(file->released, 1) << file->name().toStdString();
    EXPECT_EQ(redraws, 0);

    // Nothing starts on a queue whose page is gone; added files are released unsent.
    runVoidTask(queue->runUploadBatch());
    runVoidTask(queue->uploadOneItem(queue->items()[0], QStringLiteral("session-1")));
    auto late = std::make_shared<MemoryUploadFile>(QStringLiteral("late.bin"), 6);
    runVoidTask(queue->addUploadFiles({ late }));
    // A second dispose must change nothing; the first file's release count is still 1 afterwards.
    queue->dispose();
    EXPECT_EQ(source->prepares.size(), 1);
    EXPECT_EQ(source->uploads.size(), 2);
    EXPECT_EQ(late->released, 1);
    EXPECT_EQ(files[0]->released, 1);
    EXPECT_EQ(keepAwake, (QList<bool> { true, false }));
}

TEST_F(UploadQueueTest, AFileIsReleasedOnlyOnceNothingReadsItAfterThePageWentAway)
{
    // The host's answer and the cut cross: the transfer ends uploaded after the page went
    // away, and the kept copy still reads the file.
    std::shared_ptr<UploadQueue> queue = makeQueue({ 4 });
    auto answer = std::make_shared<Gate>();
    // Ignores its cancel token, so dispose cannot cut this upload. It ends when the test opens the
    // gate, which lets a successful answer arrive after the page has gone.
    source->behaviour
        = [&](const QString& fileId, UploadProgressCallback, CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        if (!answer->isCanceled())
            co_await qCoro(answer.get(), &CancelToken::canceled);
        co_return FileEntryDto(QStringLiteral("root"), fileId, fileId, FileEntryKind::file, QString(), 4);
    };
    QList<int> releasedWhenKept;
    const_cast<UploadQueueTarget&>(queue->target()).onUploaded
        = [&](FileEntryDto, UploadSourceFilePtr) -> QCoro::Task<void> {
        QTimer pause;
        pause.setSingleShot(true);
        // The pause keeps the callback reading for a while, so a release that does not wait for it
        // would be seen as 1 instead of 0.
        pause.start(5);
        co_await pause;
        releasedWhenKept.append(files[0]->released);
    };
    auto run = queue->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return queue->transfersInFlight() == 1; }));
    queue->dispose();
    // dispose itself must not release this file, because its transfer is still in flight.
    EXPECT_EQ(files[0]->released, 0);
    answer->cancel();
    runVoidTask(std::move(run));
    EXPECT_EQ(releasedWhenKept, QList { 0 });
    // Released once the callback has returned, and once only, although both dispose and the end of
    // the transfer lead there.
    EXPECT_EQ(files[0]->released, 1);
    EXPECT_FALSE(queue->anyActive());
    EXPECT_EQ(keepAwake, (QList<bool> { true, false }));
}

TEST_F(UploadQueueTest, ThePageGoingAwayDuringThePrepareDropsTheSessionItOpened)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2 });
    source->prepareGate = std::make_shared<Gate>();
    auto run = queue->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return source->prepares.size() == 1; }));
    // At this moment the session is being opened and no upload has started, so there is no
    // transfer to cut, just a session to drop when its id arrives.
    queue->dispose();
    EXPECT_FALSE(queue->anyActive());
    source->prepareGate->cancel();
    runVoidTask(std::move(run));
    EXPECT_TRUE(source->uploads.isEmpty());
    EXPECT_EQ(source->canceledSessions, QStringList { "session-1" });
    // dispose switches the hold off even though it was not on. The matching true must not follow
    // when the prepare is answered later.
    EXPECT_EQ(keepAwake, QList { false }) << "switched off once, never on again";
    EXPECT_EQ(files[0]->released, 1);
    EXPECT_EQ(files[1]->released, 1);
}

TEST_F(UploadQueueTest, AReceiveTimeoutIsAFailureThatCanBeRetried)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 7 });
    source->behaviour
        = [](const QString&, UploadProgressCallback, CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        // A timeout while waiting for the answer has to leave the item failed with its message,
        // not canceled, because retryFailed below picks it up from there.
        throw RemoteApiException(QStringLiteral("network-error"),
            QStringLiteral("Receiving the answer timed out"), JsonValue::object(),
            PeerFailure::receiveTimeout);
        co_return FileEntryDto {};
    };
    runVoidTask(queue->runUploadBatch());
    ASSERT_EQ(queue->items().size(), 1);
    EXPECT_EQ(queue->items()[0]->status, UploadItemStatus::failed);
    EXPECT_EQ(queue->items()[0]->error, QStringLiteral("Receiving the answer timed out"));
    source->behaviour = nullptr;
    runVoidTask(queue->retryFailed());
    EXPECT_EQ(queue->items()[0]->status, UploadItemStatus::uploaded);
}

TEST_F(UploadQueueTest, FilesAddedWhileSendingJoinTheSessionAndLaterOnesStartANewOne)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1 });
    auto gate = std::make_shared<Gate>();
    source->behaviour
        = [&](const QString&, UploadProgressCallback, CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        // The gate serves both uploads: the first waits at it, and once it is open the added file
        // passes without waiting.
        if (!gate->isCanceled())
            co_await qCoro(gate.get(), &CancelToken::canceled);
        co_return FileEntryDto(QStringLiteral("root"), QStringLiteral("x"), QStringLiteral("x"),
            FileEntryKind::file, QString(), 1);
    };
    auto first = queue->runUploadBatch();
    ASSERT_TRUE(spinUntil([&] { return queue->transfersInFlight() == 1; }));
    auto added = std::make_shared<MemoryUploadFile>(QStringLiteral("late.bin"), 2);
    // Started while the first file is held, so it has to prepare a second time with the running
    // session's id instead of opening another.
    auto joining = queue->addUploadFiles({ added });
    ASSERT_TRUE(spinUntil([&] { return source->prepares.size() == 2; }));
    EXPECT_EQ(source->prepares[1].sessionId, QStringLiteral("session-1"));
    EXPECT_EQ(queue->batch().size(), 2); // the summary keeps counting from the same start
    gate->cancel();
    runVoidTask(std::move(first));
    runVoidTask(std::move(joining));
    EXPECT_EQ(statuses(*queue), QList<UploadItemStatus>(2, UploadItemStatus::uploaded));
    // One on and one off although there were two calls: the added file extends the hold that was
    // already there.
    EXPECT_EQ(keepAwake, (QList<bool> { true, false }));

    // Everything finished: new files start a new session and a new summary.
    runVoidTask(queue->addUploadFiles({ std::make_shared<MemoryUploadFile>(QStringLiteral("new.bin"), 3) }));
    // The third prepare carries no session, since the earlier one ended with its last file. The
    // summary starts again too and counts one file, not three.
    EXPECT_FALSE(source->prepares[2].sessionId);
    EXPECT_EQ(queue->batch().size(), 1);
}

TEST_F(UploadQueueTest, ProgressIsThrottledAndTheFullSizeMeansSaving)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 100 });
    QList<qint64> shown;
    // Reads the shown value at each change signal, so a dropped update shows up as a number
    // missing from the list.
    QObject::connect(queue.get(), &UploadQueue::changed, [&] { shown.append(queue->items()[0]->sentBytes); });
    QList<UploadItemStatus> atFull;
    source->behaviour
        = [&](const QString&, UploadProgressCallback progress, CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        steadyUs = 1'000'000;
        progress(10, 100);
        steadyUs = 1'100'000;
        progress(20, 100); // dropped
        // 260 ms after the update that passed at 1,000,000, but just 160 ms after the dropped one.
        // It has to pass, so the interval is measured from the last update shown and not from the
        // last one received.
        steadyUs = 1'260'000;
        progress(30, 100);
        // Only 10 ms later, but this is the full size, so the throttle lets it through.
        steadyUs = 1'270'000;
        progress(100, 100); // the last always passes
        // Taken before the host has answered: all bytes are out, yet the item is not uploaded
        // until the answer arrives.
        atFull.append(queue->items()[0]->status);
        co_return FileEntryDto(QStringLiteral("root"), QStringLiteral("x"), QStringLiteral("x"),
            FileEntryKind::file, QString(), 100);
    };
    runVoidTask(queue->runUploadBatch());
    EXPECT_TRUE(shown.contains(10));
    EXPECT_FALSE(shown.contains(20));
    EXPECT_TRUE(shown.contains(30));
    EXPECT_EQ(atFull, QList { UploadItemStatus::saving });
}

TEST_F(UploadQueueTest, ADeletedUploadLeavesTheListButNotTheRunAndUnexpectedFailuresReachTheCaller)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2 });
    runVoidTask(queue->runUploadBatch());
    runVoidTask(queue->deleteUploadedItem(queue->items()[0]));
    // The list and the batch are separate: the deleted item leaves what is shown, while the batch
    // still counts both files that were sent.
    EXPECT_EQ(queue->items().size(), 1);
    EXPECT_EQ(queue->batch().size(), 2); // the summary still counts what was sent

    const UploadItemPtr left = queue->items()[0];
    // The error is neither a RemoteApiException nor, with localFileErrors still false, a local
    // file error. The queue must pass it to the caller instead of showing it.
    source->deleteFailure = std::make_exception_ptr(std::logic_error("source broke"));
    EXPECT_THROW(runVoidTask(queue->deleteUploadedItem(left)), std::logic_error);
    EXPECT_TRUE(shownErrors.isEmpty());

    // A file error of this computer's own source is the user's to see.
    localFileErrors = true;
    // deleteFailure is still set on the shared source, so the same error is met again, now treated
    // as a local file error. It is shown once, and the item stays because nothing was deleted.
    queue = makeQueue({ 3 });
    runVoidTask(queue->runUploadBatch());
    runVoidTask(queue->deleteUploadedItem(queue->items()[0]));
    EXPECT_EQ(shownErrors, QStringList { "source broke" });
    EXPECT_EQ(queue->items().size(), 1);
}

TEST_F(UploadQueueTest, DeletingWithoutATrashAsksTwiceWithTheHostsTokenAndRenamingToTheSameNameDoesNothing)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1, 2 });
    runVoidTask(queue->runUploadBatch());
    source->trashUnavailable = true;
    asked.clear();
    const UploadItemPtr first = queue->items()[0];
    runVoidTask(queue->deleteUploadedItem(first));
    // The first attempt goes to the trash and is refused with the host's token. After the second
    // question the delete is repeated with exactly that token, and the item then leaves the list
    // and its file is released.
    EXPECT_EQ(source->deletes, (QStringList { "<trash>", "host-token" }));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith("Move to Trash?"));
    EXPECT_EQ(asked[1], QStringLiteral("Delete permanently? | This action cannot be undone."));
    EXPECT_EQ(queue->items().size(), 1);
    EXPECT_EQ(files[0]->released, 1);

    // renameTo is unset, so the prompt gives back the current name and no request goes to the
    // host.
    runVoidTask(queue->renameUploadedItem(queue->items()[0])); // the prompt answers the same name
    EXPECT_TRUE(source->renames.isEmpty());
}

TEST_F(UploadQueueTest, ARenameThatFailsAfterThePageWentAwayShowsNothing)
{
    std::shared_ptr<UploadQueue> queue = makeQueue({ 1 });
    runVoidTask(queue->runUploadBatch());
    source->renameFailure = std::make_exception_ptr(std::runtime_error("host went away"));
    renameTo = QStringLiteral("new.bin");
    // The same failure is first tried with the page present, to show that it would normally be
    // displayed. The second round then differs just by the dispose.
    runVoidTask(queue->renameUploadedItem(queue->items()[0]));
    EXPECT_EQ(shownErrors, QStringList { "host went away" });

    shownErrors.clear();
    // Disposes the queue while the prompt is open, so the rename goes on without its page. It
    // still reaches the source, which makes two noted attempts, but its failure has nowhere to be
    // shown.
    whilePrompting = [&queue] { queue->dispose(); };
    runVoidTask(queue->renameUploadedItem(queue->items()[0]));
    EXPECT_EQ(source->renames.size(), 2);
    EXPECT_TRUE(shownErrors.isEmpty());
}

TEST_F(UploadQueueTest, WithoutPromptsNothingIsAskedReplacedCancelledRenamedOrDeleted)
{
    files.append(std::make_shared<MemoryUploadFile>(QStringLiteral("a.bin"), 4));
    // Null prompts and default options: every step that needs the user's word then has to take the
    // answer that changes nothing.
    std::shared_ptr<UploadQueue> queue = makeUploadQueue(
        { source, FileRootDto(), QStringLiteral("docs"), true, {} }, nullptr, {}, { files[0] });
    runVoidTask(queue->runUploadBatch());
    ASSERT_EQ(queue->items()[0]->status, UploadItemStatus::uploaded);
    // Without anyone to decide, the result is empty, the same as a cancelled dialog, rather than
    // an empty set of decisions that would let the run go on.
    EXPECT_FALSE(runTask(queue->resolveUploadConflicts(queue->items(), JsonValue::object())).has_value())
        << "a conflict cancels the run";
    runVoidTask(queue->renameUploadedItem(queue->items()[0]));
    runVoidTask(queue->deleteUploadedItem(queue->items()[0]));
    EXPECT_FALSE(runTask(queue->confirmCancelUploads()));
    // Neither call got as far as the source, because a rename needs a name and a delete needs a
    // confirmation.
    EXPECT_TRUE(source->renames.isEmpty());
    EXPECT_TRUE(source->deletes.isEmpty());
    EXPECT_EQ(queue->items().size(), 1);
}

} // namespace
} // namespace wendaro
