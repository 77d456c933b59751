/*
 * Drives a file browser page against a fake source and checks what its actions do to menus,
 * dialogs, uploads, saved files, listings and messages. Each test opens a page through a fixture,
 * answers the pending listing by hand and waits until loading ends, because the entries acted on
 * come from that listing. Dialogs are answered from handlers on the navigator's routeOpened
 * signal, connected before the action that opens them. Results are then read from the snack bar,
 * the captured log, recorded upload requests or the disk. Work that runs in the event loop is
 * awaited by polling a condition, and checks that nothing happened let the loop settle first.
 */
#include "screens/browser/browser_file_actions_page.h"
#include "screens/browser/browser_test_fixture.h"
#include "screens/common/local_path_dialogs.h"
#include "screens/common/text_prompt_dialog.h"
#include "screens/uploads/file_dialog_picker.h"
#include "screens/uploads/file_drop_target.h"
#include "support/captured_log.h"
#include "transfers/api/remote_api_exception.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Reduces the menu to its item names in menu order, so a comparison checks both content and order.
// A menu entry without an "item" value gives an empty string instead of being skipped, so it still
// breaks the comparison.
QStringList menuOf(FileBrowserActions& actions, const QString& key)
{
    QStringList names;
    for (const QVariant& item : actions.entryMenu(key))
        names.append(item.toMap().value(QStringLiteral("item")).toString());
    return names;
}

