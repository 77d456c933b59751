/*
 * Drives an upload page's state object against a fake upload source, with no view drawn, and
 * checks what it sends, shows and hands back. A sending test opens the page with a list of file
 * sizes and calls firstFrameShown(); the files then pass through a prepare call and on to their
 * uploads. Gates hold a step in place until the test cancels them, which lets the held calls go
 * on. The work is asynchronous, so spinUntil() waits for a condition before the checks that depend
 * on it. Table tests build a fresh fixture per case, so recorded calls don't carry over.
 */
#include "hosting/files/file_host_error.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/overwrite_conflict_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/uploads/upload_page_fixture.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using Action = UploadPageState::BottomAction;

// Reads the queue's own items, not the list model, and keeps their order, so one list comparison
// covers the outcome of the whole page.
QList<UploadItemStatus> statuses(const UploadPageState& page)
{
    QList<UploadItemStatus> result;
    for (const UploadItemPtr& item : page.queue().items())
        result.append(item->status);
    return result;
}

// Goes through the list model by row, the way a view would, so the checks cover the text a row
// shows and not just the item behind it.
QVariant role(const UploadPageState& page, int row, UploadItemListModel::Role which)
{
    return page.items()->data(page.items()->index(row), which);
}

struct UploadPageTest : ::testing::Test, UploadPageFixture { };

TEST_F(UploadPageTest, StartsByItselfAfterTheFirstFrameAndTakesMoreFilesOnceTheSessionExists)
{
    // Set before the first frame, so the first prepare call stays pending until the test cancels
    // this gate. The checks on refused files further down need that pause.
    source->prepareGate = std::make_shared<Gate>();
    holdUploads();
    UploadPageState* page = open({ 10, 20, 30 });
    EXPECT_EQ(page->items()->rowCount(), 3);
    // Opening fills the list at once but contacts the source only after the first frame.
    EXPECT_TRUE(source->prepares.isEmpty());
    EXPECT_FALSE(page->progressCardShown());

    page->firstFrameShown();
    page->firstFrameShown(); // a second frame starts nothing more
    EXPECT_EQ(source->prepares.size(), 1);
    EXPECT_TRUE(page->progressCardShown());
    EXPECT_EQ(page->bottomAction(), Action::cancel);
    // The first prepare step runs: nothing can join yet.
    EXPECT_FALSE(page->addFilesEnabled());
    EXPECT_FALSE(page->dropEnabled());
    EXPECT_FALSE(page->dropRegion().enabled());
    // A file dropped too early is refused, yet the page has already taken it over: it must release
    // the file exactly once, or the file would stay held with no row to own it.
    auto early = std::make_shared<MemoryUploadFile>(QStringLiteral("early.txt"), 5);
    page->handleDroppedFiles({ early });
    EXPECT_EQ(early->released, 1);
    EXPECT_EQ(page->items()->rowCount(), 3);

    // Cancelling the gate ends the wait, not the prepare call: the call returns its session and
    // the three uploads begin.
    source->prepareGate->cancel();
    ASSERT_TRUE(spinUntil([&] { return source->uploads.size() == 3; }));
    EXPECT_TRUE(page->addFilesEnabled());
    EXPECT_TRUE(page->dropEnabled());
    EXPECT_EQ(*inhibited, 1);
    // Taken before the clock moves, so the later comparison shows that a joining file doesn't
    // restart the batch's time.
    const std::optional<qint64> started = page->queue().batchStartMs();

    // Dropped files join the running session and the card keeps counting from its start.
    nowMs += 5000;
    auto dropped = std::make_shared<MemoryUploadFile>(QStringLiteral("late.txt"), 5);
    page->handleDroppedFiles({ dropped });
    ASSERT_TRUE(spinUntil([&] { return source->prepares.size() == 2; }));
    // The second prepare call names the session the first one returned. Without that id the source
    // would see a separate upload.
    EXPECT_EQ(source->prepares[1].sessionId, QStringLiteral("session-1"));
    EXPECT_EQ(page->queue().batchStartMs(), started);
    // Three opened files plus the dropped one: the summary covers the whole batch, not just the
    // last prepare call.
    EXPECT_EQ(page->progressCard()->summary().fileCount, 4);
    EXPECT_EQ(page->progressCard()->title(), QStringLiteral("Host"));
    EXPECT_EQ(page->progressCard()->deviceType(), DeviceType::linux);

    uploadGate->cancel();
    ASSERT_TRUE(spinUntil([&] { return !page->anyActive(); }));
    EXPECT_EQ(statuses(*page), QList<UploadItemStatus>(4, UploadItemStatus::uploaded));
    EXPECT_FALSE(page->progressCardShown());
    EXPECT_EQ(page->bottomAction(), Action::done);
    EXPECT_EQ(*inhibited, 0);
    // A finished upload doesn't release its file; the item keeps it while the page is open.
    EXPECT_EQ(dropped->released, 0);
}

