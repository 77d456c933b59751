/*
 * Draws the file browser page in windows of several sizes, themes and languages, checks each
 * grabbed picture for legible text and saves pictures as PNG files. A round builds the harness,
 * then a BrowserFixture on the harness's navigator and snack bar, waits for the listing and its
 * items, grabs the window and checks it, and dismisses the page before both are destroyed. The
 * first test browses files written to disk, while the other two answer a fake source with made-up
 * entries. Without the picture folder in the environment and an X server the tests skip before
 * creating anything.
 */
#include "core/files/entry_key.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "hosting/local/local_browse_session.h"
#include "hosting/roots/shared_folder_editing.h"
#include "screens/browser/browser_test_fixture.h"
#include "screens/common/screen_format.h"
#include "screens/support/readable_texts.h"
#include "screens/support/screenshot_looks.h"
#include "screens/support/view_harness.h"
#include "transfers/api/remote_api_exception.h"
#include "translations/locale_settings.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QSet>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Fills a file with size bytes of 'x', and returns false when it cannot be opened or takes fewer
// bytes than asked. Opening for writing empties an older file, so a repeated run ends with the
// same size.
bool writeBytes(const QString& path, qint64 size)
{
    // Cuts off the last path part to get the parent folder: ".../Projects/Invoices/2024/q1.pdf"
    // creates ".../Projects/Invoices/2024".
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// A shared folder of this computer with folders and files of several kinds, some named in
// Arabic.
QString makeSharedFolder()
{
    const QString folder = testRoot() + QStringLiteral("/screenshots/Projects");
    // Each of these lies below the shared folder, so the top level lists four folders: Invoices,
    // Designs, Recordings and the Arabic one.
    for (const char* name : { "Invoices/2024/q1.pdf", "Designs/logo.svg", "Recordings/call.m4a",
             "\u0627\u0644\u0641\u0648\u0627\u062a\u064a\u0631/a.pdf" })
        writeBytes(folder + QLatin1Char('/') + QString::fromUtf8(name), 100);
    // The screenshot test looks up budget.xlsx and the Arabic names again and expects the size
    // 48'213 in a subtitle, so a change here has to be made there too.
    const std::pair<const char*, qint64> files[] { { "Quarterly report final version.pdf", 2'400'000 },
        { "budget.xlsx", 48'213 }, { "holiday-photo.jpg", 3'912'004 }, { "notes", 812 },
        { "presentation.pptx", 12'500'000 }, { "README.md", 2'048 }, { "archive.tar.gz", 104'857'600 },
        { "draft.docx", 33'100 }, { "screenshot.png", 640'000 }, { "script.sh", 1'200 },
        { "\u062a\u0642\u0631\u064a\u0631.pdf", 77'000 } };
    for (const auto& [name, size] : files)
        writeBytes(folder + QLatin1Char('/') + QString::fromUtf8(name), size);
    return folder;
}

// Puts the interface back into English when it goes, for the tests after it in the process.
struct EnglishAfterwards {
    // A destructor also runs when an ASSERT returns from the test early. The object is declared
    // outside the loops, so the harnesses and fixtures are gone before the language changes back.
    ~EnglishAfterwards() { runTask(localeSettings().setLocaleFromTag(QStringLiteral("en"))); }
};

// Searches the visual children, since an item made by a view need not be a QObject child of the
// item it is shown in. It goes depth first: a child, then everything below it, then the next
// sibling. The item itself is not compared, and a hidden item of that name does not end the
// search.
QQuickItem* childNamed(QQuickItem* item, const QString& objectName)
{
    // Lets a caller pass the result of a lookup straight in: an item that was not found gives null
    // here too.
    if (!item)
        return nullptr;
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == objectName && child->isVisible())
            return child;
        if (QQuickItem* found = childNamed(child, objectName))
            return found;
    }
    return nullptr;
}

// Each entry's texts read well and keep clear of its badge, icon and trailing control.
void expectEntryTextsReadable(
    const QImage& image, qreal ratio, QQuickItem* entry, const QStringList& texts, const QStringList& others)
{
    // An ASSERT here ends only this function, not the test that called it, so the caller goes on
    // to save its picture.
    ASSERT_TRUE(entry);
    for (const QString& name : texts) {
        QQuickItem* text = childNamed(entry, name);
        ASSERT_TRUE(text) << name.toStdString();
        EXPECT_EQ(textLegibilityProblem(image, ratio, *text).toStdString(), "") << name.toStdString();
        const QRectF painted = paintedTextRect(*text);
        for (const QString& otherName : others) {
            QQuickItem* other = childNamed(entry, otherName);
            // A text that is missing fails, but a missing or zero-width neighbour takes no room
            // and is passed over. One list of neighbours can therefore serve entries that show
            // only some of them.
            if (!other || other->width() <= 0)
                continue;
            // Brought into scene coordinates, because each item's own rectangle starts at its own
            // origin. Rectangles that only touch do not intersect: a text ending at x = 120 beside
            // an icon starting at 120 passes.
            const QRectF taken = other->mapRectToScene(other->boundingRect());
            EXPECT_FALSE(painted.intersects(taken))
                << name.toStdString() << " runs into " << otherName.toStdString();
        }
    }
}

// On a real X server only (tests/shell/browser_screenshots_test.sh): the pictures go to the
// folder the script names.
TEST(BrowserScreenshots, TheBrowserDrawsARealListingAtEverySizeInBothThemesAndLanguages)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    // Written once, before the loops, as each round shares the same folder through its own fresh
    // settings.
    const QString shared = makeSharedFolder();
    const EnglishAfterwards english;
    // Must be spelled as in makeSharedFolder, because the entries are found below by comparing
    // whole names.
    const QString arabicFile = QString::fromUtf8("\u062a\u0642\u0631\u064a\u0631.pdf");
    const QString arabicFolder = QString::fromUtf8("\u0627\u0644\u0641\u0648\u0627\u062a\u064a\u0631");
    for (const Look& look : screenshotLooks()) {
        // The longest languages are looked at for their own texts, around one entry.
        const bool longLanguage = longLanguageLooks().contains(look);
        for (const bool grid : { false, true }) {
            {
                for (const QSize size :
                    { QSize(400, 500), QSize(699, 680), QSize(700, 680), QSize(1200, 800) }) {
                    // Each arg call fills the lowest marker left, so the calls follow the order of
                    // the name: layout, width, height, look. The grid at 699 by 680 gives
                    // "browser_grid_699x680_" and the look's suffix, and a later run overwrites
                    // that picture.
                    const QString name = QStringLiteral("browser_%1_%2x%3_%4.png")
                                             .arg(QLatin1String(grid ? "grid" : "list"))
                                             .arg(size.width())
                                             .arg(size.height())
                                             .arg(look.suffix());
                    SCOPED_TRACE(name.toStdString());
                    // The harness comes first because the fixture keeps references to its
                    // navigator and snack bar. Locals are destroyed in reverse order, so the
                    // fixture goes while both still exist.
                    ViewHarness harness({ look.dark, look.localeTag, size });
                    BrowserFixture fixture(true, &harness.navigator(), &harness.snackBar());
                    // The shared folder and the layout are set before the session is opened from
                    // the same container, so the page starts with both in place.
                    runVoidTask(addSharedFolderPath(fixture.settings(), shared));
                    runVoidTask(fixture.settings().setGridView(grid));
                    FileBrowserPageState& page
                        = fixture.openSession(runTask(openLocalBrowseSession(*fixture.container)));
                    ASSERT_TRUE(
                        spinUntil([&] { return page.body() == FileBrowserPageState::Body::Entries; }));
                    const QString prefix = grid ? QStringLiteral("entryTile_") : QStringLiteral("entryRow_");
                    // The page state can hold its entries before the view has made items for them,
                    // hence a second wait, for the item itself.
                    QQuickItem* entry = harness.waitFor(prefix + QStringLiteral("budget.xlsx"));
                    ASSERT_TRUE(entry);
                    if (!grid) {
                        // The content column is at most 500 wide and centred.
                        EXPECT_LE(entry->width(), 500.0);
                        const QPointF left = entry->mapToScene(QPointF(0, 0));
                        // A row 500 wide in a window 1200 wide should start at 350, as 350 + 250 =
                        // 600, half the window. One pixel of rounding is allowed.
                        EXPECT_NEAR(left.x() + entry->width() / 2, size.width() / 2.0, 1.0);
                    }
                    const qreal ratio = harness.window().devicePixelRatio();
                    const QStringList fileTexts = grid ? QStringList { "tileSize", "tileBadge", "tileName" }
                                                       : QStringList { "entryName", "entrySubtitle" };
                    const QStringList fileOthers = grid ? QStringList { "entryTrailing", "tileStatus" }
                                                        : QStringList { "entryLeading", "entryTrailing" };
                    // For a folder's tile only the name is required, whereas a file's tile must
                    // also show its size and badge.
                    const QStringList folderTexts
                        = grid ? QStringList { "tileName" } : QStringList { "entryName", "entrySubtitle" };
                    // Each entry is scrolled into view and looked at as drawn; the picture kept
                    // shows the Arabic file.
                    const QStringList shownEntries = longLanguage
                        ? QStringList { QStringLiteral("budget.xlsx") }
                        : QStringList { QStringLiteral("budget.xlsx"), arabicFolder, arabicFile };
                    for (const QString& shown : shownEntries) {
                        SCOPED_TRACE(shown.toStdString());
                        QString key;
                        // revealEntry takes an entry's key, not its name, so the key is looked up
                        // in the listing. It stays empty when the name is not listed, and the test
                        // then stops.
                        for (const FileEntryDto& listed : page.visibleEntries()) {
                            if (listed.name == shown)
                                key = entryKey(listed);
                        }
                        ASSERT_FALSE(key.isEmpty());
                        page.revealEntry(key);
                        // Grabbing waits until revealKey() is empty again, or the picture could
                        // show the list before it has scrolled.
                        ASSERT_TRUE(spinUntil([&] { return !page.revealKey(); }));
                        QTest::qWait(450); // the bars' and the scroll bar's animations settle
                        const QImage image = harness.window().grabWindow();
                        ASSERT_FALSE(image.isNull());
                        // The grab is in device pixels: at a ratio of 2 a window of 400 by 500
                        // gives 800 by 1000.
                        EXPECT_EQ(image.size(), size * ratio);
                        // Looked up afresh for each name, since the pointer taken above is that of
                        // budget.xlsx. An item not found arrives as null and is reported by the
                        // check.
                        expectEntryTextsReadable(image, ratio, harness.find(prefix + shown),
                            shown == arabicFolder ? folderTexts : fileTexts, fileOthers);
                        // Every grab is checked, but only the last is kept: the Arabic file, or
                        // budget.xlsx in a long language, where it is the only one.
                        if (shown == shownEntries.last()) {
                            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
                        }
                        if (longLanguage) {
                            const QStringList unreadable = harness.unreadableTexts(image, prefix + shown);
                            EXPECT_TRUE(unreadable.isEmpty())
                                << unreadable.join(QLatin1Char('\n')).toStdString();
                        }
                    }
                    // The subtitle says the size in the interface's language.
                    if (!grid) {
                        QQuickItem* subtitle = childNamed(
                            harness.find(prefix + QStringLiteral("budget.xlsx")), "entrySubtitle");
                        ASSERT_TRUE(subtitle);
                        EXPECT_TRUE(subtitle->property("text").toString().contains(formatBytes(48'213)));
                    }
                    harness.navigator().dismissAll();
                    // Gives the coroutine that waits for the page a turn to finish while the
                    // fixture still exists.
                    QCoreApplication::processEvents();
                }
            }
        }
    }
}

// A download the host broke off: its row says so and why, whole and readable, in the compact
// and the wide layout.
TEST(BrowserScreenshots, AFailedDownloadSaysWhyOnItsRow)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const EnglishAfterwards english;
    for (const Look& look : screenshotLooks()) {
        for (const QSize size : { QSize(400, 500), QSize(1200, 800) }) {
            const QString name = QStringLiteral("browser_failed_download_%1x%2_%3.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(look.suffix());
            SCOPED_TRACE(name.toStdString());
            ViewHarness harness({ look.dark, look.localeTag, size });
            BrowserFixture fixture(false, &harness.navigator(), &harness.snackBar());
            // Set before the download is queued, so that its content request meets this failure.
            // The message is the reason looked for in the row's subtitle below.
            fixture.source->contentFailure
                = std::make_exception_ptr(RemoteApiException(QStringLiteral("network-error"),
                    QStringLiteral("Connection closed"), JsonValue::object(), PeerFailure::connection));
            FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
            // The same entry is listed, queued and then searched for, so all three steps mean one
            // file.
            const FileEntryDto failing = fileEntry("docs", "holiday-photo.jpg", 3'912'004);
            fixture.source->last()->answer(listing({ folderEntry("docs", "Invoices"),
                fileEntry("docs", "budget.xlsx", 48'213), failing, fileEntry("docs", "notes", 812) }));
            ASSERT_TRUE(spinUntil([&] { return page.body() == FileBrowserPageState::Body::Entries; }));
            ASSERT_TRUE(page.downloads().enqueueDownload(root("docs", "Documents"), failing));
            ASSERT_TRUE(spinUntil([&] {
                // There may be no task yet, so that is tested before its status is read.
                const auto task = page.downloads().findDownloadTask(failing);
                return task && task->status == DownloadStatus::failed;
            }));
            QQuickItem* row = harness.waitFor(QStringLiteral("entryRow_holiday-photo.jpg"));
            ASSERT_TRUE(row);
            QTest::qWait(450); // the bars' animations settle
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            const qreal ratio = harness.window().devicePixelRatio();
            expectEntryTextsReadable(
                image, ratio, row, { "entryName", "entrySubtitle" }, { "entryLeading", "entryTrailing" });
            QQuickItem* subtitle = childNamed(row, "entrySubtitle");
            ASSERT_TRUE(subtitle);
            const QString text = subtitle->property("text").toString();
            // The heading is expected in the look's language, while the reason is the exception's
            // own message and reads the same in each look.
            EXPECT_TRUE(text.contains(currentTranslations()->transfers().downloadFailed()));
            EXPECT_TRUE(text.contains(QStringLiteral("Connection closed"))) << text.toStdString();
            // The text property keeps the full string even when the drawn text is cut short with
            // an ellipsis, so the two checks above could pass on a row that hides the reason.
            EXPECT_FALSE(subtitle->property("truncated").toBool()) << text.toStdString();
            const QStringList unreadable = harness.unreadableTexts(image, row->objectName());
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            // The EXPECT checks before this do not end the test, so a picture that fails them is
            // still saved to look at.
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();
        }
    }
}

// The selection bar over a paired computer's folder, with its download, save and delete
// buttons, in the compact and the wide layout.
TEST(BrowserScreenshots, TheSelectionBarIsDrawnInBothThemes)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    const EnglishAfterwards english;
    // The first field is the dark theme, the second the language: English light and dark, then the
    // long languages.
    QList<Look> looks { { false, QStringLiteral("en") }, { true, QStringLiteral("en") } };
    looks.append(longLanguageLooks());
    for (const Look& look : looks) {
        for (const QSize size : { QSize(400, 500), QSize(1200, 800) }) {
            const QString name = QStringLiteral("browser_selection_%1x%2_%3.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(look.suffix());
            SCOPED_TRACE(name.toStdString());
            ViewHarness harness({ look.dark, look.localeTag, size });
            BrowserFixture fixture(false, &harness.navigator(), &harness.snackBar());
            FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
            fixture.source->last()->answer(listing({ folderEntry("docs", "Invoices"),
                fileEntry("docs", "budget.xlsx", 48'213), fileEntry("docs", "holiday-photo.jpg", 3'912'004),
                fileEntry("docs", "notes", 812), fileEntry("docs", "presentation.pptx", 12'500'000) }));
            ASSERT_TRUE(spinUntil([&] { return page.body() == FileBrowserPageState::Body::Entries; }));
            ASSERT_TRUE(harness.waitFor(QStringLiteral("entryRow_budget.xlsx")));
            // Selection is switched on first, so that the two row clicks pick entries. The count
            // of 2 below shows that both arrived.
            harness.click(QStringLiteral("selectButton"));
            harness.click(QStringLiteral("entryRow_budget.xlsx"));
            harness.click(QStringLiteral("entryRow_notes"));
            ASSERT_TRUE(spinUntil([&] { return page.selectedCount() == 2; }));
            QQuickItem* download = harness.waitFor(QStringLiteral("downloadSelectedButton"));
            ASSERT_TRUE(download);
            // The button can appear before it is enabled, and the picture should show it ready for
            // use.
            ASSERT_TRUE(spinUntil([&] { return download->isEnabled(); }));
            QTest::qWait(400);
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            // Guards against an empty picture: a window that drew nothing would have one colour or
            // very few.
            EXPECT_GT(distinctColours(image), 20);
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            const QStringList unreadable = harness.unreadableTexts(image, QStringLiteral("selectedCount"));
            EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QLatin1Char('\n')).toStdString();
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
} // namespace wendaro
