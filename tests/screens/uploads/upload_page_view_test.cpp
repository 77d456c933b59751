/*
 * Runs the upload page inside a real view and checks what a user sees and clicks, finding items by
 * their object names. Drawing the page starts the upload, so the fake source, its gates and the
 * settings must be set up before open(). Clicks go through the harness, and the effects are read
 * from the items, the fake source or the page's result. The last test leaves the upload page out
 * and checks the file dialog behind the picker.
 */
#include "screens/common/confirm_dialog.h"
#include "screens/support/view_harness.h"
#include "screens/uploads/file_dialog_picker.h"
#include "screens/uploads/upload_page_fixture.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QQuickItem>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// An absent item gives a marker text, so a comparison fails with a readable message and a polling
// loop can run before the item exists.
QString textOf(QQuickItem* item)
{
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

// The order of the members matters: the fixture gets pointers to the harness's navigator and snack
// bar, so the harness must be built first and destroyed last.
struct UploadPageView : ::testing::Test {
    ViewHarness harness { {} };
    UploadPageFixture fixture { &harness.navigator(), &harness.snackBar() };
};

TEST_F(UploadPageView, StartsOnceDrawnAndItsButtonsFollowTheUpload)
{
    // Held before opening, as the page starts by itself once drawn and could otherwise finish
    // before the checks.
    fixture.holdUploads();
    fixture.open({ 1500, 20 });
    ASSERT_TRUE(harness.waitFor(QStringLiteral("uploadPage")));
    // Nothing pressed: the first frame starts the files.
    ASSERT_TRUE(spinUntil([&] { return fixture.source->uploads.size() == 2; }));
    EXPECT_EQ(textOf(harness.waitFor(QStringLiteral("bottomActionButton"))), QStringLiteral("Cancel"));
    EXPECT_TRUE(harness.waitFor(QStringLiteral("progressCard")));
    // None finished plus two active gives the 2 in front; the line counts files under way, not
    // files done.
    EXPECT_EQ(textOf(harness.find(QStringLiteral("progressCardFileLine"))),
        QStringLiteral("Uploading 2 of 2 files"));
    // The name the host chose for it.
    EXPECT_EQ(textOf(harness.find(QStringLiteral("uploadRowName_0"))), fixture.files[0]->id() + ".bin");
    // No folder was passed to open(), so these segments come from the fixture's default target,
    // docs/2024.
    EXPECT_EQ(textOf(harness.find(QStringLiteral("targetSegment_1"))), QStringLiteral("docs"));
    EXPECT_EQ(textOf(harness.find(QStringLiteral("targetSegment_2"))), QStringLiteral("2024"));

    fixture.uploadGate->cancel();
    // Polls the text, because the same button stays in place and only its label changes when the
    // last upload ends.
    ASSERT_TRUE(
        spinUntil([&] { return textOf(harness.find(QStringLiteral("bottomActionButton"))) == "Done"; }));
    EXPECT_TRUE(harness.waitFor(QStringLiteral("itemMenuButton_0")));
    EXPECT_FALSE(harness.find(QStringLiteral("retryFailedButton")));
    // With nothing active the button closes the page at once, so no question has to be answered
    // here.
    harness.click(QStringLiteral("bottomActionButton"));
    ASSERT_TRUE(spinUntil([&] { return fixture.result.has_value(); }));
    EXPECT_EQ(fixture.result->size(), 2);
}

TEST_F(UploadPageView, TheBackButtonAsksBeforeCancellingAndTheViewToggleShowsTheGrid)
{
    fixture.holdUploads();
    fixture.open({ 5 });
    ASSERT_TRUE(spinUntil([&] { return fixture.source->uploads.size() == 1; }));
    harness.click(QStringLiteral("viewToggleButton"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("uploadTile_0")));
    EXPECT_TRUE(fixture.settings->state().gridView);
    // The list's row must be gone and not just covered by the grid's tile.
    EXPECT_FALSE(harness.find(QStringLiteral("uploadRow_0")));

    harness.click(QStringLiteral("backButton"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("okButton")));
    // In this question the cancel button is the No answer: it leaves the upload running and the
    // page open. The fixed wait after it gives a wrong close time to appear.
    harness.click(QStringLiteral("cancelButton"));
    QTest::qWait(50);
    EXPECT_TRUE(fixture.routeShown());
    harness.click(QStringLiteral("backButton"));
    harness.click(QStringLiteral("okButton"));
    ASSERT_TRUE(spinUntil([&] { return fixture.result.has_value(); }));
    // The page does return a result, but an empty one, as the one file was still held when the
    // upload was canceled.
    EXPECT_TRUE(fixture.result->isEmpty());
}

TEST_F(UploadPageView, AFailedFileOffersRetryOnItsRowAndForAll)
{
    // Answers for the first id alone, so the second file fails with the page's own message and the
    // two rows end differently.
    fixture.source->onPrepare = [](const FakeUploadSource::Prepare& call) {
        PrepareUploadResponseDto answer;
        answer.sessionId = QStringLiteral("s");
        answer.files.insert(
            call.fileIds[0], PreparedUploadFileDto { QStringLiteral("t"), QStringLiteral("a.bin") });
        return answer;
    };
    fixture.open({ 1, 2 });
    ASSERT_TRUE(harness.waitFor(QStringLiteral("retryFailedButton")));
    EXPECT_EQ(textOf(harness.find(QStringLiteral("bottomActionButton"))), QStringLiteral("Close"));
    EXPECT_EQ(textOf(harness.find(QStringLiteral("uploadRowSubtitle_1"))),
        QStringLiteral("2 B \u2022 Failed \u2022 The receiver did not prepare this file."));
    // Back to the fake's normal answer before the click, or the retry would be judged by the
    // handler above.
    fixture.source->onPrepare = nullptr;
    harness.click(QStringLiteral("retryButton_1"));
    // One retried row is enough to reach "Done": the other file was uploaded in the first run, so
    // no failed file remains.
    ASSERT_TRUE(
        spinUntil([&] { return textOf(harness.find(QStringLiteral("bottomActionButton"))) == "Done"; }));
    EXPECT_FALSE(harness.find(QStringLiteral("retryFailedButton")));
}

TEST_F(UploadPageView, AFinishedFileInTheGridIsTheBrowsersTileWithItsOutcomeInPlaceOfTheSize)
{
    fixture.source->onPrepare = [](const FakeUploadSource::Prepare& call) {
        PrepareUploadResponseDto answer;
        answer.sessionId = QStringLiteral("s");
        answer.files.insert(
            call.fileIds[0], PreparedUploadFileDto { QStringLiteral("t"), QStringLiteral("photo.jpg") });
        return answer;
    };
    // Replaces the upload itself, so the finished entry has a known name, extension and size. It
    // runs for the first file alone, since the second is never prepared.
    fixture.source->behaviour
        = [](const QString&, UploadProgressCallback, CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        co_return FileEntryDto(QStringLiteral("root"), QStringLiteral("docs/photo.jpg"),
            QStringLiteral("photo.jpg"), FileEntryKind::file, QStringLiteral("jpg"), 3);
    };
    // Run to its end before the page opens, so the page comes up as a grid from the start.
    runVoidTask(fixture.settings->setGridView(true));
    // The second name has no extension on purpose: its badge then falls back to "FILE", while
    // "photo.jpg" gives "JPG".
    fixture.open({ 3, 2 }, QStringLiteral("docs"), { "photo.jpg", "notes" });
    ASSERT_TRUE(harness.waitFor(QStringLiteral("retryFailedButton")));
    struct Case {
        int row;
        const char* status;
        const char* badge;
        const char* name;
        const char* corner; // the row's action, across from the outcome's mark
    };
    const Case cases[] = { { 0, "Uploaded", "JPG", "photo.jpg", "itemMenuButton_0" },
        { 1, "Failed", "FILE", "notes", "retryButton_1" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        QQuickItem* tile = harness.waitFor(QStringLiteral("uploadFinishedTile_%1").arg(c.row));
        ASSERT_TRUE(tile);
        EXPECT_TRUE(tile->isVisible());
        // Searched within this tile, because both tiles hold parts with these same object names
        // and a search from the top could return the other tile's.
        auto* top = tile->findChild<QQuickItem*>(QStringLiteral("tileSize"));
        auto* badge = tile->findChild<QQuickItem*>(QStringLiteral("tileBadge"));
        auto* name = tile->findChild<QQuickItem*>(QStringLiteral("tileName"));
        ASSERT_TRUE(top && badge && name);
        EXPECT_EQ(textOf(top), QString::fromLatin1(c.status));
        EXPECT_EQ(textOf(badge), QString::fromLatin1(c.badge));
        EXPECT_EQ(textOf(name), QString::fromLatin1(c.name));
        // The parts may have different parents, so their own y values can't be compared; scene
        // coordinates share one origin.
        const auto sceneY = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); };
        EXPECT_LT(sceneY(top), sceneY(badge));
        EXPECT_LT(sceneY(badge), sceneY(name));
        QQuickItem* mark = harness.find(QStringLiteral("uploadTileMark_%1").arg(c.row));
        QQuickItem* action = harness.find(QString::fromLatin1(c.corner));
        ASSERT_TRUE(mark && action);
        EXPECT_TRUE(mark->isVisible());
        EXPECT_EQ(mark->width(), 20);
        const QPointF markAt = mark->mapToScene(QPointF(0, 0));
        const QPointF actionAt = action->mapToScene(QPointF(0, 0));
        // The mark sits to the left of the action and both lie above the badge, so neither covers
        // the file's picture area or the other.
        EXPECT_LT(markAt.x(), actionAt.x());
        EXPECT_LT(markAt.y(), sceneY(badge));
        EXPECT_LT(actionAt.y(), sceneY(badge));
    }
}

