/*
 * Opens the upload page in a real window with a fake upload source, grabs the window as a picture,
 * saves it and checks that the text in it can be read. Each test skips itself unless
 * WENDARO_SCREENSHOT_DIR is set and Qt runs on xcb. A test builds a ViewHarness, then an
 * UploadPageFixture on the harness's navigator and snack bar, then sets the source's hooks, and
 * calls open() last, because the uploads start from there. The pictures are taken after waiting
 * for named items, and where files must stay unfinished a shared gate holds them until the test
 * cancels it.
 */
#include "screens/app/home_shell_fixture.h"
#include "screens/support/screenshot_looks.h"
#include "screens/support/view_harness.h"
#include "screens/uploads/upload_page_fixture.h"
#include "support/await_task.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QSet>
#include <QTest>
#include <utility>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The progress card has grown to its whole height in its slot (it grows in over half a second,
// longer on a busy machine).
bool grownIn(const QQuickItem& card)
{
    // The card keeps its full height while the parent item, its slot, grows around it, so the two
    // heights meet at the end of the animation. Half a pixel of slack absorbs fractional heights.
    // The card must have a parent item when this is called.
    return card.parentItem()->height() >= card.height() - 0.5;
}

// One file done, three on their way at different points and held there.
void holdMidTransfer(UploadPageFixture& fixture)
{
    // Call this before fixture.open(), since the hooks have to be in place when the uploads start.
    // The hooks keep a reference to the fixture, which must outlive the uploads.
    fixture.uploadGate = std::make_shared<Gate>();
    fixture.source->onPrepare = [&fixture](const FakeUploadSource::Prepare& call) {
        PrepareUploadResponseDto answer;
        answer.sessionId = QStringLiteral("s");
        // The list is read when the source calls, not when the hook is set, so files that open()
        // adds later are found. A file that the call did not ask for gets no entry.
        for (const auto& file : fixture.files)
            if (call.fileIds.contains(file->id()))
                answer.files.insert(file->id(), PreparedUploadFileDto { QStringLiteral("t"), file->name() });
        return answer;
    };
    fixture.source->behaviour = [&fixture](const QString& fileId, UploadProgressCallback progress,
                                    CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        // The search has no end check: the id must belong to one of fixture.files, or it runs past
        // the list.
        int index = 0;
        while (fixture.files[index]->id() != fileId)
            ++index;
        const qint64 size = fixture.files[index]->size();
        if (index > 0) {
            // Each held file moves the fixture's clock on by 4000 before it reports progress, so
            // three held files add 12000 in all.
            fixture.nowMs += 4000;
            // The position in the list sets the share: file 1 stops at 25 %, file 2 at 50 %, file
            // 3 at 75 %. For 48'000'000 bytes at position 1 that is 12'000'000 sent. The product
            // is taken before the division, in 64 bits, so no fraction is lost early.
            progress(size * (index * 25) / 100, size);
            // A copy of the pointer lives in the coroutine while it is suspended, so the gate
            // stays alive even if fixture.uploadGate is replaced.
            const std::shared_ptr<Gate> gate = fixture.uploadGate;
            // This waits for the gate's signal, so the gate has to be canceled after the file has
            // got here; the tests that release it first wait until source->uploads counts each
            // file. After the wait the code reads fixture through the lambda's capture, so the
            // lambda itself must still exist then.
            co_await qCoro(gate.get(), &CancelToken::canceled);
        }
        // The first file gets here at once, without reporting progress or waiting; that makes it
        // the finished one in the picture.
        co_return FileEntryDto(QStringLiteral("root"), fileId, fixture.files[index]->name(),
            FileEntryKind::file, QStringLiteral("jpg"), size);
    };
}

