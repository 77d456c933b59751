// The file browser over real sources: this computer's own shared folder through the local
// source, and a paired host's through the remote source against a second instance on
// loopback. Both are walked down a folder and back up through the breadcrumb.

#include "core/files/entry_key.h"
#include "core/platform/keep_awake.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "e2e/two_instances.h"
#include "hosting/local/local_browse_session.h"
#include "hosting/roots/shared_folder_editing.h"
#include "screens/browser/file_browser_opener.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <gtest/gtest.h>
#include <QUuid>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

// Keeps the order in which the page shows the entries, so the comparisons below check sorting as
// well as content.
QStringList visibleNames(FileBrowserPageState& page)
{
    QStringList names;
    for (const FileEntryDto& entry : page.visibleEntries())
        names.append(entry.name);
    return names;
}

// A shared folder with a file and a folder of two files at its top.
QString makeTree(const QString& name)
{
    // The random id gives every call a folder of its own, so files left by one run cannot show up
    // in the listing of another.
    const QString folder = testRoot() + QLatin1Char('/') + name + QUuid::createUuid().toString(QUuid::Id128);
    EXPECT_TRUE(writeFile(folder + "/readme.txt", "hello"));
    // The sizes run against the names: by name "beach.jpg" comes before "Dunes.png" if case is
    // ignored, by size the 900 bytes of Dunes come before the 1500 of beach. Equal sizes would let
    // the sort check pass by accident.
    EXPECT_TRUE(writeFile(folder + "/Photos/beach.jpg", QByteArray(1500, 'b')));
    EXPECT_TRUE(writeFile(folder + "/Photos/Dunes.png", QByteArray(900, 'd')));
    return folder;
}

// Opens the browser over the session, walks into "Photos", jumps back to the top of the
// root and then to the roots, and closes it.
void browseDownAndBack(ProviderContainer& container, BrowseSession session, const QString& rootName)
{
    AppNavigator navigator;
    SnackBarService snackBar;
    // Without this the back request at the end could stop at a question that nobody answers here.
    runVoidTask(container.read(settingsProvider).setConfirmFileBrowserClose(false));
    QPointer<FileBrowserPageState> page;
    bool closed = false;
    // The lambda captures nothing and takes all it needs as parameters: those live in the
    // coroutine's frame, while the closure is a temporary that is gone when the coroutine resumes.
    [](ProviderContainer& c, AppNavigator& n, SnackBarService& s, BrowseSession opened,
        QPointer<FileBrowserPageState>* into, bool* done) -> QCoro::Task<void> {
        auto browsing = openFileBrowserPage(c, n, s, std::move(opened), std::nullopt, {},
            [into](FileBrowserPageState& state) { *into = &state; });
        co_await browsing;
        *done = true;
    }(container, navigator, snackBar, std::move(session), &page, &closed);
    // Nothing spins the event loop before this check, so the opener has to hand over the page
    // before the coroutine first suspends.
    ASSERT_TRUE(page);

    // The one shared folder opens at once.
    ASSERT_TRUE(spinUntil([&] { return page->body() == FileBrowserPageState::Body::Entries; }, 30s));
    // Two levels: the list of roots at 0 and the shared folder at 1. "Photos" becomes level 2.
    EXPECT_EQ(page->levelTitles().size(), 2);
    EXPECT_EQ(page->levelTitles().last(), rootName);
    EXPECT_EQ(visibleNames(*page), (QStringList { "Photos", "readme.txt" }));

    const FileEntryDto photos = page->visibleEntries().first();
    page->openEntry(entryKey(photos));
    // Waits for the new level and for the end of loading; the title alone would not show that the
    // entries have come.
    ASSERT_TRUE(spinUntil([&] { return page->levelTitles().size() == 3 && !page->loading(); }, 30s));
    EXPECT_EQ(page->levelTitles().last(), QStringLiteral("Photos"));
    EXPECT_EQ(visibleNames(*page), (QStringList { "beach.jpg", "Dunes.png" }));
    page->chooseSort(int(BrowserSortField::size));
    // Checked without a wait: sorting has to work on the entries already loaded.
    EXPECT_EQ(visibleNames(*page), (QStringList { "Dunes.png", "beach.jpg" }));

    // The jumps back are checked without a wait too, so the upper levels have to be shown from
    // what the page still holds.
    page->jumpToLevel(1);
    EXPECT_EQ(page->levelTitles().size(), 2);
    EXPECT_EQ(visibleNames(*page), (QStringList { "Photos", "readme.txt" }));
    page->jumpToLevel(0);
    EXPECT_EQ(visibleNames(*page), QStringList { rootName });
    // Unlike the jumps, a reload may go back to the source, hence the wait; the listing of roots
    // must come out the same.
    page->reload();
    ASSERT_TRUE(spinUntil([&] { return !page->loading(); }, 30s));
    EXPECT_FALSE(page->listingError());
    EXPECT_EQ(visibleNames(*page), QStringList { rootName });
    EXPECT_FALSE(snackBar.visible()) << snackBar.message().toStdString();

    // At the list of roots there is no level left to go up to, so back leaves the page, which ends
    // the awaited task and sets the flag.
    page->handleBackRequest();
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_TRUE(navigator.routes().isEmpty());
}

TEST(FileBrowserTwoInstances, ThisComputersSharedFolderIsBrowsedThroughTheLocalSource)
{
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    Instance host(hostSideIdentity(), QStringLiteral("Desktop"), 41296);
    const QString shared = makeTree(QStringLiteral("local-browse"));
    runVoidTask(addSharedFolderPath(host.container->read(settingsProvider), shared));
    BrowseSession session = runTask(openLocalBrowseSession(*host.container));
    // browseDownAndBack relies on there being a single root, which is opened without a choice.
    ASSERT_EQ(session.roots.size(), 1);
    EXPECT_TRUE(session.source->isLocal());
    // The session is passed as a copy on purpose: the name is a reference into this one and must
    // stay valid during the call.
    browseDownAndBack(*host.container, session, session.roots.first().name);
}

TEST(FileBrowserTwoInstances, APairedHostsSharedFolderIsBrowsedThroughTheRemoteSource)
{
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    Instance client(clientSideIdentity(), QStringLiteral("Laptop"), 41296);
    Instance host(hostSideIdentity(), QStringLiteral("Desktop"), 41297);
    // Both instances run on one machine and need a port each; the test stops here if the host is
    // not on the one it asked for.
    ASSERT_EQ(host.port, 41297);
    const QString shared = makeTree(QStringLiteral("remote-browse"));
    runVoidTask(addSharedFolderPath(host.container->read(settingsProvider), shared));
    ASSERT_TRUE(
        runTask(client.container->read(pairingServiceProvider).sendPairRequest(host.asPeer(), false), 30s));
    const std::optional<BrowseSession> session
        = runTask(connectPairedDevice(*client.container, host.asPeer()));
    // The connection answers an optional, which has to hold a session before the lines below look
    // into it.
    ASSERT_TRUE(session);
    ASSERT_EQ(session->roots.size(), 1);
    EXPECT_FALSE(session->source->isLocal());
    browseDownAndBack(*client.container, *session, session->roots.first().name);
}

} // namespace
} // namespace wendaro