TEST(FileBrowserPageActions, ThePageHandsFileTapsAndItsButtonsToItsActions)
{
    // Declared before the fixture, so it is destroyed after it: locals go in reverse order.
    CapturedLog log;
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    const FileEntryDto file = fileEntry(QStringLiteral("docs"), QStringLiteral("a.txt"));
    fixture.source->last()->answer(listing({ file }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    ASSERT_TRUE(page.actions());
    // The property is read by name, as a binding does. An unknown name gives an invalid QVariant
    // and so a null pointer, which cannot equal the non-null getter result asserted above.
    EXPECT_EQ(page.property("actions").value<QObject*>(), page.actions());
    EXPECT_TRUE(page.actions()->writePossible());
    EXPECT_EQ(
        menuOf(*page.actions(), entryKey(file)), QStringList({ "download", "save", "rename", "delete" }));

    // A tap on a file queues its download; the source fails it, so the menu offers a retry.
    page.openEntry(entryKey(file));
    // The task may not exist yet on the first polls, hence the null check before its status is
    // read.
    ASSERT_TRUE(spinUntil([&] {
        const auto task = page.downloads().findDownloadTask(file);
        return task && task->status == DownloadStatus::failed;
    }));
    // The same menu began with "download" above; the failed task is what puts "retry" in its
    // place.
    EXPECT_EQ(menuOf(*page.actions(), entryKey(file)).first(), QStringLiteral("retry"));

    // The New-folder button asks for a name; the source's failure is shown, not swallowed.
    QStringList asked;
    QObject::connect(
        &fixture.navigator, &AppNavigator::routeOpened, &fixture.navigator, [&](AppRoute* route) {
            // The cast gives null for a route with any other state, so such routes are left alone.
            // Submitting inside the handler means the prompt is answered while routeOpened is
            // still being emitted.
            if (auto* prompt = qobject_cast<TextPromptDialogState*>(route->state())) {
                asked.append(prompt->title());
                prompt->setText(QStringLiteral("made"));
                prompt->submit();
            }
        });
    Q_EMIT page.createFolderRequested();
    ASSERT_TRUE(spinUntil([&] { return fixture.snackBar.visible(); }));
    EXPECT_EQ(asked, QStringList({ "New folder" }));
    EXPECT_TRUE(fixture.snackBar.isError());
    // A failure without a text meant for the person is shown as the general "Error"; its detail is
    // looked for in the log instead.
    EXPECT_EQ(fixture.snackBar.message(), QStringLiteral("Error"));
    EXPECT_TRUE(log.has({ "Creating a folder failed", "unused" })) << log.text().toStdString();
}

TEST(FileBrowserPageActions, AddFilesOpensTheDesktopFileDialogAndHandsItsFilesToTheUploadPage)
{
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    fixture.source->last()->answer(listing({}));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    QList<UploadPageRequest> requests;
    // Stands in for the upload page: it records the request and finishes with an empty list, as if
    // nothing had been uploaded. The body has no co_await and QCoro starts a task at once, so it
    // is done before the call returns. A body that suspended would need the lambda to stay alive,
    // since captures live in the lambda and not in the coroutine frame.
    page.pageActions().setUploadPageOpener(
        [&](UploadPageRequest request) -> QCoro::Task<QList<FileEntryDto>> {
            requests.append(request);
            co_return QList<FileEntryDto>();
        });
    const QString picked = testRoot() + QStringLiteral("/picked-for-browser.txt");
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    // Closing flushes the five buffered bytes, so the size of 5 expected at the end can be read
    // from disk.
    file.close();

    // The dialogs are not owned here, so QPointer turns null when one is destroyed. The list still
    // keeps its slot, which lets its size count every dialog opened so far.
    QList<QPointer<UploadFileDialogState>> dialogs;
    QObject::connect(
        &fixture.navigator, &AppNavigator::routeOpened, &fixture.navigator, [&](AppRoute* route) {
            if (auto* dialog = qobject_cast<UploadFileDialogState*>(route->state())) {
                EXPECT_EQ(route->view(), QStringLiteral("UploadFileDialog"));
                dialogs.append(dialog);
            }
        });
    // Cancelled: nothing opens.
    Q_EMIT page.addFilesRequested();
    ASSERT_TRUE(spinUntil([&] { return dialogs.size() == 1; }));
    dialogs.first()->cancel();
    // No event announces that a request did not come. Without this pause the check below could
    // pass before a mistaken request had a chance to arrive.
    BrowserFixture::settle();
    EXPECT_TRUE(requests.isEmpty());

    Q_EMIT page.addFilesRequested();
    // The cancelled dialog keeps its place in the list, so the second one makes the size 2.
    ASSERT_TRUE(spinUntil([&] { return dialogs.size() == 2; }));
    ASSERT_TRUE(dialogs.last());
    dialogs.last()->choose({ QUrl::fromLocalFile(picked) });
    ASSERT_TRUE(spinUntil([&] { return requests.size() == 1; }));
    EXPECT_EQ(requests.first().root.id, QStringLiteral("docs"));
    EXPECT_EQ(requests.first().relativePath, QString());
    ASSERT_EQ(requests.first().items.size(), 1);
    EXPECT_EQ(requests.first().items.first()->name(), QStringLiteral("picked-for-browser.txt"));
    EXPECT_EQ(requests.first().items.first()->size(), 5);
}

// Saving asks through the page's navigator: the save dialog for one file, starting in the
// home folder with the file's name, and the folder dialog, confirming with "Save", for
// several. The downloaded copies land where the dialogs answer; a dismissed one saves nothing
// and says nothing.
TEST(FileBrowserPageActions, SavingAsksWithTheDialogsAndCopiesWhereTheyAnswer)
{
    BrowserFixture fixture;
    // With content to deliver the source lets downloads succeed, and the same ten bytes are
    // expected back from the saved copy.
    fixture.source->content = QByteArray("0123456789");
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    const FileEntryDto a = fileEntry(QStringLiteral("docs"), QStringLiteral("a.txt"));
    const FileEntryDto b = fileEntry(QStringLiteral("docs"), QStringLiteral("b.txt"));
    fixture.source->last()->answer(listing({ a, b }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    const QString folder = testRoot() + QStringLiteral("/browser-saves");
    // Clears what an earlier run left behind; otherwise the check for an empty folder could fail
    // and the waits for saved files could pass on old copies.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));

    QStringList opened;
    // One handler serves all the steps below: it holds this variable by reference, so assigning a
    // new function changes how the next dialog is answered.
    std::function<void(AppRoute*)> answer;
    QObject::connect(
        &fixture.navigator, &AppNavigator::routeOpened, &fixture.navigator, [&](AppRoute* route) {
            opened.append(route->view());
            // The answer is put off to the event loop, so routeOpened finishes and the code that
            // opened the dialog can start waiting for it. With the route as context, the timer
            // does nothing if the route is destroyed first.
            QTimer::singleShot(0, route, [route, &answer] { answer(route); });
        });
    const auto saveDialogAnswers = [&](std::optional<QString> path) {
        // The path is copied because the returned function runs after this call has ended; a
        // reference to the parameter would dangle. An ASSERT inside leaves just this lambda, not
        // the test.
        return [&, path](AppRoute* route) {
            auto* dialog = qobject_cast<SaveFileDialogState*>(route->state());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->folder(), QDir::homePath());
            EXPECT_EQ(dialog->fileName(), QStringLiteral("a.txt"));
            if (path) {
                // A full path is given as the name although the dialog's folder is the home
                // folder. The copy is expected at that full path, so the typed path wins over the
                // folder.
                dialog->setFileName(*path);
                dialog->choose();
            } else
                route->dismiss(true);
        };
    };

    answer = saveDialogAnswers(std::nullopt);
    runVoidTask(page.actions()->runEntryMenuAction(a, EntryMenuItem::save));
    EXPECT_EQ(opened, QStringList { "SaveFileDialog" });
    EXPECT_TRUE(QDir(folder).isEmpty());

    answer = saveDialogAnswers(folder + QStringLiteral("/kept.txt"));
    runVoidTask(page.actions()->runEntryMenuAction(a, EntryMenuItem::save));
    QFile kept(folder + QStringLiteral("/kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("0123456789"));

    // Two saves have left "SaveFileDialog" in the list twice; clearing it makes the later
    // comparison cover the folder dialog alone.
    opened.clear();
    answer = [&](AppRoute* route) {
        auto* dialog = qobject_cast<FolderPickerDialogState*>(route->state());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->acceptLabel(), QStringLiteral("Save"));
        EXPECT_EQ(dialog->folder(), QDir::homePath());
        // The dialog starts in the home folder, so it must move before choosing. If the move
        // fails, the lambda returns before choose() and nothing is saved to the home folder.
        ASSERT_TRUE(dialog->goTo(folder));
        dialog->choose();
    };
    page.toggleEntrySelection(entryKey(a));
    page.toggleEntrySelection(entryKey(b));
    ASSERT_EQ(page.selectedEntries().size(), 2);
    // Unlike runEntryMenuAction this is not awaited as a task, so the two files appearing on disk
    // are the sign that it got there.
    page.actions()->saveSelected();
    ASSERT_TRUE(spinUntil([&] {
        return QFile::exists(folder + QStringLiteral("/a.txt"))
            && QFile::exists(folder + QStringLiteral("/b.txt"));
    }));
    // A single element shows that two files led to one question, not one per file.
    EXPECT_EQ(opened, QStringList { "FolderPickerDialog" });
    EXPECT_FALSE(fixture.snackBar.visible());
    // Closed as a person closes it, the page ends its downloads before the fixture goes.
    answer = [](AppRoute*) {};
    // The empty answer set above matters here: the folder lambda would fail its cast on any other
    // dialog that closing might open.
    page.closeBrowser();
    EXPECT_TRUE(fixture.waitUntilClosed());
}

// Drops files from another program on the target as the window would.
void dropOn(QQuickItem& target, const QString& path)
{
    // Both events keep a pointer to this data, so it has to outlive them. sendEvent delivers
    // before it returns, which makes a local sufficient.
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(path) });
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    // Sent straight to the item, so it needs no window or size, and the point does not decide who
    // receives it. The drop below is sent whether or not this event was accepted, so a disabled
    // region has to turn down the drop itself.
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&target, &drop);
}

TEST(FileBrowserPageActions, FilesDroppedOnThePageGoToTheFolderShownWhereOneCanWrite)
{
    BrowserFixture fixture;
    // The page starts inside "docs", named by the second argument, so a drop has a folder to go to
    // and one step back reaches the level listing both roots.
    FileBrowserPageState& page
        = fixture.open({ root("docs", "Documents"), root("music", "Music") }, QStringLiteral("docs"));
    fixture.source->last()->answer(listing({}));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    QList<UploadPageRequest> requests;
    page.pageActions().setUploadPageOpener(
        [&](UploadPageRequest request) -> QCoro::Task<QList<FileEntryDto>> {
            requests.append(request);
            co_return QList<FileEntryDto>();
        });
    FileDropRegion& region = page.pageActions().dropRegion();
    EXPECT_EQ(page.property("dropRegion").value<QObject*>(), &region);
    EXPECT_EQ(region.overlayText(), QStringLiteral("Add files to upload"));
    EXPECT_TRUE(region.enabled());
    // Declared after the fixture, so it is destroyed before the page whose region it points to.
    FileDropTarget target;
    target.setRegion(&region);
    const QString path = testRoot() + QStringLiteral("/dropped-on-browser.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();

    dropOn(target, path);
    ASSERT_TRUE(spinUntil([&] { return requests.size() == 1; }));
    EXPECT_EQ(requests.first().root.id, QStringLiteral("docs"));
    ASSERT_EQ(requests.first().items.size(), 1);
    EXPECT_EQ(requests.first().items.first()->name(), QStringLiteral("dropped-on-browser.txt"));

    // The roots level takes nothing.
    ASSERT_TRUE(page.navigateBack());
    EXPECT_FALSE(region.enabled());
    dropOn(target, path);
    BrowserFixture::settle();
    // The one request is still the first drop's; the second drop added none.
    EXPECT_EQ(requests.size(), 1);
}

TEST(FileBrowserPageActions, NoDropsOnAReadOnlyOrClosingPage)
{
    BrowserFixture readOnly;
    // The last argument opens the session without write access; the other fixtures here that leave
    // it out get a writable page.
    FileBrowserPageState& page = readOnly.open({ root("docs", "Documents") }, std::nullopt, {}, false);
    readOnly.source->last()->answer(listing({}));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    EXPECT_FALSE(page.pageActions().dropRegion().enabled());

    BrowserFixture writable;
    FileBrowserPageState& closing = writable.open({ root("docs", "Documents") });
    writable.source->last()->answer(listing({}));
    ASSERT_TRUE(spinUntil([&] { return !closing.loading(); }));
    ASSERT_TRUE(closing.pageActions().dropRegion().enabled());
    // Closing may destroy the region, so it is watched through a QPointer: being gone and being
    // disabled both count as taking no drops.
    QPointer<FileDropRegion> region(&closing.pageActions().dropRegion());
    closing.closeBrowser();
    EXPECT_TRUE(!region || !region->enabled());
    writable.waitUntilClosed();
}

TEST(FileBrowserPageActions, AReadOnlySessionOffersNoWriteAction)
{
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") }, std::nullopt, {}, false);
    const FileEntryDto file = fileEntry(QStringLiteral("docs"), QStringLiteral("a.txt"));
    fixture.source->last()->answer(listing({ file }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    EXPECT_FALSE(page.actions()->writePossible());
    EXPECT_EQ(menuOf(*page.actions(), entryKey(file)), QStringList({ "download", "save" }));
    bool opened = false;
    // Notes dialogs alone, and once set the flag stays set, so a later route of another kind
    // cannot hide one.
    QObject::connect(&fixture.navigator, &AppNavigator::routeOpened, &fixture.navigator,
        [&](AppRoute* route) { opened = opened || route->kind() == AppRoute::Kind::dialog; });
    // The signal is sent even though writing is not possible, so the refusal has to come from the
    // code behind the button and not just from the button being unavailable.
    Q_EMIT page.createFolderRequested();
    BrowserFixture::settle();
    EXPECT_FALSE(opened);
}

// The host took the write right after the session was opened: the first write it refuses
// turns the page's write actions off, so the buttons and menus stop offering them.
TEST(FileBrowserPageActions, AWriteTheHostRefusesEndsTheWriteActions)
{
    BrowserFixture fixture;
    // Unlike the general "Error" for other failures, this exception brings its own text, which is
    // expected in the snack bar unchanged.
    fixture.source->createFolderFailure = std::make_exception_ptr(
        RemoteApiException(QStringLiteral("write-not-allowed"), QStringLiteral("Write is disabled")));
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    const FileEntryDto file = fileEntry(QStringLiteral("docs"), QStringLiteral("a.txt"));
    fixture.source->last()->answer(listing({ file }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    ASSERT_TRUE(page.writeActionsEnabled());
    QObject::connect(
        &fixture.navigator, &AppNavigator::routeOpened, &fixture.navigator, [&](AppRoute* route) {
            if (auto* prompt = qobject_cast<TextPromptDialogState*>(route->state())) {
                prompt->setText(QStringLiteral("made"));
                prompt->submit();
            }
        });
    // Created after the first listing has loaded, so it counts just the changes that follow the
    // refusal. From here on its name hides the listing() helper in this test.
    QSignalSpy listing(&page, &FileBrowserPageState::listingChanged);
    Q_EMIT page.createFolderRequested();
    ASSERT_TRUE(spinUntil([&] { return fixture.snackBar.visible(); }));
    EXPECT_EQ(fixture.snackBar.message(), QStringLiteral("Write is disabled"));
    EXPECT_FALSE(page.canWrite());
    EXPECT_FALSE(page.writeActionsEnabled());
    EXPECT_GE(listing.count(), 1) << "the buttons bound to it are told";
    EXPECT_FALSE(page.actions()->writePossible());
    EXPECT_EQ(menuOf(*page.actions(), entryKey(file)), QStringList({ "download", "save" }));
    EXPECT_FALSE(page.pageActions().dropRegion().enabled());
}

// The rename ends while a folder is being opened, when a reload is not started; the delete
// arrives for a level the user went down from. Going back shows both changes.
TEST(FileBrowserPageActions, ChangesReachTheShownListAndTheLevelsBelowWithoutAReload)
{
    BrowserFixture fixture;
    fixture.source->editsSucceed = true;
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    const FileEntryDto sub = folderEntry("docs", "Sub");
    const FileEntryDto a = fileEntry("docs", "a.txt");
    const FileEntryDto b = fileEntry("docs", "b.txt");
    fixture.source->last()->answer(listing({ sub, a, b }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    QObject::connect(
        &fixture.navigator, &AppNavigator::routeOpened, &fixture.navigator, [&](AppRoute* route) {
            if (auto* prompt = qobject_cast<TextPromptDialogState*>(route->state())) {
                prompt->setText(QStringLiteral("c.txt"));
                prompt->submit();
            }
        });

    page.openEntry(entryKey(sub));
    ASSERT_TRUE(page.isOpeningFolder());
    // Kept because last() moves on with each new request; holding this one leaves the folder
    // "opening" until the test answers it.
    const auto subListing = fixture.source->last();
    runVoidTask(page.actions()->renameEntry(b));
    // The list of "docs" is still shown, since "Sub" has not been answered, and b.txt already
    // appears as c.txt.
    EXPECT_EQ(namesOf(page.visibleEntries()), QStringList({ "Sub", "a.txt", "c.txt" }));

    subListing->answer(listing({ fileEntry("docs", "Sub/inner.txt") }));
    // Three levels: the roots, "docs" and "Sub".
    ASSERT_TRUE(spinUntil([&] { return page.navigationStack().size() == 3; }));
    // Root "docs" with an empty path names the level below the one shown, so a.txt goes from there
    // while the list of "Sub" stays as it is.
    page.removeEntriesAt(QStringLiteral("docs"), QString(), { entryKey(a) });
    EXPECT_EQ(namesOf(page.visibleEntries()), QStringList({ "inner.txt" }));
    const size_t requests = fixture.source->requests.size();
    ASSERT_TRUE(page.navigateBack());
    EXPECT_EQ(namesOf(page.visibleEntries()), QStringList({ "Sub", "c.txt" }));
    // An unchanged request count proves that "Sub" and "c.txt" came from the kept level, corrected
    // in place, and not from a fresh listing.
    EXPECT_EQ(fixture.source->requests.size(), requests);
}

TEST(FileBrowserPageActions, AFailedOpenShowsThePersonsTextOnlyWhileThePageIsShownAndAlwaysLogsItsDetail)
{
    // Pairs one failure with what the person should see and what the log should hold. For the
    // host's answer that is its text "Busy" against its code "entry-busy"; for an internal failure
    // it is "Error" against the exception's own message.
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString shown;
        QString logged;
    };
    const Case cases[] = {
        { "a host's answer", std::make_exception_ptr(RemoteApiException("entry-busy", "Busy")),
            QStringLiteral("Busy"), QStringLiteral("entry-busy") },
        { "an internal failure", std::make_exception_ptr(std::runtime_error("no launcher for inode/x")),
            QStringLiteral("Error"), QStringLiteral("no launcher for inode/x") },
    };
    BrowserFixture fixture;
    // Turns off the question asked before closing, so requestClose() further down can finish with
    // no dialog to answer.
    runVoidTask(fixture.settings().setConfirmFileBrowserClose(false));
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    fixture.source->last()->answer(listing({}));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    // A local object of its own, so it is still there to be asked after the page has closed.
    BrowserFileActionsPage actionsPage(page);
    EXPECT_TRUE(actionsPage.isShown());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log and a closed snack bar for each case keep the previous case's output from
        // satisfying these checks.
        CapturedLog log;
        fixture.snackBar.close();
        actionsPage.showFailure(c.failure);
        EXPECT_TRUE(fixture.snackBar.isError());
        EXPECT_EQ(fixture.snackBar.message(), c.shown);
        EXPECT_TRUE(log.has({ "Opening or downloading failed", c.logged })) << log.text().toStdString();
    }

    page.requestClose();
    ASSERT_TRUE(fixture.waitUntilClosed());
    EXPECT_FALSE(actionsPage.isShown());
    // The last case left its "Error" showing; it must go first, or the check that the late failure
    // shows nothing would fail on the old message.
    fixture.snackBar.close();
    CapturedLog log;
    actionsPage.showFailure(std::make_exception_ptr(std::runtime_error("late failure")));
    EXPECT_FALSE(fixture.snackBar.visible());
    EXPECT_TRUE(log.has({ "Opening or downloading failed", "late failure" })) << log.text().toStdString();
}

} // namespace
} // namespace wendaro
