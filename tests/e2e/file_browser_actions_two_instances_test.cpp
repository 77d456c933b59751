// Two instances on loopback: A browses B's shared folder through the browser's entry
// actions, playing the user through scripted dialogs: a file is downloaded and handed to
// the desktop's opener (a fake one first on PATH), renamed, a folder made, a file moved to
// B's trash and, once B's trash fails, deleted for good after the second question. A
// pairing B made read-only offers none of the write actions.

#include "core/paired/favorite_device_actions.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/platform/desktop_integration.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "discovery/pairing/client_pairing_service.h"
#include "e2e/two_instances.h"
#include "hosting/roots/shared_folder_editing.h"
#include "screens/browser/fake_actions_source.h"
#include "screens/browser/file_browser_actions.h"
#include "transfers/downloads/scripted_file_actions_page.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

// The offscreen platform opens nothing itself; a desktop session hands the file to the
// opener found on PATH, as this does.
class OpenerOnPath : public DesktopIntegration {
public:
    // Passes a plain path, not a file URL, so the test can look for the local copy's path in the
    // opener's log. The bare program name is searched on PATH, and the result says only that the
    // process started, not that it opened the file.
    bool openUrl(const QUrl& url) override
    {
        return QProcess::startDetached(QStringLiteral("xdg-open"), { url.toLocalFile() });
    }
    QCoro::Task<bool> showItemInFileManager(QUrl) override { co_return false; }
};

// The platform services of this process, with a trash that can be made to fail.
class SwitchableTrash : public PlatformChannelHandler {
public:
    // Read on each call, so a test can flip it between two deletes without installing another
    // handler.
    bool refuseTrash = false;
    QCoro::Task<ChannelReply> handleMethodCall(QString method, QVariant arguments) override
    {
        // Only the trash call is refused. All other calls, opening files among them, still go to
        // the real services.
        if (refuseTrash && method == QLatin1String("moveToTrash"))
            co_return ChannelReply::failure(QStringLiteral("trash-unavailable"));
        auto reply = m_services.handleMethodCall(method, arguments);
        co_return co_await reply;
    }

private:
    LinuxPlatformServices m_services { std::make_shared<OpenerOnPath>() };
};

// The browser page reduced to what the actions touch, listing through the real source.
class ListingHost : public FakeBrowserHost {
public:
    std::shared_ptr<FileSource> source;
    // Needs the source and the place's root to be set first. The entries are replaced only once
    // the answer has arrived, so the previous listing stays visible while the request is under
    // way.
    QCoro::Task<void> loadDirectory() override
    {
        ++loads;
        auto list = source->list(*place.rootId, place.relativePath, nullptr);
        const FileListDto answer = co_await list;
        entries = answer.entries;
    }
    // Looks in the last loaded listing, not at B. Finding a new name, or missing an old one, after
    // an action therefore shows that the action also reloaded the folder. The match is exact and
    // the entry is returned as a copy, which stays valid when the listing is replaced.
    std::optional<FileEntryDto> named(const QString& name) const
    {
        for (const FileEntryDto& entry : entries)
            if (entry.name == name)
                return entry;
        return std::nullopt;
    }
};

// An unreadable file reads as empty text, which lets the polling loops below treat a file that
// doesn't exist yet as simply not ready.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A's browser page standing in B's "docs" folder, wired to a real session and download manager but
// to scripted dialogs and pickers. Each object makes its own connection, so a test that changes
// B's permissions builds a new one to see them.
struct BrowserAtB {
    BrowserAtB(Instance& a, Instance& b)
        : dialogs(navigator)
    {
        session = runTask(connectPairedDevice(*a.container, b.asPeer()));
        // Without a session the downloads and actions stay null, so a test must assert the session
        // before it uses either.
        if (!session)
            return;
        host.source = session->source;
        host.rootList = session->roots;
        // The rights are copied from the session once, at connection time; a later change on B
        // does not reach this object.
        host.writable = session->canWrite;
        host.useTrash = session->deletesUseTrash;
        host.place = BrowserPlace { session->roots[0].id, QStringLiteral("docs") };
        // Done before the constructor returns, so tests can look up entries by name straight away.
        runVoidTask(host.loadDirectory());
        downloads = std::make_unique<DownloadManager>(session->source, nullptr);
        // The page is declared last but is already set here, because member initializers run
        // before the constructor's body.
        auto fileActions
            = std::make_shared<DownloadedFileActions>(session->source, *downloads, session->roots, page);
        // These dependencies include pointers to members of this object, so the actions must not
        // outlive it.
        FileBrowserActionsDeps deps;
        deps.source = session->source;
        deps.downloads = downloads.get();
        deps.fileActions = fileActions;
        deps.navigator = &navigator;
        deps.snackBar = &snackBar;
        actions = std::make_unique<FileBrowserActions>(deps, host);
    }
    // The actions go first because they use the download manager, which is then closed while it
    // and its source still exist. After a failed connection there is no manager to close.
    ~BrowserAtB()
    {
        actions.reset();
        if (downloads)
            runVoidTask(downloads->closeDownloadManager());
    }

