#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "hosting/local/local_browse_session.h"
#include "hosting/roots/shared_folder_editing.h"
#include "screens/browser/browser_test_fixture.h"
#include "screens/support/view_harness.h"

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

bool writeBytes(const QString& path, qint64 size)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// A shared folder of this computer with folders and files of several kinds.
QString makeSharedFolder()
{
    const QString folder = testRoot() + QStringLiteral("/screenshots/Projects");
    for (const char* name : { "Invoices/2024/q1.pdf", "Designs/logo.svg", "Recordings/call.m4a" })
        writeBytes(folder + QLatin1Char('/') + QString::fromUtf8(name), 100);
    const std::pair<const char*, qint64> files[] { { "Quarterly report final version.pdf", 2'400'000 },
        { "budget.xlsx", 48'213 }, { "holiday-photo.jpg", 3'912'004 }, { "notes", 812 },
        { "presentation.pptx", 12'500'000 }, { "README.md", 2'048 }, { "archive.tar.gz", 104'857'600 },
        { "draft.docx", 33'100 }, { "screenshot.png", 640'000 }, { "script.sh", 1'200 } };
    for (const auto& [name, size] : files)
        writeBytes(folder + QLatin1Char('/') + QString::fromUtf8(name), size);
    return folder;
}

// On a real X server only (tests/shell/browser_screenshots_test.sh): the pictures go to the
// folder the script names.
TEST(BrowserScreenshots, TheBrowserDrawsARealListingAtEverySizeInBothThemes)
{
    const QString folder = qEnvironmentVariable("WENDARO_SCREENSHOT_DIR");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs WENDARO_SCREENSHOT_DIR and an X server";
    QDir().mkpath(folder);
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    const QString shared = makeSharedFolder();
    for (const bool dark : { false, true }) {
        for (const QSize size : { QSize(400, 500), QSize(699, 680), QSize(700, 680), QSize(1200, 800) }) {
            const QString name = QStringLiteral("browser_%1x%2_%3.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(QLatin1String(dark ? "dark" : "light"));
            SCOPED_TRACE(name.toStdString());
            ViewHarness harness({ dark, QStringLiteral("en"), size });
            BrowserFixture fixture(true, &harness.navigator(), &harness.snackBar());
            runVoidTask(addSharedFolderPath(fixture.settings(), shared));
            FileBrowserPageState& page
                = fixture.openSession(runTask(openLocalBrowseSession(*fixture.container)));
            ASSERT_TRUE(spinUntil([&] { return page.body() == FileBrowserPageState::Body::Entries; }));
            QQuickItem* row = harness.waitFor(QStringLiteral("entryRow_budget.xlsx"));
            ASSERT_TRUE(row);
            // The content column is at most 500 wide and centred.
            EXPECT_LE(row->width(), 500.0);
            const QPointF left = row->mapToScene(QPointF(0, 0));
            EXPECT_NEAR(left.x() + row->width() / 2, size.width() / 2.0, 1.0);
            QTest::qWait(400); // the bars' and the scroll bar's animations settle
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), size * harness.window().devicePixelRatio());
            EXPECT_GT(distinctColours(image), 20);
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
    for (const bool dark : { false, true }) {
        for (const QSize size : { QSize(400, 500), QSize(1200, 800) }) {
            const QString name = QStringLiteral("browser_selection_%1x%2_%3.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(QLatin1String(dark ? "dark" : "light"));
            SCOPED_TRACE(name.toStdString());
            ViewHarness harness({ dark, QStringLiteral("en"), size });
            BrowserFixture fixture(false, &harness.navigator(), &harness.snackBar());
            FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
            fixture.source->last()->answer(listing({ folderEntry("docs", "Invoices"),
                fileEntry("docs", "budget.xlsx", 48'213), fileEntry("docs", "holiday-photo.jpg", 3'912'004),
                fileEntry("docs", "notes", 812), fileEntry("docs", "presentation.pptx", 12'500'000) }));
            ASSERT_TRUE(spinUntil([&] { return page.body() == FileBrowserPageState::Body::Entries; }));
            ASSERT_TRUE(harness.waitFor(QStringLiteral("entryRow_budget.xlsx")));
            harness.click(QStringLiteral("selectButton"));
            harness.click(QStringLiteral("entryRow_budget.xlsx"));
            harness.click(QStringLiteral("entryRow_notes"));
            ASSERT_TRUE(spinUntil([&] { return page.selectedCount() == 2; }));
            QQuickItem* download = harness.waitFor(QStringLiteral("downloadSelectedButton"));
            ASSERT_TRUE(download);
            ASSERT_TRUE(spinUntil([&] { return download->isEnabled(); }));
            QTest::qWait(400);
            const QImage image = harness.window().grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_GT(distinctColours(image), 20);
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name));
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
} // namespace wendaro
