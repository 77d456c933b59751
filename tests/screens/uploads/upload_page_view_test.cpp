#include "screens/common/confirm_dialog.h"
#include "screens/support/view_harness.h"
#include "screens/uploads/upload_page_fixture.h"

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

QString textOf(QQuickItem* item)
{
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

struct UploadPageView : ::testing::Test {
    ViewHarness harness { {} };
    UploadPageFixture fixture { &harness.navigator(), &harness.snackBar() };
};

TEST_F(UploadPageView, StartsOnceDrawnAndItsButtonsFollowTheUpload)
{
    fixture.holdUploads();
    fixture.open({ 1500, 20 });
    ASSERT_TRUE(harness.waitFor(QStringLiteral("uploadPage")));
    // Nothing pressed: the first frame starts the files.
    ASSERT_TRUE(spinUntil([&] { return fixture.source->uploads.size() == 2; }));
    EXPECT_EQ(textOf(harness.waitFor(QStringLiteral("bottomActionButton"))), QStringLiteral("Cancel"));
    EXPECT_TRUE(harness.waitFor(QStringLiteral("progressCard")));
    EXPECT_EQ(textOf(harness.find(QStringLiteral("progressCardFileLine"))),
        QStringLiteral("Uploading 2 of 2 files"));
    // The name the host chose for it.
    EXPECT_EQ(textOf(harness.find(QStringLiteral("uploadRowName_0"))), fixture.files[0]->id() + ".bin");
    EXPECT_EQ(textOf(harness.find(QStringLiteral("targetSegment_1"))), QStringLiteral("docs"));
    EXPECT_EQ(textOf(harness.find(QStringLiteral("targetSegment_2"))), QStringLiteral("2024"));

    fixture.uploadGate->cancel();
    ASSERT_TRUE(
        spinUntil([&] { return textOf(harness.find(QStringLiteral("bottomActionButton"))) == "Done"; }));
    EXPECT_TRUE(harness.waitFor(QStringLiteral("itemMenuButton_0")));
    EXPECT_FALSE(harness.find(QStringLiteral("retryFailedButton")));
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
    EXPECT_FALSE(harness.find(QStringLiteral("uploadRow_0")));

    harness.click(QStringLiteral("backButton"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("okButton")));
    harness.click(QStringLiteral("cancelButton"));
    QTest::qWait(50);
    EXPECT_TRUE(fixture.routeShown());
    harness.click(QStringLiteral("backButton"));
    harness.click(QStringLiteral("okButton"));
    ASSERT_TRUE(spinUntil([&] { return fixture.result.has_value(); }));
    EXPECT_TRUE(fixture.result->isEmpty());
}

TEST_F(UploadPageView, AFailedFileOffersRetryOnItsRowAndForAll)
{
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
    fixture.source->onPrepare = nullptr;
    harness.click(QStringLiteral("retryButton_1"));
    ASSERT_TRUE(
        spinUntil([&] { return textOf(harness.find(QStringLiteral("bottomActionButton"))) == "Done"; }));
    EXPECT_FALSE(harness.find(QStringLiteral("retryFailedButton")));
}

} // namespace
} // namespace wendaro