    std::optional<BrowseSession> session;
    // Declared before the dialogs, which take it in their constructor; members are built in
    // declaration order.
    AppNavigator navigator;
    SnackBarService snackBar;
    ScriptedDialogs dialogs;
    ListingHost host;
    std::unique_ptr<DownloadManager> downloads;
    std::unique_ptr<FileBrowserActions> actions;
    // Must stay above the two references below, which bind to fields of this page when the object
    // is built. Setting the save folder through its reference therefore sets the page's own
    // answer.
    std::shared_ptr<ScriptedFileActionsPage> page = std::make_shared<ScriptedFileActionsPage>();
    QStringList& errors = page->errors;
    // Where the folder picker of a save of several files answers; none dismisses it.
    std::optional<QString>& saveFolder = page->folder;
};

// The steps build on one another in one shared folder: b.txt is renamed and then trashed under its
// new name, c.txt is deleted for good, and a.txt has to survive for the read-only part.
TEST(FileBrowserActionsTwoInstances, OpenRenameCreateAndDeleteOnAPeerAndNothingToWriteWhenReadOnly)
{
    // The desktop's opener: a script first on PATH that notes what it was given.
    const QString bin = testRoot() + QStringLiteral("/fake-bin");
    const QString openedLog = testRoot() + QStringLiteral("/opened.txt");
    // The script appends, so each opening adds a line. QString::arg fills only the numbered place
    // with the log's path and leaves the shell's own %s alone.
    ASSERT_TRUE(writeFile(bin + QStringLiteral("/xdg-open"),
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(openedLog).toUtf8()));
    // Without the execute permission the search on PATH would pass over this script and go on to
    // the folders after it.
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Put in front of the old value, so the script wins while other programs are still found. The
    // change lasts for the rest of the process.
    qputenv("PATH", (bin + QLatin1Char(':')).toUtf8() + qgetenv("PATH"));

    auto platform = std::make_shared<SwitchableTrash>();
    // Both instances run in this process, so B's deletes pass through this handler and its switch.
    macosChannel().setHandler(platform);
    Instance a(clientSideIdentity(), QStringLiteral("Laptop"), 41302);
    Instance b(hostSideIdentity(), QStringLiteral("Desktop"), 41303);
    ASSERT_EQ(a.port, 41302);
    ASSERT_EQ(b.port, 41303);
    const QString shared = testRoot() + QStringLiteral("/actions-shared");
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/docs/a.txt"), "alpha"));
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/docs/b.txt"), "beta"));
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/docs/c.txt"), "gamma"));
    runVoidTask(addSharedFolderPath(b.container->read(settingsProvider), shared));
    // Set before A connects, because the browser takes the trash setting from the session it
    // opens.
    runVoidTask(b.container->read(settingsProvider).setUseTrashForDeletes(true));
    ASSERT_TRUE(runTask(a.container->read(pairingServiceProvider).sendPairRequest(b.asPeer(), false), 30s));

    {
        BrowserAtB browser(a, b);
        ASSERT_TRUE(browser.session);
        ASSERT_TRUE(browser.actions->writePossible());
        ASSERT_EQ(browser.host.entries.size(), 3);

        // Download, then open on the second tap.
        const FileEntryDto alpha = *browser.host.named(QStringLiteral("a.txt"));
        runVoidTask(browser.actions->openEntry(alpha));
        // The tap's task can end before the transfer does, so the test waits for the completed
        // state; only then does the next tap mean opening.
        ASSERT_TRUE(spinUntil(
            [&] {
                const auto task = browser.downloads->findDownloadTask(alpha);
                return task && task->status == DownloadStatus::completed;
            },
            30s));
        EXPECT_EQ(browser.actions->menuItems(alpha).first(), EntryMenuItem::open);
        runVoidTask(browser.actions->openEntry(alpha));
        // The shell makes the file before the opener's line is in it: wait for the whole line.
        ASSERT_TRUE(spinUntil([&] { return readAll(openedLog).endsWith(QLatin1Char('\n')); }, 30s));
        const QString localCopy = *browser.downloads->findDownloadTask(alpha)->localPath;
        EXPECT_TRUE(readAll(openedLog).contains(localCopy)) << readAll(openedLog).toStdString();
        EXPECT_EQ(readAll(localCopy), QStringLiteral("alpha"));

        // Rename and a new folder.
        browser.dialogs.answers = { QStringLiteral("renamed.txt"), QStringLiteral("made") };
        // Answers are used in order: this rename takes "renamed.txt" and the new folder below
        // takes "made".
        runVoidTask(browser.actions->renameEntry(*browser.host.named(QStringLiteral("b.txt"))));
        runVoidTask(browser.actions->createFolder());
        EXPECT_TRUE(QFile::exists(shared + QStringLiteral("/docs/renamed.txt")));
        EXPECT_FALSE(QFile::exists(shared + QStringLiteral("/docs/b.txt")));
        EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/docs/made")).isDir());
        EXPECT_TRUE(browser.host.named(QStringLiteral("renamed.txt")));
        EXPECT_TRUE(browser.host.named(QStringLiteral("made")));

        // To B's trash with one question.
        ASSERT_TRUE(browser.host.useTrash);
        // The rename and folder questions above would otherwise be counted among those for the
        // delete.
        browser.dialogs.asked.clear();
        browser.dialogs.answers = { QStringLiteral("yes") };
        runVoidTask(browser.actions->deleteEntry(*browser.host.named(QStringLiteral("renamed.txt"))));
        EXPECT_EQ(browser.dialogs.asked, QStringList({ "Move to Trash? | renamed.txt" }));
        EXPECT_FALSE(QFile::exists(shared + QStringLiteral("/docs/renamed.txt")));
        EXPECT_FALSE(browser.host.named(QStringLiteral("renamed.txt")));

        // B's trash fails: the second question, then gone for good.
        platform->refuseTrash = true;
        browser.dialogs.asked.clear();
        browser.dialogs.answers = { QStringLiteral("yes"), QStringLiteral("yes") };
        runVoidTask(browser.actions->deleteEntry(*browser.host.named(QStringLiteral("c.txt"))));
        EXPECT_EQ(browser.dialogs.asked,
            QStringList({ "Move to Trash? | c.txt", "Delete permanently? | This action cannot be undone." }));
        EXPECT_FALSE(QFile::exists(shared + QStringLiteral("/docs/c.txt")));
        EXPECT_FALSE(browser.host.named(QStringLiteral("c.txt")));
        // The failed trash turned into a question, so no message may be shown for it as well.
        EXPECT_FALSE(browser.snackBar.visible());
        platform->refuseTrash = false;
    }

    // B takes A's right to write away.
    FavoriteDevice readOnly = b.favorites().at(0);
    // Changes a copy of B's record of A; B's rights change only when the copy is saved below.
    readOnly.allowWrite = false;
    runVoidTask(b.container->read(favoriteDevicesProvider).dispatch(SaveFavoriteDeviceAction { readOnly }));
    {
        // A fresh connection is what picks up the reduced right, since the session carries it.
        BrowserAtB browser(a, b);
        ASSERT_TRUE(browser.session);
        EXPECT_FALSE(browser.session->canWrite);
        EXPECT_FALSE(browser.actions->writePossible());
        const FileEntryDto alpha = *browser.host.named(QStringLiteral("a.txt"));
        for (EntryMenuItem item : browser.actions->menuItems(alpha))
            EXPECT_TRUE(item != EntryMenuItem::rename && item != EntryMenuItem::delete_);
        EXPECT_FALSE(browser.actions->selectionActions().value(QStringLiteral("delete")).toBool());
        // The three write actions are called directly, past the menu that hides them. No dialog
        // may open and a.txt must remain, so the refusal can't depend on the menu alone.
        runVoidTask(browser.actions->createFolder());
        runVoidTask(browser.actions->renameEntry(alpha));
        runVoidTask(browser.actions->deleteEntry(alpha));
        EXPECT_TRUE(browser.dialogs.asked.isEmpty());
        EXPECT_TRUE(QFile::exists(shared + QStringLiteral("/docs/a.txt")));
    }
}