TEST_F(UploadPageTest, TheBottomButtonAndRetryFollowTheItems)
{
    // Ties the bottom button, the two retry offers and the item menu to one run each, so a change
    // in how one of them is derived shows up beside the others.
    struct Case {
        const char* name;
        bool failSecond;
        bool holdContent;
        Action expected;
        bool retryShown;
    };
    // With something still active the button is cancel; with all uploaded it is done; with
    // everything ended but one file failed it is close, and only then is retry offered.
    const Case cases[] = {
        { "all uploaded", false, false, Action::done, false },
        { "one failed", true, false, Action::close, true },
        { "sending", false, true, Action::cancel, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the base class's fixture on purpose of isolation: each case needs its own source,
        // queue and gate.
        UploadPageFixture fixture;
        if (c.holdContent)
            fixture.holdUploads();
        // The answer holds an entry for the first id only. A file the source leaves out of its
        // answer fails without being uploaded, while the other one goes on.
        if (c.failSecond)
            fixture.source->onPrepare = [](const FakeUploadSource::Prepare& call) {
                PrepareUploadResponseDto answer;
                answer.sessionId = QStringLiteral("s");
                answer.files.insert(
                    call.fileIds[0], PreparedUploadFileDto { QStringLiteral("t"), QStringLiteral("a") });
                return answer;
            };
        UploadPageState* page = fixture.open({ 1, 2 });
        page->firstFrameShown();
        spinUntil([&] { return fixture.source->uploads.size() >= 1; });
        EXPECT_EQ(page->bottomAction(), c.expected);
        EXPECT_EQ(page->retryFailedShown(), c.retryShown);
        EXPECT_EQ(role(*page, 1, UploadItemListModel::CanRetryRole).toBool(), c.retryShown);
        // A row has a menu once its file is uploaded, and none while the transfer is held.
        EXPECT_EQ(role(*page, 0, UploadItemListModel::HasMenuRole).toBool(), !c.holdContent);
    }
}

TEST_F(UploadPageTest, ClosingWhileSendingAsksFirstAndNoKeepsEverythingRunning)
{
    holdUploads();
    UploadPageState* page = open({ 1, 2, 3 });
    // An id in this set gets past the held gate, so file 0 ends as uploaded while the other two
    // stay in flight. The Yes answer at the end needs this mix.
    passing.insert(files[0]->id());
    page->firstFrameShown();
    ASSERT_TRUE(spinUntil([&] { return source->uploads.size() == 3; }));

    page->close();
    // The flag is up as soon as close() returns, before the question is answered; a second press
    // can be told from the first by it.
    EXPECT_TRUE(page->closing());
    page->close(); // a second back press while asking asks nothing more
    auto* question = nextDialogState<ConfirmDialogState>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), QStringLiteral("Cancel upload?"));
    question->answer(false);
    // No must also take the flag down again, or the later close() in this test would be ignored as
    // a repeated press.
    ASSERT_TRUE(spinUntil([&] { return !page->closing(); }));
    EXPECT_TRUE(routeShown());
    EXPECT_TRUE(page->anyActive());
    // Empty here means the second close() queued no question of its own behind the first.
    EXPECT_TRUE(dialogs.isEmpty());

    page->retryItem(0); // refused while anything is active
    EXPECT_EQ(source->uploads.size(), 3);

    // The bottom button asks the same question but never closes the page.
    page->pressBottomAction();
    EXPECT_FALSE(page->closing());
    question = nextDialogState<ConfirmDialogState>();
    ASSERT_TRUE(question);
    question->answer(false);
    // A No leaves nothing to wait for, since no state changes, so a short fixed wait gives a wrong
    // cancellation time to appear.
    QTest::qWait(10);
    EXPECT_TRUE(page->anyActive());

    // Yes cancels the rest and closes with what was uploaded so far.
    page->close();
    question = nextDialogState<ConfirmDialogState>();
    ASSERT_TRUE(question);
    question->answer(true);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(routeShown());
    // Three files were opened, but only file 0 was uploaded before the cancel, so the result holds
    // one entry.
    ASSERT_EQ(result->size(), 1);
    EXPECT_EQ(result->first().name, files[0]->id());
    EXPECT_EQ(statuses(*page),
        (QList { UploadItemStatus::uploaded, UploadItemStatus::canceled, UploadItemStatus::canceled }));
    // The whole list is compared, so this also proves that the session was canceled once and not
    // once per file.
    EXPECT_EQ(source->canceledSessions, QStringList { "session-1" });
}

