#include "screens/support/view_harness.h"
#include "screens/uploads/upload_page_fixture.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// One file done, three on their way at different points and held there.
void holdMidTransfer(UploadPageFixture& fixture)
{
    fixture.uploadGate = std::make_shared<Gate>();
    fixture.source->onPrepare = [&fixture](const FakeUploadSource::Prepare& call) {
        PrepareUploadResponseDto answer;
        answer.sessionId = QStringLiteral("s");
        for (const auto& file : fixture.files)
            if (call.fileIds.contains(file->id()))
                answer.files.insert(file->id(), PreparedUploadFileDto { QStringLiteral("t"), file->name() });
        return answer;
    };
    fixture.source->behaviour = [&fixture](const QString& fileId, UploadProgressCallback progress,
                                    CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        int index = 0;
        while (fixture.files[index]->id() != fileId)
            ++index;
        const qint64 size = fixture.files[index]->size();
        if (index > 0) {
            fixture.nowMs += 4000;
            progress(size * (index * 25) / 100, size);
            const std::shared_ptr<Gate> gate = fixture.uploadGate;
            co_await qCoro(gate.get(), &CancelToken::canceled);
        }
        co_return FileEntryDto(QStringLiteral("root"), fileId, fixture.files[index]->name(),
            FileEntryKind::file, QStringLiteral("jpg"), size);
    };
}

// On a real X server only (tests/shell/upload_screenshots_test.sh).
TEST(UploadScreenshots, TheUploadPageMidTransferDrawsInBothThemesAsListAndGrid)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const QSize size(900, 700);
    for (const bool dark : { false, true }) {
        for (const bool grid : { false, true }) {
            const QString name
                = QStringLiteral("upload_page_%1_%2.png")
                      .arg(QLatin1String(grid ? "grid" : "list"), QLatin1String(dark ? "dark" : "light"));
            SCOPED_TRACE(name.toStdString());
            ViewHarness harness({ dark, QStringLiteral("en"), size });
            UploadPageFixture fixture(&harness.navigator(), &harness.snackBar());
            holdMidTransfer(fixture);
            if (grid)
                runVoidTask(fixture.settings->setGridView(true));
            fixture.open({ 2'400'000, 48'000'000, 7'300'000, 950'000 }, QStringLiteral("Photos/2024/Summer"),
                { "beach.jpg", "sunset-panorama.jpg", "harbour.jpg", "notes for the trip.txt" });
            ASSERT_TRUE(spinUntil([&] { return fixture.source->uploads.size() == 4; }));
            ASSERT_TRUE(harness.waitFor(QStringLiteral("progressCard")));
            ASSERT_TRUE(
                harness.waitFor(grid ? QStringLiteral("uploadTile_3") : QStringLiteral("uploadRow_3")));
            QTest::qWait(700); // the card has grown in
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), size * harness.window().devicePixelRatio());
            EXPECT_GT(distinctColours(image), 20);
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            const QStringList unreadable = harness.unreadableTexts(
                image, grid ? QStringLiteral("uploadTile_3") : QStringLiteral("uploadRow_3"));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace
} // namespace wendaro