TEST(UploadFileDialogView, TheToolkitsDialogAnswersTheChosenFilesOrNothing)
{
    ViewHarness harness({});
    QFile file(testRoot() + QStringLiteral("/chosen.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FileDialogPicker picker(harness.navigator());
    // One picker serves both rounds, which also shows that a closed dialog leaves it ready to open
    // another.
    for (const bool accept : { true, false }) {
        SCOPED_TRACE(accept ? "accepted" : "rejected");
        auto outcome = std::make_shared<TaskOutcome<QList<PickedFilePtr>>>();
        collectTask(picker.pickLocalFiles(), outcome);
        QObject* dialog = nullptr;
        // Waits for the dialog to be visible and not just created, since the host item can exist
        // before its dialog is shown.
        ASSERT_TRUE(spinUntil([&] {
            QQuickItem* host = harness.find(QStringLiteral("uploadFileDialogHost"));
            dialog = host ? host->findChild<QObject*>(QStringLiteral("uploadFileDialog")) : nullptr;
            return dialog && dialog->property("visible").toBool();
        }));
        EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Add files to upload"));
        EXPECT_EQ(dialog->property("fileMode").toInt(), 1); // several files
        if (accept) {
            // What the dialog's accepted handler hands over: choosing inside the toolkit's own
            // dialog is its business.
            auto* state = qobject_cast<UploadFileDialogState*>(harness.navigator().top()->state());
            ASSERT_TRUE(state);
            // Two URLs go in, but only the local one can be turned into a path to read, so the web
            // address is dropped and one file comes out.
            state->choose(
                { QUrl::fromLocalFile(file.fileName()), QUrl(QStringLiteral("https://example.org/x")) });
        } else {
            QMetaObject::invokeMethod(dialog, "reject");
        }
        ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
        // A rejected dialog still completes with a value, an empty list, so the caller needs no
        // separate path for a user who backs out.
        ASSERT_TRUE(outcome->value);
        if (!accept) {
            EXPECT_TRUE(outcome->value->isEmpty());
            continue;
        }
        ASSERT_EQ(outcome->value->size(), 1);
        EXPECT_EQ(outcome->value->first()->path(), file.fileName());
    }
}

} // namespace
} // namespace wendaro