// "Cancel upload?" asks about the uploads under way: when they end first, the question closes
// by itself, nothing is canceled and the page stays, its button now "Done".
TEST_F(UploadPageTest, TheCancelQuestionClosesByItselfWhenTheUploadsEndFirst)
{
    // The question can come from two places, and only close() sets the closing flag. Both must
    // recover when the uploads finish under the open question.
    for (const bool closing : { false, true }) {
        SCOPED_TRACE(closing ? "asked on closing the page" : "asked by the Cancel button");
        UploadPageFixture fixture;
        fixture.holdUploads();
        UploadPageState* page = fixture.open({ 1, 2 });
        page->firstFrameShown();
        ASSERT_TRUE(spinUntil([&] { return fixture.source->uploads.size() == 2; }));
        if (closing)
            page->close();
        else
            page->pressBottomAction();
        // A guarded pointer, because the route may be destroyed when the question closes itself; a
        // plain pointer would dangle in the wait below.
        const QPointer<AppRoute> question = fixture.nextDialog();
        ASSERT_TRUE(question);
        ASSERT_TRUE(qobject_cast<ConfirmDialogState*>(question->state()));

        fixture.uploadGate->cancel();
        // Either sign will do: the route is already gone, or it still exists but is no longer
        // shown.
        ASSERT_TRUE(spinUntil([&] { return !question || !question->shown(); }));
        // When the question came from close(), its withdrawal has to count as a No, so the flag
        // drops and the page can be closed later.
        ASSERT_TRUE(spinUntil([&] { return !page->closing(); }));
        EXPECT_TRUE(fixture.routeShown());
        EXPECT_EQ(statuses(*page), QList<UploadItemStatus>(2, UploadItemStatus::uploaded));
        EXPECT_EQ(page->bottomAction(), Action::done);
        EXPECT_TRUE(fixture.source->canceledSessions.isEmpty());
    }
}

TEST_F(UploadPageTest, CloseGivesTheUploadedEntriesWithRenamesAndWithoutDeletes)
{
    UploadPageState* page = open({ 4, 5, 6 });
    page->firstFrameShown();
    ASSERT_TRUE(spinUntil([&] { return page->bottomAction() == Action::done; }));

    page->renameItem(0);
    auto* prompt = nextDialogState<TextPromptDialogState>();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title(), QStringLiteral("Rename"));
    prompt->setText(QStringLiteral("renamed.bin"));
    prompt->submit();
    // Two waits, because the source records the call before the row is sure to show the new name.
    ASSERT_TRUE(spinUntil([&] { return source->renames.size() == 1; }));
    ASSERT_TRUE(spinUntil([&] {
        return role(*page, 0, UploadItemListModel::NameRole).toString() == QStringLiteral("renamed.bin");
    }));

    page->deleteItem(1);
    auto* question = nextDialogState<ConfirmDialogState>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), QStringLiteral("Move to Trash?"));
    question->answer(true);
    // The row goes away only after the delete has gone through, and the removed item lets go of
    // its file.
    ASSERT_TRUE(spinUntil([&] { return page->items()->rowCount() == 2; }));
    EXPECT_EQ(files[1]->released, 1);

    page->pressBottomAction();
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    // Three uploads less one delete leaves two entries. They keep the queue's order, so the former
    // third file is now second, and the first carries its new name.
    ASSERT_EQ(result->size(), 2);
    EXPECT_EQ((*result)[0].name, QStringLiteral("renamed.bin"));
    EXPECT_EQ((*result)[1].name, files[2]->id());
    EXPECT_TRUE(dialogs.isEmpty()); // nothing active: no question
}