// Two files arrive under their own names; the host prepares no place for the third, which fails.
void finishTwoFailOne(UploadPageFixture& fixture)
{
    fixture.source->onPrepare = [&fixture](const FakeUploadSource::Prepare& call) {
        PrepareUploadResponseDto answer;
        answer.sessionId = QStringLiteral("s");
        // The bound i + 1 < size leaves the last file out: with three files, 0 and 1 get an entry
        // and 2 does not. The index is signed, so an empty list simply ends the loop.
        for (qsizetype i = 0; i + 1 < fixture.files.size(); ++i)
            if (call.fileIds.contains(fixture.files[i]->id()))
                answer.files.insert(fixture.files[i]->id(),
                    PreparedUploadFileDto { QStringLiteral("t"), fixture.files[i]->name() });
        return answer;
    };
    fixture.source->behaviour = [&fixture](const QString& fileId, UploadProgressCallback progress,
                                    CancelTokenPtr) -> QCoro::Task<FileEntryDto> {
        int index = 0;
        while (fixture.files[index]->id() != fileId)
            ++index;
        const QString name = fixture.files[index]->name();
        const qint64 size = fixture.files[index]->size();
        progress(size, size);
        // The entry lies under "Photos/", the folder the test opens the page for. The last
        // dot-separated part gives the extension, "jpg" for "sunset-panorama.jpg"; a name without
        // a dot would give the whole name.
        co_return FileEntryDto(QStringLiteral("root"), QStringLiteral("Photos/") + name, name,
            FileEntryKind::file, name.section(QLatin1Char('.'), -1), size);
    };
}

