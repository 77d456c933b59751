/*
 * Builds two tables of screens, each entry pairing a function that opens the screen in a running
 * application with the name of an item to look for once it is open, and measures how many frames a
 * window draws. The openers first fill the application's container or a fixture, then show the
 * tab, page or dialog, and leave a dialog's task running so that the dialog stays up. Fixtures
 * made by an opener go into the application's keptAlive list, because the shown page still uses
 * them after the opener returns. The step functions of the moving screens get their fixture back
 * from that same list. For a measurement, waitUntilStill comes first and framesDrawnIn after it,
 * so that entrance animations are not counted.
 */
#include "screens/support/idle_screens.h"

#include "core/paired/favorite_devices_notifier.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "hosting/roots/shared_folder_editing.h"
#include "hosting/support/host_discovery_script.h"
#include "hosting/uploads/active_uploads_notifier.h"
#include "screens/about/licenses_page_state.h"
#include "screens/browser/browser_test_fixture.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/confirm_sheet.h"
#include "screens/common/local_path_dialogs.h"
#include "screens/common/overwrite_conflict_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/devices/add_device_dialog.h"
#include "screens/devices/pair_request_dialog.h"
#include "screens/devices/paired_device_dialog.h"
#include "screens/folders/shared_folders_page_opener.h"
#include "screens/netlog/network_log_page_opener.h"
#include "screens/recent/recent_entry_details.h"
#include "screens/recent/recent_tab_content.h"
#include "screens/settings/accent_color_dialog.h"
#include "screens/settings/language_dialog.h"
#include "screens/settings/port_discovery_dialog.h"
#include "screens/settings/unavailable_folder_dialog.h"
#include "screens/uploads/upload_page_fixture.h"
#include "support/await_task.h"
#include "translations/locale_settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace wendaro::testing {
namespace {

// Opens a dialog or page whose flow nobody waits for: it ends when the application is closed.
template <class T> void leaveOpen(QCoro::Task<T> task)
{
    // The outcome is shared with the collecting side, since this function returns long before the
    // task ends and no caller keeps a place for the result.
    collectTask(std::move(task), std::make_shared<TaskOutcome<T>>());
}
void leaveOpen(QCoro::Task<> task)
{
    // Wrapped, the task has a value and goes to the template above. Passed on unwrapped it would
    // pick this overload again, as a plain function wins over a template, and the call would never
    // end.
    leaveOpen(voidAsBool(std::move(task)));
}

// A folder of this computer with a folder and a file, shared.
void shareFolder(ShownApplication& app)
{
    // In place before the folder is added below, so that platform calls made on the way find a
    // handler.
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    const QString folder = testRoot() + QStringLiteral("/idle-shared");
    QDir().mkpath(folder + QStringLiteral("/Docs"));
    // The row of this file, "entryRow_notes.txt", is what the ThisDevicesBrowser entry waits for;
    // renaming the file means renaming it there too.
    QFile file(folder + QStringLiteral("/notes.txt"));
    if (file.open(QIODevice::WriteOnly))
        file.write("notes");
    // Closed before the folder is shared, so that the five bytes are on disk and not in the buffer
    // when the folder is read.
    file.close();
    // Adds the folder just when nothing is shared yet, so calling this twice on one application
    // does not add a second root.
    if (app.container.read(settingsProvider).state().sharedRoots.isEmpty())
        runVoidTask(addSharedFolderPath(app.container.read(settingsProvider), folder));
}

// One fixed paired device for the entries that need one: it is saved for the Devices tab and
// handed straight to the paired device dialog. The pair request takes a copy without its pairId.
FavoriteDevice pairedComputer()
{
    FavoriteDevice device;
    device.id = QStringLiteral("paired-1");
    device.fingerprint = QStringLiteral("ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12");
    device.ip = QStringLiteral("10.1.1.9");
    device.port = 41288;
    device.alias = QStringLiteral("Studio-PC");
    device.deviceType = DeviceType::windows;
    device.pairId = QStringLiteral("pair-1");
    return device;
}

// A history of three devices, and a laptop's upload to this computer that has received a
// part of its file and then nothing more for now.
void fillRecent(ShownApplication& app)
{
    // The history goes in before the upload, and the upload before its progress: the report below
    // names the session "s1" and the file "f1", which have to exist by then.
    recordThreeDevicesHistory(app.container);
    // Started a minute ago: its remaining time is shown already, a few minutes.
    receiveLaptopUpload(app.container, QDateTime::currentMSecsSinceEpoch() - 60'000);
    // 40 MiB in the 60 seconds since the start is about 0.67 MiB/s. No further report follows, so
    // the card keeps this amount.
    app.container.read(activeUploadsProvider)
        .setUploadProgress(QStringLiteral("s1"), QStringLiteral("f1"), 40 * 1024 * 1024);
}

void showTab(ShownApplication& app, HomeTab tab)
{
    // The enumerator's number is the tab's index in the shell, so the order of HomeTab matters
    // here.
    app.shell->setHomeTab(int(tab));
}

// The browser over a paired computer's folder (a source that answers at once), as a grid,
// opened while the Browse tab beneath it scans: its placeholder's highlight and the rescan
// spinner move there.
void openRemoteBrowser(ShownApplication& app)
{
    // Left on when the function returns: the Browse tab is meant to go on scanning under the
    // browser while frames are counted.
    app.container.read(nearbyDevicesProvider).setScanning(true);
    // The fixture gets the application's own navigator and snack bar, so its page opens in the
    // application's window, above the home shell.
    auto fixture = std::make_shared<BrowserFixture>(false, &app.harness.navigator(), &app.harness.snackBar());
    // Set before the page opens, so that it is laid out as a grid from its first frame; the entry
    // waits for a tile, "entryTile_holiday.jpg", not for a row.
    runVoidTask(fixture->settings().setGridView(true));
    FileBrowserPageState& page = fixture->open({ root("docs", "Documents") });
    // The answer goes to the latest request, which opening the page has just made; before open()
    // there is nothing to answer.
    fixture->source->last()->answer(listing({ folderEntry("docs", "Reports"), fileEntry("docs", "notes.txt"),
        fileEntry("docs", "holiday.jpg") }));
    // Returns once the page has taken the listing, so that loading is not measured as part of the
    // idle screen.
    spinUntil([&] { return !page.loading(); });
    // The list holds plain shared pointers to void. They still delete a BrowserFixture as such,
    // because the deleter was stored when the pointer was made.
    app.keptAlive.push_back(fixture);
}

void openUploadPage(ShownApplication& app)
{
    // As with the browser, the page goes on the application's navigator and not on one of the
    // fixture's own.
    auto fixture = std::make_shared<UploadPageFixture>(&app.harness.navigator(), &app.harness.snackBar());
    // The first file is sent, the second one hangs: the page shows one done and one that
    // does not move.
    fixture->holdUploads();
    // The hold and its one exception are set up before open(), so that they already apply when the
    // uploads begin.
    fixture->passing.insert(QStringLiteral("file0.bin"));
    fixture->open({ 2048, 5 * 1024 * 1024 });
    app.keptAlive.push_back(fixture);
}

// The upload page sending three files whose progress the test reports; they end with the
// page.
struct MovingUploads {
    // Also reached from the source's behaviour through a plain pointer, so this object has to
    // outlive the uploads; the application's keptAlive list sees to that.
    std::shared_ptr<UploadPageFixture> fixture;
    // One entry for each upload that has begun, in the order they began: the file's size and the
    // callback that takes its progress. The callback may be empty, so it is tested before each
    // call.
    QList<std::pair<qint64, UploadProgressCallback>> reports;
};

// Replaces the source's upload with one that notes its callback and then waits, so the transfers
// move just when stepUploads reports for them and do not finish by themselves.
void openMovingUploads(ShownApplication& app, bool grid)
{
    auto moving = std::make_shared<MovingUploads>();
    moving->fixture = std::make_shared<UploadPageFixture>(&app.harness.navigator(), &app.harness.snackBar());
    UploadPageFixture& fixture = *moving->fixture;
    // One gate for all three uploads: cancelling it ends every one that is waiting.
    fixture.uploadGate = std::make_shared<Gate>();
    // A plain pointer, because the fixture owns the source that stores the function below. A
    // shared pointer captured there would make the object hold itself, and it would not be freed.
    MovingUploads* self = moving.get();
    // The captures of a coroutine lambda live in the lambda and not in the coroutine's frame. Here
    // `self` is read just before the wait, so nothing after the co_await depends on the stored
    // function still being there.
    fixture.source->behaviour = [self](const QString& fileId, UploadProgressCallback progress,
                                    CancelTokenPtr cancel) -> QCoro::Task<FileEntryDto> {
        qint64 size = 0;
        for (const auto& file : self->fixture->files)
            if (file->id() == fileId)
                size = file->size();
        self->reports.append({ size, progress });
        // A copy in the coroutine's frame keeps the gate alive for as long as this upload waits on
        // it.
        const std::shared_ptr<Gate> gate = self->fixture->uploadGate;
        // One co_await waits for one signal, so the two ways to end, the fixture's gate and the
        // upload's own cancel token, are joined into a third token. Both connections hold it by
        // shared pointer and have it as their context.
        auto either = std::make_shared<Gate>();
        QObject::connect(gate.get(), &CancelToken::canceled, either.get(), [either] { either->cancel(); });
        QObject::connect(cancel.get(), &CancelToken::canceled, either.get(), [either] { either->cancel(); });
        co_await qCoro(either.get(), &CancelToken::canceled);
        // Each end of the wait is reported as a cancellation. There is no path that returns an
        // entry, so no upload on this page becomes done.
        throw RemoteApiException(QStringLiteral("network-error"), QStringLiteral("Canceled"),
            JsonValue::object(), PeerFailure::canceled);
    };
    // Before open(), so that the page does not switch from list to grid while it is being
    // measured.
    if (grid)
        runVoidTask(fixture.settings->setGridView(true));
    // Three files of 64 MiB, 67,108,864 bytes each. stepUploads adds 256 KiB a step, which leaves
    // 255 steps, over 12 seconds at 50 ms each, before the amounts stop growing.
    fixture.open({ 64 << 20, 64 << 20, 64 << 20 });
    app.keptAlive.push_back(moving);
}

// The upload page's screen keeps nothing else alive.
void stepUploads(ShownApplication& app, int step)
{
    // The cast from void is not checked, so an opener paired with this step may put nothing but
    // MovingUploads into keptAlive.
    for (const std::shared_ptr<void>& kept : app.keptAlive) {
        auto* moving = static_cast<MovingUploads*>(kept.get());
        // Step 4 reports 1,048,576 of 67,108,864 bytes. From step 256 on the product reaches the
        // size, and the cap of size - 1 keeps the file one byte short of complete. The
        // multiplication is done in 64 bits, so a large step does not overflow.
        for (const auto& [size, progress] : std::as_const(moving->reports))
            if (progress)
                progress(std::min<qint64>(size - 1, qint64(step) * 256 * 1024), size);
    }
}

// The browser on a paired computer's folder downloading two of its files, a piece of each
// at every step; the second starts a few steps after the first, so that their reports do not
// come together.
struct MovingDownloads {
    std::shared_ptr<BrowserFixture> fixture;
    // Not owned: it points at the page that the fixture's open() returned, and is used by the
    // steps while that page is shown.
    FileBrowserPageState* page = nullptr;
    // Kept so that the step function can enqueue the second entry exactly as it was listed.
    QList<FileEntryDto> files;
};

// Opens the browser, answers its listing and starts the first download. The pieces are let through
// by stepDownloads, which also starts the second one.
void openMovingDownloads(ShownApplication& app, bool grid)
{
    auto moving = std::make_shared<MovingDownloads>();
    moving->fixture
        = std::make_shared<BrowserFixture>(false, &app.harness.navigator(), &app.harness.snackBar());
    BrowserFixture& fixture = *moving->fixture;
    if (grid)
        runVoidTask(fixture.settings().setGridView(true));
    // 4 MiB cut into 400 pieces is about 10 KiB a piece. At one piece every 50 ms a download lasts
    // some 20 seconds, longer than a short measurement.
    const QByteArray bytes(4 << 20, 'x');
    fixture.source->content = bytes;
    fixture.source->contentPieces = 400;
    moving->page = &fixture.open({ root("docs", "Documents") });
    // The first two sizes match the content the source serves. The third file is not downloaded
    // and stays a resting entry beside the moving ones.
    moving->files = { fileEntry("docs", "film.mkv", bytes.size()),
        fileEntry("docs", "song.flac", bytes.size()), fileEntry("docs", "notes.txt") };
    fixture.source->last()->answer(listing(moving->files));
    // The downloads start from a loaded page, so that their progress has rows or tiles to appear
    // on.
    spinUntil([&] { return !moving->page->loading(); });
    moving->page->downloads().enqueueDownload(root("docs", "Documents"), moving->files[0]);
    app.keptAlive.push_back(moving);
}

// The browser's screen keeps nothing else alive.
void stepDownloads(ShownApplication& app, int step)
{
    // The same unchecked cast as in stepUploads: an opener paired with this step may keep nothing
    // but MovingDownloads alive.
    for (const std::shared_ptr<void>& kept : app.keptAlive) {
        auto* moving = static_cast<MovingDownloads*>(kept.get());
        // Compared for equality, so the second download starts once if the caller counts up by one
        // and passes 4 a single time. At 50 ms a step that is about 200 ms after the first.
        if (step == 4)
            moving->page->downloads().enqueueDownload(root("docs", "Documents"), moving->files[1]);
        moving->fixture->source->letPieceThrough();
    }
}

} // namespace

// Built at the first call and kept until the program ends, so the reference and pointers to its
// entries stay valid. Rows and tiles differ just in the grid flag and in the item waited for,
// which carries the first download's file name.
const std::vector<MovingScreen>& movingScreens()
{
    static const std::vector<MovingScreen> screens {
        { "UploadPageList", [](ShownApplication& app) { openMovingUploads(app, false); }, "progressCard",
            stepUploads },
        { "UploadPageGrid", [](ShownApplication& app) { openMovingUploads(app, true); }, "progressCard",
            stepUploads },
        { "RecentTabIncomingUpload",
            [](ShownApplication& app) {
                // fillRecent is not used here because it reports 40 MiB at once. The steps begin
                // at 256 KiB and reach 40 MiB at step 160, so the progress would first jump back.
                recordThreeDevicesHistory(app.container);
                receiveLaptopUpload(app.container, QDateTime::currentMSecsSinceEpoch() - 60'000);
                showTab(app, HomeTab::recent);
            },
            "uploadCard_0",
            [](ShownApplication& app, int step) {
                app.container.read(activeUploadsProvider)
                    .setUploadProgress(QStringLiteral("s1"), QStringLiteral("f1"), qint64(step) * 256 * 1024);
            } },
        { "BrowserDownloadRows", [](ShownApplication& app) { openMovingDownloads(app, false); },
            "entryRow_film.mkv", stepDownloads },
        { "BrowserDownloadTiles", [](ShownApplication& app) { openMovingDownloads(app, true); },
            "entryTile_film.mkv", stepDownloads },
    };
    return screens;
}

// Built once, like the moving screens. The last field is left out where the screen opens over the
// home shell; the two entries that start from the welcome pages set it to true.
const std::vector<IdleScreen>& idleScreens()
{
    static const std::vector<IdleScreen> screens {
        { "BrowseTab", [](ShownApplication&) {}, "card_this_device" },
        { "ThisDevicesBrowser",
            [](ShownApplication& app) {
                // As a person opens it: the card stays busy beneath the browser until it closes.
                shareFolder(app);
                app.harness.click(QStringLiteral("card_this_device"));
            },
            "entryRow_notes.txt" },
        { "PairedComputersBrowser", openRemoteBrowser, "entryTile_holiday.jpg" },
        { "RecentTab",
            [](ShownApplication& app) {
                // Filled before the tab is shown, so that the tab opens with its history and its
                // upload card in place.
                fillRecent(app);
                showTab(app, HomeTab::recent);
            },
            "uploadCard_0" },
        { "DevicesTab",
            [](ShownApplication& app) {
                const FavoriteDeviceAction save = SaveFavoriteDeviceAction { pairedComputer() };
                // The device is saved before the tab is shown, so the tab does not open empty and
                // change afterwards.
                runVoidTask(app.container.read(favoriteDevicesProvider).dispatch(save));
                showTab(app, HomeTab::devices);
            },
            "thisDeviceHeader" },
        { "SettingsTab", [](ShownApplication& app) { showTab(app, HomeTab::settings); }, "languageRow" },
        { "AboutTab", [](ShownApplication& app) { showTab(app, HomeTab::about); }, "aboutLogo" },
        { "SettingsPage",
            [](ShownApplication& app) { app.shell->chooseDestination(int(HomeTab::settings), true); },
            "homeTabTitleBar" },
        { "WelcomePages", [](ShownApplication&) {}, "welcomePager", true },
        { "SharedFoldersPageOverTheWelcome",
            [](ShownApplication& app) {
                // "Next", "Next", "Get started": the first shared folder is asked for, and the
                // welcome's button waits beneath the page until it is closed.
                WelcomePageState* welcome = app.root->welcome();
                for (int press = 0; press < 3; ++press) {
                    app.harness.click(QStringLiteral("bottomActionButton"));
                    // Each press waits for the pager to rest before the next click: after press 0
                    // on page 1, after press 1 on page 2. Press 2 leaves the index as it is, so
                    // there just the end of the animation is awaited.
                    spinUntil([&] {
                        return !welcome->animating() && (press == 2 || welcome->pageIndex() == press + 1);
                    });
                }
            },
            "sharedFoldersPage", true },
        { "SharedFoldersPage",
            [](ShownApplication& app) {
                // Shared first, so that the page has a folder to list.
                shareFolder(app);
                leaveOpen(wendaro::openSharedFoldersPage(
                    app.container, app.harness.navigator(), app.harness.snackBar()));
            },
            "sharedFolderList" },
        { "NetworkLogPage",
            [](ShownApplication& app) {
                leaveOpen(openNetworkLogPage(app.container, app.harness.navigator(), app.harness.snackBar()));
            },
            "networkLogTabs" },
        { "LicensesPage",
            [](ShownApplication& app) {
                // Pushed directly, without an opening function, so there is no task to leave open.
                app.harness.navigator().push(
                    AppRoute::Kind::page, QStringLiteral("LicensesPage"), new LicensesPageState());
            },
            "licensesPage" },
        { "UploadPage", openUploadPage, "uploadPage" },
        { "PairRequestPage",
            [](ShownApplication& app) {
                // Installed before the provider is read below, since the request is shown through
                // what this puts there.
                installPairRequestPage(app.container, app.harness.navigator(), app.harness.snackBar());
                FavoriteDevice candidate = pairedComputer();
                // The candidate is a computer that is not paired yet, so it must not carry the
                // pair id of the saved one.
                candidate.pairId.reset();
                leaveOpen(app.container.read(hostPairRequestPageProvider)
                              .showPairRequestPage(pendingPairRequest(candidate)));
            },
            "approveButton" },
        { "ConfirmDialog",
            [](ShownApplication& app) {
                leaveOpen(showConfirmDialog(app.harness.navigator(), QStringLiteral("Clear the history?"),
                    QStringLiteral("This cannot be undone.")));
            },
            "okButton" },
        { "TextPrompt",
            [](ShownApplication& app) {
                leaveOpen(showTextPrompt(app.harness.navigator(),
                    { QStringLiteral("Rename"), QStringLiteral("report.pdf"), {}, false, true }));
            },
            "promptField" },
        { "ConfirmSheet",
            [](ShownApplication& app) {
                leaveOpen(showConfirmSheet(app.harness.navigator(),
                    { QStringLiteral("Pair with Studio-PC?"), {}, QStringLiteral("Send Pairing Request"),
                        false }));
            },
            "actionButton" },
        { "OverwriteConflictDialog",
            [](ShownApplication& app) {
                // Two names in one string, separated by a line break.
                leaveOpen(
                    showOverwriteConflictDialog(app.harness.navigator(), QStringLiteral("a.txt\nb.txt")));
            },
            "conflictNames" },
        { "FolderDialog",
            [](ShownApplication& app) {
                leaveOpen(chooseLocalFolder(&app.harness.navigator(), {}, QDir::homePath()));
            },
            "pickerEntries" },
        { "SaveFileDialog",
            [](ShownApplication& app) {
                leaveOpen(chooseSaveFileLocation(&app.harness.navigator(), QStringLiteral("report.pdf")));
            },
            "pickerEntries" },
        { "UploadFileDialog",
            [](ShownApplication& app) {
                leaveOpen(chooseLocalFiles(&app.harness.navigator(), QStringLiteral("Add files")));
            },
            "fileDialogListView" },
        { "QuickOptionsSheet", [](ShownApplication& app) { app.shell->activateFab(); }, "closeButton" },
        { "AddDeviceDialog",
            [](ShownApplication& app) {
                leaveOpen(showAddDeviceDialog(app.container, app.harness.navigator()));
            },
            "lookUpAddressRow" },
        { "PairedDeviceDialog",
            [](ShownApplication& app) {
                leaveOpen(showPairedDeviceDialog(app.harness.navigator(), pairedComputer()));
            },
            "saveButton" },
        { "AccentColorDialog",
            [](ShownApplication& app) {
                leaveOpen(showAccentColorDialog(
                    app.harness.navigator(), app.container.read(settingsProvider), std::nullopt));
            },
            "paletteTab" },
        { "LanguageDialog",
            [](ShownApplication& app) {
                leaveOpen(showLanguageDialog(
                    app.harness.navigator(), app.container.read(settingsProvider), localeSettings(), {}));
            },
            "dialogTitle" },
        { "PortDiscoveryDialog",
            [](ShownApplication& app) {
                leaveOpen(showPortDiscoveryDialog(
                    app.harness.navigator(), app.container.read(settingsProvider), &app.harness.snackBar()));
            },
            "portField" },
        { "UnavailableFolderDialog",
            [](ShownApplication& app) {
                // Described for the dialog alone: the root is not added to the settings, and
                // nothing here creates its path.
                SharedRoot root;
                root.id = QStringLiteral("gone");
                root.displayName = QStringLiteral("Gone");
                root.localPath = QStringLiteral("/nowhere/Gone");
                leaveOpen(showUnavailableFolderDialog(app.harness.navigator(), root));
            },
            "reselectButton" },
        { "RecentEntryDetails",
            [](ShownApplication& app) {
                leaveOpen(showRecentEntryDetailsSheet(app.harness.navigator(),
                    recorded(QStringLiteral("report.pdf"), RecentFileDirection::outgoing,
                        QStringLiteral("bb"), "Studio-PC"),
                    QStringLiteral("Studio-PC")));
            },
            "detailsFolder" },
    };
    return screens;
}

// frameSwapped comes from the render thread, queued: the slots run in a receiver that goes
// with the caller's frame, so that a late one is dropped rather than run on a finished one.
void waitUntilStill(QQuickWindow& window)
{
    // Declared before the watcher, and so destroyed after it: the slot cannot run on a timer that
    // is already gone. It starts now, so a window that draws nothing is left after 250 ms.
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    QObject watcher;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &watcher, [&] { sinceFrame.restart(); });
    QElapsedTimer waited;
    waited.start();
    // Each frame sets the first timer back to zero, so frames less than 250 ms apart keep the loop
    // going until the 10 seconds are over. The caller is not told which of the two ended it.
    while (sinceFrame.elapsed() < 250 && waited.elapsed() < 10'000)
        QTest::qWait(20);
}

int framesDrawnIn(QQuickWindow& window, std::chrono::milliseconds span)
{
    // A plain int is enough: the slot runs in the counter's thread, which is this one, while qWait
    // handles events. It is declared before the counter so that it outlives the connection.
    int frames = 0;
    QObject counter;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &counter, [&] { ++frames; });
    // The wait has to run the event loop, as a plain sleep would leave the queued signals
    // undelivered and the count at 0. A window drawing at 60 Hz gives about 60 for a span of 1000
    // ms, a still one 0.
    QTest::qWait(int(span.count()));
    return frames;
}

} // namespace wendaro::testing
