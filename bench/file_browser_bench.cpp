// The file browser over a paired host on loopback: opening a folder of 2000 files until the
// grid shows them, beside the bare listing request measured in the same run, and scrolling
// the grid from top to bottom, timing every frame (bench/file_browser_bench.sh runs it on a
// virtual X display).

#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "e2e/two_instances.h"
#include "hosting/roots/shared_folder_editing.h"
#include "screens/browser/file_browser_entry_model.h"
#include "screens/browser/file_browser_opener.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/support/view_harness.h"
#include "scrolled_frames.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

// Runs a client and a host instance in one process, pairs them, and opens the host's shared folder
// in the client's browser page. One timer serves twice: for the bare listing, and then, restarted
// just before the page opens, for the moments the signal handlers note. Those moments start at -1,
// meaning not seen yet, and the test waits until the frame handler has set the one for the first
// rows. The targets are printed and not asserted.
constexpr int kEntries = 2000;

TEST(FileBrowserBench, OpensAFolderOf2000AndScrollsItInTheGrid)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (bench/file_browser_bench.sh)";
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    Instance client(clientSideIdentity(), QStringLiteral("Laptop"), 41298);
    Instance host(hostSideIdentity(), QStringLiteral("Desktop"), 41299);
    const QString shared = testRoot() + QStringLiteral("/bench-share");
    // Makes f0000.txt to f1999.txt, 100 to 2099 bytes long. The padded numbers keep name order and
    // number order the same, so f0000.txt, the tile waited for below, comes first by name.
    for (int i = 0; i < kEntries; ++i)
        ASSERT_TRUE(writeFile(
            shared + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')), QByteArray(100 + i, 'x')));
    runVoidTask(addSharedFolderPath(host.container->read(settingsProvider), shared));
    ASSERT_TRUE(
        runTask(client.container->read(pairingServiceProvider).sendPairRequest(host.asPeer(), false), 30s));
    const std::optional<BrowseSession> session
        = runTask(connectPairedDevice(*client.container, host.asPeer()));
    ASSERT_TRUE(session);
    // The frame handler looks for the entryGrid item, so the page has to open as a grid.
    runVoidTask(client.container->read(settingsProvider).setGridView(true));
    runVoidTask(client.container->read(settingsProvider).setConfirmFileBrowserClose(false));

    // The reference: the same listing asked of the source alone, warm.
    const FileRootDto root = session->roots.first();
    // This answer is dropped, so that first-use costs fall here and not in the timed call.
    runTask(session->source->list(root.id, QString(), nullptr));
    QElapsedTimer timer;
    timer.start();
    const FileListDto bare = runTask(session->source->list(root.id, QString(), nullptr));
    const double bareMs = double(timer.nsecsElapsed()) / 1e6;
    ASSERT_EQ(bare.entries.size(), kEntries);

    ViewHarness harness({ false, QStringLiteral("en"), QSize(1200, 800) });
    QPointer<FileBrowserPageState> page;
    QQuickItem* grid = nullptr;
    double firstRowsMs = -1;
    // Checked at each frame swap, so the figure marks a frame on screen and not just a filled
    // model. The window as context object makes the handler run in the window's own thread, even
    // when the render thread emits the signal.
    QObject::connect(&harness.window(), &QQuickWindow::frameSwapped, &harness.window(), [&] {
        if (firstRowsMs < 0 && page && page->body() == FileBrowserPageState::Body::Entries) {
            grid = harness.find(QStringLiteral("entryGrid"));
            if (grid && grid->property("count").toInt() == kEntries
                && harness.find(QStringLiteral("entryTile_f0000.txt")))
                firstRowsMs = double(timer.nsecsElapsed()) / 1e6;
        }
    });
    QTest::qWait(300);
    timer.restart();
    // The lambda captures nothing and takes all it needs as parameters: the closure is gone after
    // this statement, while the coroutine goes on and keeps its parameters in its own frame. The
    // container, the harness and the page pointer are only referred to, so they must outlast it.
    [](ProviderContainer& container, ViewHarness& shown, BrowseSession opened,
        QPointer<FileBrowserPageState>* into) -> QCoro::Task<void> {
        auto browsing = openFileBrowserPage(container, shown.navigator(), shown.snackBar(), std::move(opened),
            std::nullopt, {}, [into](FileBrowserPageState& state) { *into = &state; });
        co_await browsing;
    }(*client.container, harness, *session, &page);
    // When the listing was asked for and when its answer reached the views (the first
    // tiles are made then), to tell the host's share from the views'.
    double dataMs = -1, requestMs = -1;
    // No event loop has run since the call above, so this holds only if the page was handed over
    // before the coroutine first waited.
    ASSERT_TRUE(page);
    QObject::connect(page, &FileBrowserPageState::listingChanged, page, [&] {
        if (requestMs < 0 && page->loading())
            requestMs = double(timer.nsecsElapsed()) / 1e6;
        if (dataMs < 0 && page->body() == FileBrowserPageState::Body::Entries)
            dataMs = double(timer.nsecsElapsed()) / 1e6;
    });
    // The views make the tiles on screen as the model starts over with the answer.
    double resetStartMs = -1, resetEndMs = -1;
    // Unlike the other moments, these two are overwritten by each reset, so the last one before
    // printing is reported.
    QObject::connect(page->entryModel(), &QAbstractItemModel::modelAboutToBeReset, page.data(),
        [&] { resetStartMs = double(timer.nsecsElapsed()) / 1e6; });
    QObject::connect(page->entryModel(), &QAbstractItemModel::modelReset, page.data(),
        [&] { resetEndMs = double(timer.nsecsElapsed()) / 1e6; });
    ASSERT_TRUE(spinUntil([&] { return firstRowsMs >= 0; }, 60s));
    ASSERT_TRUE(grid);

    QTest::qWait(300);
    // A grid's content need not begin at 0, so both ends are counted from its origin: with origin
    // -40, 50000 px of content and a 700 px view, the scroll runs from -40 to 49260.
    const double top = grid->property("originY").toDouble();
    const double bottom = top + grid->property("contentHeight").toDouble() - grid->height();
    const ScrolledFrames scrolled = scrollAndTimeFrames(harness.window(), *grid, top, bottom);
    ASSERT_GT(scrolled.count, 0);
    std::printf("file browser, folder of %d on a loopback host: first rows after %.1f ms (target < 300), "
                "the bare listing %.1f ms (ratio %.2f)\n",
        kEntries, firstRowsMs, bareMs, bareMs > 0 ? firstRowsMs / bareMs : 0.0);
    std::printf(
        "grid scroll, %d frames top to bottom: longest frame %.1f ms (target <= 50), median %.1f ms\n",
        scrolled.count, scrolled.longestMs, scrolled.medianMs);
    std::printf(
        "  the listing was asked after %.1f ms (the page's views made) and reached the views after %.1f ms; "
        "the model started over at %.1f ms and was through at %.1f ms\n",
        requestMs, dataMs, resetStartMs, resetEndMs);
    page->requestClose();
    // Lets events run so that the page can close while the objects its coroutine refers to still
    // exist.
    QTest::qWait(100);
}

} // namespace
} // namespace wendaro