// The finished files as the browser draws its files, in both views, themes and directions.
TEST(UploadScreenshots, FinishedFilesReadWholeInBothViewsThemesAndDirections)
{
    // An unset variable reads as an empty string, so both cases skip the test.
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    // It stands outside the loops, so it is destroyed after the last harness and also when an
    // ASSERT leaves the test early.
    const BackToEnglish english;
    const QSize size(900, 620);
    for (const Look& look : screenshotLooks()) {
        for (const bool grid : { false, true }) {
            const QString name = QStringLiteral("finished_%1_%2.png")
                                     .arg(QLatin1String(grid ? "grid" : "list"), look.suffix());
            SCOPED_TRACE(name.toStdString());
            // The harness comes before the fixture because the fixture holds pointers to its
            // navigator and snack bar; locals are destroyed in reverse order, so the fixture goes
            // first.
            ViewHarness harness({ look.dark, look.localeTag, size });
            UploadPageFixture fixture(&harness.navigator(), &harness.snackBar());
            finishTwoFailOne(fixture);
            // The setting is stored before the page opens, so the page is built in the wanted view
            // from the start.
            if (grid)
                runVoidTask(fixture.settings->setGridView(true));
            fixture.open({ 2'400'000, 950'000, 7'300'000 }, QStringLiteral("Photos"),
                { "sunset-panorama.jpg", "notes for the trip.txt", "README" });
            // The retry button depends on a failed upload, so its appearance shows that the third
            // file has been refused.
            ASSERT_TRUE(harness.waitFor(QStringLiteral("retryFailedButton")));
            const QString view = grid ? QStringLiteral("uploadGrid") : QStringLiteral("uploadList");
            // The items are numbered from 0, so the name ending in 2 belongs to the third and last
            // file.
            ASSERT_TRUE(
                harness.waitFor(grid ? QStringLiteral("uploadTile_2") : QStringLiteral("uploadRow_2")));
            QTest::qWait(300);
            const QImage image = harness.window().grabWindow();
            // An ASSERT leaves the whole test, with the remaining looks undrawn, while a failed
            // EXPECT below lets the other pictures still be made. That is why it is used where
            // later lines could not work.
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            QStringList unreadable = harness.unreadableTexts(image, view);
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// On a real X server only (tests/shell/upload_screenshots_test.sh).
TEST(UploadScreenshots, TheUploadPageMidTransferDrawsInBothThemesAsListAndGrid)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const BackToEnglish english;
    const QSize size(900, 700);
    // English in light and dark, then the looks for long languages, where a label is likeliest to
    // run out of room.
    QList<Look> looks { { false, QStringLiteral("en") }, { true, QStringLiteral("en") } };
    looks.append(longLanguageLooks());
    for (const Look& look : looks) {
        for (const bool grid : { false, true }) {
            const QString name = QStringLiteral("upload_page_%1_%2.png")
                                     .arg(QLatin1String(grid ? "grid" : "list"), look.suffix());
            SCOPED_TRACE(name.toStdString());
            ViewHarness harness({ look.dark, look.localeTag, size });
            UploadPageFixture fixture(&harness.navigator(), &harness.snackBar());
            holdMidTransfer(fixture);
            if (grid)
                runVoidTask(fixture.settings->setGridView(true));
            fixture.open({ 2'400'000, 48'000'000, 7'300'000, 950'000 }, QStringLiteral("Photos/2024/Summer"),
                { "beach.jpg", "sunset-panorama.jpg", "harbour.jpg", "notes for the trip.txt" });
            // All four uploads have been started: the first can finish, and the other three stay
            // at the gate, so the page does not move on while it is drawn.
            ASSERT_TRUE(spinUntil([&] { return fixture.source->uploads.size() == 4; }));
            QQuickItem* card = harness.waitFor(QStringLiteral("progressCard"));
            ASSERT_TRUE(card);
            ASSERT_TRUE(
                harness.waitFor(grid ? QStringLiteral("uploadTile_3") : QStringLiteral("uploadRow_3")));
            // The result is not checked: if the card is still growing when the wait runs out, the
            // picture is taken all the same and the checks below judge it.
            spinUntil([&] { return grownIn(*card); });
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            // The grab is in device pixels while size is in logical ones: at a ratio of 2, 900 x
            // 700 has to give 1800 x 1400.
            EXPECT_EQ(image.size(), size * harness.window().devicePixelRatio());
            // A window that drew nothing has a single colour or very few and fails here, even
            // though its picture has the right size.
            EXPECT_GT(distinctColours(image), 20);
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            const QStringList unreadable = harness.unreadableTexts(
                image, grid ? QStringLiteral("uploadTile_3") : QStringLiteral("uploadRow_3"));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// Relative luminance as WCAG defines it for sRGB: 0 for black, 1 for white, about 0.216 for the
// grey 128. Each channel is made linear first and then weighted; the weights add up to 1. Alpha is
// ignored.
double luminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        // Dark values follow a straight line and the others a power curve. The border falls
        // between 10 (10 / 255 = 0.0392, linear) and 11 (0.0431, curved).
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

// The contrast between the darkest and the brightest pixel of a part of the picture: text
// drawn in its background's colour, or nothing drawn, gives about 1.
double contrastWithin(const QImage& image, const QRect& area)
{
    // Both start at the opposite end, so the first pixel read replaces them. If the area misses
    // the picture, no pixel is read and the result is 0.05 / 1.05, about 0.05, which fails a
    // minimum of 3 instead of passing unnoticed.
    double darkest = 1;
    double brightest = 0;
    // Clipping keeps image.pixel() within the picture, where a coordinate outside it would be
    // invalid.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double l = luminance(image.pixel(x, y));
            darkest = std::min(darkest, l);
            brightest = std::max(brightest, l);
        }
    }
    // The added 0.05 avoids a division by zero on pure black and limits the result to 1.05 / 0.05
    // = 21, white against black.
    return (brightest + 0.05) / (darkest + 0.05);
}

// The button that retries every failed upload, in the narrowest window, in a language whose
// label is among the longest.
TEST(UploadScreenshots, TheRetryFailedButtonReadsWholeInEveryThemeAndDirection)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const BackToEnglish english;
    const QSize size(400, 500);
    // The labels are UTF-8 and are compared through fromUtf8 below; the tags are plain ASCII, so
    // fromLatin1 is enough for them.
    const std::pair<const char*, const char*> languages[] = {
        { "en", "Retry failed" },
        { "ar", "إعادة محاولة الملفات التي فشلت" },
        { "fi", "Yritä epäonnistuneita uudelleen" },
    };
    for (const auto& [tag, label] : languages) {
        for (const bool dark : { false, true }) {
            const QString name = QStringLiteral("retry_failed_%1_%2.png")
                                     .arg(QLatin1String(tag), QLatin1String(dark ? "dark" : "light"));
            SCOPED_TRACE(name.toStdString());
            ViewHarness harness({ dark, QString::fromLatin1(tag), size });
            UploadPageFixture fixture(&harness.navigator(), &harness.snackBar());
            // The host prepares the first file only, so the second fails.
            fixture.source->onPrepare = [](const FakeUploadSource::Prepare& call) {
                PrepareUploadResponseDto answer;
                answer.sessionId = QStringLiteral("s");
                answer.files.insert(
                    call.fileIds[0], PreparedUploadFileDto { QStringLiteral("t"), QStringLiteral("a.jpg") });
                return answer;
            };
            fixture.open({ 2'400'000, 950'000 });
            ASSERT_TRUE(harness.waitFor(QStringLiteral("retryFailedButton")));
            QQuickItem* text = harness.waitFor(QStringLiteral("retryFailedLabel"));
            ASSERT_TRUE(text);
            // Comparing the text shows that the language has really been switched; a label left in
            // English could fit the window and prove nothing.
            EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(label));
            QTest::qWait(300);
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));

            // Whole: the label's full width lies inside the window, none of it cut off.
            const QRectF scene = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
            // A label squeezed or elided by its layout is narrower than its implicit width, the
            // width its text asks for.
            EXPECT_GE(text->width(), text->implicitWidth());
            EXPECT_GE(scene.left(), 0);
            EXPECT_LE(scene.right(), size.width());
            const qreal ratio = harness.window().devicePixelRatio();
            // The scene is in logical pixels and the picture in device pixels, so the corners are
            // scaled. QRect counts its bottom right corner as inside, hence the - 1: from 50 to
            // 150 at a ratio of 2 gives the columns 100 to 299, 200 wide.
            const QRect pixels(QPoint(int(scene.left() * ratio), int(scene.top() * ratio)),
                QPoint(int(scene.right() * ratio) - 1, int(scene.bottom() * ratio) - 1));
            // Only the darkest and brightest pixels count, so thin letters with few fully coloured
            // pixels still reach their true contrast.
            EXPECT_GE(contrastWithin(image, pixels), 3.0);
        }
    }
}

// The progress card stands whole while files are on their way and is gone once they are done,
// at the window's default size and at the smallest: its slot never cuts it.
TEST(UploadScreenshots, TheProgressCardIsWholeWhileUploadingAndGoneAfterAtEveryWindowSize)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const BackToEnglish english;
    for (const QSize size : { QSize(820, 680), QSize(400, 500) }) {
        for (const Look& look : screenshotLooks()) {
            const QString shot = QStringLiteral("progress_card_%1x%2_%3.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(look.suffix());
            SCOPED_TRACE(shot.toStdString());
            ViewHarness harness({ look.dark, look.localeTag, size });
            UploadPageFixture fixture(&harness.navigator(), &harness.snackBar());
            holdMidTransfer(fixture);
            fixture.open({ 2'400'000, 48'000'000, 7'300'000 }, QStringLiteral("Photos/2024/Summer"),
                { "beach.jpg", "sunset-panorama.jpg", "harbour.jpg" });
            // Three uploads have started; the second and third are held at the gate, at 25 % and
            // 50 %.
            ASSERT_TRUE(spinUntil([&] { return fixture.source->uploads.size() == 3; }));
            QQuickItem* card = harness.waitFor(QStringLiteral("progressCard"));
            ASSERT_TRUE(card);
            spinUntil([&] { return grownIn(*card); });
            QImage image = harness.window().grabWindow();
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + QStringLiteral("running_") + shot));
            // This repeats the condition of grownIn(), because the wait above ends without failing
            // the test when the slot never reaches the card's height.
            EXPECT_GE(card->parentItem()->height(), card->height() - 0.5) << "cut by its slot";
            const QRectF shown = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            // A slot can be tall enough and still reach below the window, so the card's lower edge
            // is checked in scene coordinates as well.
            EXPECT_LE(shown.bottom(), size.height());
            QStringList unreadable = harness.unreadableTexts(image, QStringLiteral("progressCard"));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();

            // Canceling the gate aborts nothing: it only wakes the waiting coroutines, which then
            // return their finished entries. The upload's own cancel token is a separate parameter
            // that the fake source does not use here.
            fixture.uploadGate->cancel(); // the held files arrive
            // The state drops the card first and the item leaves the view later, so there are two
            // waits. The page pointer is tested before it is used.
            ASSERT_TRUE(spinUntil([&] { return fixture.page && !fixture.page->progressCardShown(); }));
            // The card shrinks away; on a busy machine its animation takes longer.
            spinUntil([&] { return !harness.find(QStringLiteral("progressCard")); });
            image = harness.window().grabWindow();
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + QStringLiteral("done_") + shot));
            EXPECT_FALSE(harness.find(QStringLiteral("progressCard"))) << "half gone";
            unreadable = harness.unreadableTexts(image, QStringLiteral("uploadList"));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// "Cancel upload?" over the page while files go, and the page once they have all arrived
// before it was answered: the question has closed by itself and the page reads "Done".
TEST(UploadScreenshots, TheCancelQuestionIsGoneOnceTheFilesHaveArrived)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const BackToEnglish english;
    for (const Look& look : screenshotLooks()) {
        const QString shot = look.suffix() + QStringLiteral(".png");
        SCOPED_TRACE(shot.toStdString());
        ViewHarness harness({ look.dark, look.localeTag, QSize(820, 680) });
        UploadPageFixture fixture(&harness.navigator(), &harness.snackBar());
        holdMidTransfer(fixture);
        fixture.open({ 2'400'000, 48'000'000, 7'300'000 }, QStringLiteral("Photos/2024/Summer"),
            { "beach.jpg", "sunset-panorama.jpg", "harbour.jpg" });
        ASSERT_TRUE(spinUntil([&] { return fixture.source->uploads.size() == 3; }));
        // With files still on their way, the bottom action asks before it cancels; the question's
        // okButton is the sign that it is shown.
        fixture.page->pressBottomAction();
        ASSERT_TRUE(harness.waitFor(QStringLiteral("okButton")));
        QTest::qWait(300); // the dialog's entrance
        QImage image = harness.window().grabWindow();
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + QStringLiteral("cancel_question_asked_") + shot));
        QStringList unreadable = harness.unreadableTexts(image, QStringLiteral("okButton"));
        EXPECT_TRUE(harness
                        .missingTexts(QStringLiteral("okButton"),
                            { currentTranslations()->transfers().confirmCancelUpload() })
                        .isEmpty());
        EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();

        fixture.uploadGate->cancel(); // the held files arrive
        // Nobody has pressed okButton, so its disappearance means that the question closed on its
        // own.
        ASSERT_TRUE(spinUntil([&] { return !harness.find(QStringLiteral("okButton")); }));
        ASSERT_TRUE(spinUntil([&] { return !harness.find(QStringLiteral("progressCard")); }));
        QTest::qWait(300); // the dialog's leaving
        image = harness.window().grabWindow();
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + QStringLiteral("cancel_question_gone_") + shot));
        // Had the question counted as a yes, the uploads would have been canceled; the bottom
        // action being "done" shows that they finished.
        EXPECT_EQ(fixture.page->bottomAction(), UploadPageState::BottomAction::done);
        unreadable = harness.unreadableTexts(image, QStringLiteral("uploadList"));
        EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace wendaro