TEST_F(UploadPageTest, TheConflictDialogsThreeAnswersReachTheHost)
{
    // The answer is a pointer to one of the dialog's own methods, so all three cases share one
    // body. An empty policy stands for the answer that sends nothing.
    struct Case {
        const char* name;
        void (OverwriteConflictDialogState::*press)();
        std::optional<UploadConflictPolicy> policy;
    };
    const Case cases[] = {
        { "yes replaces", &OverwriteConflictDialogState::replace, UploadConflictPolicy::replace },
        { "no keeps both", &OverwriteConflictDialogState::keepBoth, UploadConflictPolicy::keepBoth },
        { "cancel sends nothing", &OverwriteConflictDialogState::cancel, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadPageFixture fixture;
        UploadPageState* page = fixture.open({ 1, 2 });
        const QString taken = fixture.files[1]->id();
        fixture.source->onPrepare
            = [taken](const FakeUploadSource::Prepare& call) -> PrepareUploadResponseDto {
            // The first call comes without policies and is refused with the conflicting id in the
            // error's data. The repeated call brings a policy and gets through, so the lambda
            // needs no counter.
            if (call.policies.isEmpty())
                throw RemoteApiException(QStringLiteral("name-conflict"), QStringLiteral("Conflicts"),
                    JsonValue::parse(QStringLiteral(R"({"conflicts":[{"fileId":"%1"}]})").arg(taken).toUtf8())
                        .value());
            PrepareUploadResponseDto answer;
            answer.sessionId = QStringLiteral("s");
            // Each id gets an entry here, as an id left out would fail and blur what the answer
            // did.
            for (const QString& id : call.fileIds)
                answer.files.insert(id, PreparedUploadFileDto { QStringLiteral("t"), id });
            return answer;
        };
        page->firstFrameShown();
        auto* dialog = fixture.nextDialogState<OverwriteConflictDialogState>();
        ASSERT_TRUE(dialog);
        // The error names only an id; the dialog has to turn it into the file's own name for the
        // user.
        EXPECT_EQ(dialog->names(), QStringLiteral("file1.bin"));
        // The question can't be waved away, so the run waiting behind it gets one of the three
        // answers.
        EXPECT_FALSE(fixture.navigator.top()->dismissible());
        (dialog->*c.press)();
        ASSERT_TRUE(spinUntil([&] { return !page->anyActive(); }));
        // Cancel drops the whole batch, including file 0, which had no conflict. Nothing is left
        // active and nothing was uploaded, so the button reads close and not done.
        if (!c.policy) {
            EXPECT_EQ(statuses(*page), QList<UploadItemStatus>(2, UploadItemStatus::canceled));
            EXPECT_TRUE(fixture.source->uploads.isEmpty());
            EXPECT_EQ(page->bottomAction(), Action::close);
            continue;
        }
        ASSERT_EQ(fixture.source->prepares.size(), 2);
        // Just the conflicting id carries a policy. File 0 is prepared again without one, since
        // the user was never asked about it.
        EXPECT_EQ(fixture.source->prepares[1].policies,
            (QMap<QString, UploadConflictPolicy> { { taken, *c.policy } }));
        EXPECT_EQ(statuses(*page), QList<UploadItemStatus>(2, UploadItemStatus::uploaded));
    }
}

TEST_F(UploadPageTest, AFileDialogThatAnswersAfterThePageWentAwayAddsNothing)
{
    UploadPageState* page = open({ 1 });
    page->firstFrameShown();
    ASSERT_TRUE(spinUntil([&] { return page->bottomAction() == Action::done; }));
    EXPECT_EQ(*inhibited, 0);
    QFile picked(testRoot() + QStringLiteral("/picked.txt"));
    ASSERT_TRUE(picked.open(QIODevice::WriteOnly));
    picked.write("abc");
    picked.close();
    // The picker stays open from here on: its answer is held back until the page is gone.
    page->addFiles();
    ASSERT_EQ(picker->opened, 1);

    navigator.dismissAll();
    // The local `page` hides the fixture's member of the same name. `this->page` is the one that
    // turns null when the page is destroyed; the local pointer must not be used after this.
    ASSERT_TRUE(spinUntil([&] { return result.has_value() && !this->page; }));
    EXPECT_TRUE(result->isEmpty()); // closed by the application, not by the page
    EXPECT_EQ(files[0]->released, 1); // every item's file is let go with the page

    picker->answerWith({ picked.fileName() });
    // Nothing is expected to happen, so there is no condition to wait for; the fixed wait leaves
    // room for a late prepare call to show itself.
    QTest::qWait(50);
    EXPECT_EQ(source->prepares.size(), 1);
}

TEST_F(UploadPageTest, AddedFilesAfterEverythingFinishedStartANewSessionAndSummary)
{
    UploadPageState* page = open({ 1 });
    page->firstFrameShown();
    ASSERT_TRUE(spinUntil([&] { return page->bottomAction() == Action::done; }));
    QFile picked(testRoot() + QStringLiteral("/more.txt"));
    ASSERT_TRUE(picked.open(QIODevice::WriteOnly));
    picked.write("12345");
    picked.close();

    // Moves the clock a minute on, so the new batch's start can't be mistaken for the first one's.
    nowMs += 60'000;
    page->addFiles();
    picker->answerWith({ picked.fileName() });
    // The count is checked as well as anyActive(), because the page is idle both before the added
    // file starts and after it ends.
    ASSERT_TRUE(spinUntil([&] { return source->prepares.size() == 2 && !page->anyActive(); }));
    // No session id: the first session has finished, so a file added now can't join it, unlike one
    // dropped while a transfer runs.
    EXPECT_FALSE(source->prepares[1].sessionId);
    EXPECT_EQ(page->items()->rowCount(), 2);
    // The uploaded entry as the host named it.
    EXPECT_EQ(role(*page, 1, UploadItemListModel::NameRole).toString(), source->prepares[1].fileIds[0]);
    // The list shows both rows, but the batch behind the summary covers just the new file, so
    // progress starts from zero again.
    EXPECT_EQ(page->queue().batch().size(), 1);
    EXPECT_EQ(page->queue().batchStartMs(), nowMs);

    // A cancelled dialog adds nothing.
    page->addFiles();
    picker->answerWith({});
    QTest::qWait(20);
    EXPECT_EQ(source->prepares.size(), 2);
}

// A local source whose trash fails: the fixed retry token is its own.
class TrashlessLocalSource : public FakeUploadSource {
public:
    // Decides how the page treats a failed trash: a local source is asked about permanent
    // deletion, another one just shows its error.
    bool isLocal() const override { return local; }
    // Fails until the call brings a retry token, and accepts whatever token that is. The token
    // itself is checked afterwards through the recorded list.
    QCoro::Task<DeleteEntryResponseDto> deleteItem(
        FileRootDto, FileEntryDto entry, std::optional<QString> permanentRetryToken) override
    {
        // Recorded before the throw, so a refused attempt counts too. The marker stands for a call
        // without a token and keeps the two kinds apart in one list.
        deletes.append(permanentRetryToken.value_or(QStringLiteral("<trash>")));
        if (!permanentRetryToken)
            throw FileHostError(QStringLiteral("trash-unavailable"));
        co_return DeleteEntryResponseDto { entry.relativePath, QStringLiteral("permanent") };
    }
    bool local = true;
};

TEST_F(UploadPageTest, DeletingWhereTheTrashFailsAsksAgainWithTheRightToken)
{
    struct Case {
        const char* name;
        bool local;
        QStringList deletes;
        QString shownError;
    };
    // The first case expects two calls in order, one without a token and one with it. The second
    // case expects the one call without a token, and the error's code as the message.
    const Case cases[] = {
        { "this computer", true, { "<trash>", "kjyus-akpgeyxzj" }, {} },
        // A remote source never gets the local token; its failure is shown.
        { "a host failing like a local source", false, { "<trash>" }, "trash-unavailable" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadPageFixture fixture;
        auto trashless = std::make_shared<TrashlessLocalSource>();
        trashless->local = c.local;
        // Swapped in before open(), so the page is built on this source. The separate pointer
        // keeps the derived type within reach for its `local` flag.
        fixture.source = trashless;
        UploadPageState* page = fixture.open({ 3 });
        page->firstFrameShown();
        ASSERT_TRUE(spinUntil([&] { return page->bottomAction() == Action::done; }));
        page->deleteItem(0);
        auto* first = fixture.nextDialogState<ConfirmDialogState>();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->title(), QStringLiteral("Move to Trash?"));
        first->answer(true);
        // Locally the second question must follow without a new deleteItem() call from the test;
        // the row goes only after both were answered with Yes.
        if (c.local) {
            auto* second = fixture.nextDialogState<ConfirmDialogState>();
            ASSERT_TRUE(second);
            EXPECT_EQ(second->title(), QStringLiteral("Delete permanently?"));
            second->answer(true);
            ASSERT_TRUE(spinUntil([&] { return page->items()->rowCount() == 0; }));
        } else {
            ASSERT_TRUE(spinUntil([&] { return fixture.snackBar.visible(); }));
            EXPECT_TRUE(fixture.snackBar.isError());
            EXPECT_EQ(fixture.snackBar.message(), c.shownError);
            // The entry still exists at the source after the failed delete, so its row has to
            // stay.
            EXPECT_EQ(page->items()->rowCount(), 1);
        }
        EXPECT_EQ(trashless->deletes, c.deletes);
    }
}

TEST_F(UploadPageTest, RowsShowProgressSizesAndTheTarget)
{
    holdUploads();
    // An empty folder path means the root itself, which leaves one segment to show. The sizes
    // cover the two edges: 0 bytes, and 2048 bytes, which is exactly 2.00 KB at 1024 bytes per KB.
    UploadPageState* page = open({ 0, 2048 }, QString());
    EXPECT_EQ(page->targetSegments(), QStringList { "Documents" });
    EXPECT_EQ(page->sourceName(), QStringLiteral("Host"));
    page->firstFrameShown();
    ASSERT_TRUE(spinUntil([&] { return source->uploads.size() == 2; }));
    // An empty file shows 0 % while it is active.
    EXPECT_EQ(role(*page, 0, UploadItemListModel::PercentRole).toString(), QStringLiteral("0%"));
    EXPECT_TRUE(role(*page, 0, UploadItemListModel::ActiveRole).toBool());
    const QString second = files[1]->id();
    // While sending, the row already shows the name from the prepare answer, not the name of the
    // local file.
    EXPECT_EQ(role(*page, 1, UploadItemListModel::NameRole).toString(), second + ".bin");
    EXPECT_EQ(role(*page, 1, UploadItemListModel::SubtitleRole).toString(),
        QStringLiteral("2.00 KB \u2022 Uploading"));
    EXPECT_EQ(
        role(*page, 1, UploadItemListModel::SentOfTotalRole).toString(), QStringLiteral("0 B of 2.00 KB"));
    // With an empty folder the path is the bare name; a leading slash would make it a different
    // path.
    EXPECT_EQ(uploadDisplayEntry(*page->queue().items()[1], QStringLiteral("root"), QString()).relativePath,
        second + ".bin");

    uploadGate->cancel();
    ASSERT_TRUE(spinUntil([&] { return !page->anyActive(); }));
    // 0 of 0 bytes gives no ratio, so the full percentage has to come from the status.
    EXPECT_EQ(role(*page, 0, UploadItemListModel::PercentRole).toString(), QStringLiteral("100%"));
    EXPECT_EQ(role(*page, 0, UploadItemListModel::ExtensionRole).toString(), QStringLiteral("BIN"));
    EXPECT_EQ(role(*page, 1, UploadItemListModel::StatusLabelRole).toString(), QStringLiteral("Uploaded"));
}

TEST_F(UploadPageTest, FailedRowsCarryTheirErrorAndRetryOnTheirOwn)
{
    // Throwing from prepare refuses the whole call, so both files fail with the same message
    // before an upload starts.
    source->onPrepare = [](const FakeUploadSource::Prepare&) -> PrepareUploadResponseDto {
        throw RemoteApiException(
            QStringLiteral("write-not-allowed"), QStringLiteral("Writing is not allowed"));
    };
    UploadPageState* page = open({ 7, 8 });
    page->firstFrameShown();
    ASSERT_TRUE(spinUntil([&] { return page->retryFailedShown(); }));
    EXPECT_EQ(role(*page, 0, UploadItemListModel::SubtitleRole).toString(),
        QStringLiteral("7 B \u2022 Failed \u2022 Writing is not allowed"));
    EXPECT_EQ(
        role(*page, 0, UploadItemListModel::ErrorRole).toString(), QStringLiteral("Writing is not allowed"));

    // With no handler set the fake goes back to its own answer, which accepts the files.
    source->onPrepare = nullptr;
    page->retryItem(1);
    // Without the count this could pass before the retry has started, as nothing is active then
    // either.
    ASSERT_TRUE(spinUntil([&] { return source->prepares.size() == 2 && !page->anyActive(); }));
    // A single retry sends just its own row's id; the other failed file stays failed until
    // retryFailed() picks it up.
    EXPECT_EQ(source->prepares[1].fileIds, QStringList { files[1]->id() });
    EXPECT_EQ(statuses(*page), (QList { UploadItemStatus::failed, UploadItemStatus::uploaded }));
    page->retryFailed();
    ASSERT_TRUE(spinUntil([&] { return page->bottomAction() == Action::done; }));
}

TEST_F(UploadPageTest, ThePageKeepsTheComputerAwakeBesideTheHoldsOfOthers)
{
    // Another holder, as the browser's downloads are, keeps its hold through the page's.
    const int downloads = 0;
    // The holder is known by its address, and the int's value plays no part. The variable
    // therefore has to outlive its holds, and the same address must be used to let go.
    keepAwake->setHeld(&downloads, true);
    holdUploads();
    UploadPageState* page = open({ 1, 2 });
    page->firstFrameShown();
    ASSERT_TRUE(spinUntil([&] { return source->uploads.size() == 2; }));
    keepAwake->setHeld(&downloads, false);
    // The other holder has let go, so what remains is the page's own hold.
    EXPECT_EQ(*inhibited, 1) << "the uploads still send";

    // The page going away mid-send lets go of its own hold only.
    keepAwake->setHeld(&downloads, true);
    navigator.dismissAll();
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    // Opened after the page has gone, so that held runs come to their end with no page behind
    // them.
    uploadGate->cancel();
    QTest::qWait(20);
    // This one belongs to the other holder, which took it again before the page was removed.
    EXPECT_EQ(*inhibited, 1);
    keepAwake->setHeld(&downloads, false);
    EXPECT_EQ(*inhibited, 0);
    // Runs that end after the page went away take no new hold.
    QTest::qWait(50);
    EXPECT_FALSE(keepAwake->isHeld());
}

TEST_F(UploadPageTest, APageRemovedMidSendLeavesNothingActiveAndSendsNothingMore)
{
    holdUploads();
    UploadPageState* page = open({ 1, 2, 3, 4, 5 });
    page->firstFrameShown();
    // Four of the five files are in flight and the last one waits its turn, so the removal meets
    // both active and waiting items.
    ASSERT_TRUE(spinUntil([&] { return source->uploads.size() == 4; }));
    // A copy of the shared pointers, which keeps the items alive to be read after the page is
    // destroyed.
    const QList<UploadItemPtr> items = page->queue().items();
    EXPECT_EQ(*inhibited, 1);

    // Removed without its own close flow, as when the whole window goes: nobody is asked.
    navigator.dismissAll();
    ASSERT_TRUE(spinUntil([&] { return result.has_value() && !this->page; }));
    EXPECT_TRUE(dialogs.isEmpty());
    for (const UploadItemPtr& item : items)
        EXPECT_EQ(item->status, UploadItemStatus::canceled) << item->source->name().toStdString();
    EXPECT_EQ(source->canceledSessions, QStringList { "session-1" });
    EXPECT_EQ(*inhibited, 0);
    // Once the cut transfers have ended, each file is let go once.
    EXPECT_TRUE(spinUntil([&] { return files.last()->released > 0; }));
    for (const auto& file : files)
        EXPECT_EQ(file->released, 1) << file->name().toStdString();

    // Opening the gate now must not let a canceled run carry on to the waiting file.
    uploadGate->cancel();
    QTest::qWait(20);
    EXPECT_EQ(source->uploads.size(), 4) << "the fifth file was never sent";
    EXPECT_EQ(*inhibited, 0);
}

TEST_F(UploadPageTest, TheViewToggleStoresTheSharedSetting)
{
    UploadPageState* page = open({ 1 });
    EXPECT_FALSE(page->gridView());
    page->toggleView();
    // The new value comes back through the settings, not at once from toggleView(), so the test
    // has to wait before it reads the page.
    ASSERT_TRUE(spinUntil([&] { return page->gridView(); }));
    EXPECT_TRUE(settings->state().gridView);
    page->toggleView();
    ASSERT_TRUE(spinUntil([&] { return !page->gridView(); }));
    EXPECT_FALSE(settings->state().gridView);
}

TEST(TransferProgressTexts, ReadTheSummaryAsTheCardShowsIt)
{
    // The clock is passed in as a plain number, so the estimates can be checked to the second
    // without waiting.
    struct Case {
        const char* name;
        TransferSummary summary;
        qint64 nowMs;
        TransferProgressTexts expected;
    };
    // The done count fills two fields of the summary, and the direction is fixed to upload. An
    // empty start time means the batch has none, so no estimate can be made.
    const auto summary = [](qint64 total, qint64 done, int files, int finished, int active,
                             std::optional<qint64> started, QString current = {}) {
        return TransferSummary { total, done, done, files, finished, active, started, std::move(current),
            TransferDirection::upload };
    };
    // An estimate needs 3 s of history: 1,000,000 bytes in 3 s is about 333,333 per second, and
    // the 9,000,000 left take 27 s. For "minutes", 9,900,000 bytes at 33,333 per second take 297
    // s, shown as 5m. The running number is finished plus active, held to the file count: 2 + 1 of
    // 2 reads as 2. With no bytes at all the fraction is finished over files, 1 / 4 = 0.25.
    const Case cases[] = {
        { "one file shows its name", summary(100, 50, 1, 0, 1, 0, "a.txt"), 1000,
            { 0.5, "a.txt", "50%", "50 B of 100 B", "" } },
        { "2.9 s in: no estimate yet", summary(10'000'000, 1'000'000, 3, 0, 1, 0), 2900,
            { 0.1, "Uploading 1 of 3 files", "10%", "976.6 KB of 9.54 MB", "" } },
        { "3 s in: 9 MB at 333 kB/s", summary(10'000'000, 1'000'000, 3, 0, 1, 0), 3000,
            { 0.1, "Uploading 1 of 3 files", "10%", "976.6 KB of 9.54 MB", "~27s remaining" } },
        { "minutes", summary(10'000'000, 100'000, 2, 0, 1, 0), 3000,
            { 0.01, "Uploading 1 of 2 files", "1%", "97.7 KB of 9.54 MB", "~5m remaining" } },
        { "empty files follow the finished count", summary(0, 0, 4, 1, 1, 0), 1000,
            { 0.25, "Uploading 2 of 4 files", "25%", "0 B of 0 B", "" } },
        { "more finished and active than files", summary(10, 5, 2, 2, 1, std::nullopt), 1000,
            { 0.5, "Uploading 2 of 2 files", "50%", "5 B of 10 B", "" } },
        { "no files", summary(0, 0, 0, 0, 0, 0), 5000, { 0, "", "", "", "" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(transferProgressTexts(c.summary, c.nowMs), c.expected) << c.name;
}

} // namespace
} // namespace wendaro