// The selection bar's buttons on a peer's files: download and save two files, then delete
// both, the one whose trash fails for good after the one extra question.
TEST(FileBrowserActionsTwoInstances, TheSelectionBarDownloadsSavesAndDeletesOnAPeer)
{
    auto platform = std::make_shared<SwitchableTrash>();
    macosChannel().setHandler(platform);
    Instance a(clientSideIdentity(), QStringLiteral("Laptop"), 41304);
    Instance b(hostSideIdentity(), QStringLiteral("Desktop"), 41305);
    ASSERT_EQ(a.port, 41304);
    ASSERT_EQ(b.port, 41305);
    const QString shared = testRoot() + QStringLiteral("/selection-shared");
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/docs/one.txt"), "first"));
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/docs/two.txt"), "second"));
    ASSERT_TRUE(writeFile(shared + QStringLiteral("/docs/kept.txt"), "kept"));
    runVoidTask(addSharedFolderPath(b.container->read(settingsProvider), shared));
    runVoidTask(b.container->read(settingsProvider).setUseTrashForDeletes(true));
    ASSERT_TRUE(runTask(a.container->read(pairingServiceProvider).sendPairRequest(b.asPeer(), false), 30s));

    BrowserAtB browser(a, b);
    ASSERT_TRUE(browser.session);
    const FileEntryDto one = *browser.host.named(QStringLiteral("one.txt"));
    const FileEntryDto two = *browser.host.named(QStringLiteral("two.txt"));
    // The selection is set straight on the host, with no taps, before the actions are asked what
    // they offer.
    browser.host.selecting = true;
    browser.host.selected = { one, two };
    const QVariantMap offered = browser.actions->selectionActions();
    EXPECT_TRUE(offered.value(QStringLiteral("download")).toBool());
    EXPECT_TRUE(offered.value(QStringLiteral("save")).toBool());
    EXPECT_TRUE(offered.value(QStringLiteral("delete")).toBool());

    // Started without awaiting a result, so the test polls until both tasks are completed. A
    // missing task counts as not ready.
    browser.actions->downloadSelected();
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const FileEntryDto& entry : { one, two }) {
                const auto task = browser.downloads->findDownloadTask(entry);
                if (!task || task->status != DownloadStatus::completed)
                    return false;
            }
            return true;
        },
        30s));
    EXPECT_EQ(readAll(*browser.downloads->findDownloadTask(two)->localPath), QStringLiteral("second"));

    const QString saved = testRoot() + QStringLiteral("/selection-saved");
    ASSERT_TRUE(QDir().mkpath(saved));
    // Occupies one of the two names: the new one.txt has to become one-2.txt, while two.txt is
    // free and keeps its name.
    ASSERT_TRUE(writeFile(saved + QStringLiteral("/one.txt"), "older"));
    browser.saveFolder = saved;
    browser.actions->saveSelected();
    // The saved copies never overwrite what the folder held.
    ASSERT_TRUE(spinUntil(
        [&] {
            // Compares contents rather than existence, because a file can appear before its bytes
            // are written.
            return readAll(saved + QStringLiteral("/one-2.txt")) == QLatin1String("first")
                && readAll(saved + QStringLiteral("/two.txt")) == QLatin1String("second");
        },
        30s));
    EXPECT_EQ(readAll(saved + QStringLiteral("/one.txt")), QStringLiteral("older"));

    // B's trash fails for both: one more question covers them, and only they go.
    platform->refuseTrash = true;
    browser.dialogs.answers = { QStringLiteral("yes"), QStringLiteral("yes") };
    browser.actions->deleteSelected();
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(shared + QStringLiteral("/docs/two.txt")); }, 30s));
    // The file disappears from B's disk before A has listed the folder again, so the listing gets
    // its own wait.
    ASSERT_TRUE(spinUntil([&] { return !browser.host.named(QStringLiteral("two.txt")); }, 30s));
    // The log was never cleared in this test, so the match also shows that downloading and saving
    // asked nothing through these dialogs.
    EXPECT_EQ(browser.dialogs.asked,
        QStringList({ "Delete selected? | ", "Delete permanently? | This action cannot be undone." }));
    EXPECT_FALSE(QFile::exists(shared + QStringLiteral("/docs/one.txt")));
    EXPECT_TRUE(QFile::exists(shared + QStringLiteral("/docs/kept.txt")));
    // Entries that are gone must not stay selected, or the next action would work on them.
    EXPECT_TRUE(browser.host.selected.isEmpty());
    EXPECT_FALSE(browser.snackBar.visible());
    EXPECT_TRUE(browser.errors.isEmpty()) << browser.errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(browser.page->failures.isEmpty());
    platform->refuseTrash = false;
}

} // namespace
} // namespace wendaro
