/*
 * Drives the browser page through a fixture whose fake source records the requests the page makes
 * and leaves them unanswered until a test answers or fails them. A test opens a page with chosen
 * roots, takes the request with last(), resolves it, and spins the event loop until the page has
 * taken the result in. Because the test decides when answers arrive, it can hold one back, deliver
 * two in the wrong order, or send one after the page is gone. The cases follow a page from its
 * first level through listing, reloading and failing to the closing question and the back order.
 */
#include "hosting/files/file_host_error.h"
#include "screens/browser/browser_test_fixture.h"
#include "screens/common/confirm_dialog.h"
#include "support/captured_log.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// With two roots and no initial root the page has no reason to enter one, so tests that open this
// list begin at the roots with nothing requested.
const QList<FileRootDto> kTwoRoots { root("docs", "Documents"), root("pics", "Pictures") };

// The first level depends on how many roots there are and whether the initial root is among them.
// The host's name is the first title at the roots, so a page inside a folder has two titles even
// when the initial path is three folders deep.
TEST(FileBrowserOpening, StartsWhereTheSessionAndTheInitialFolderSay)
{
    struct Case {
        const char* name;
        QList<FileRootDto> roots;
        std::optional<QString> initialRoot;
        QString initialPath;
        QStringList titles;
        // Empty when the page is expected to stay at the roots; the loop then checks that no
        // request was made and skips the listing steps.
        std::optional<QString> listedRoot;
        QString listedPath;
    };
    const Case cases[] {
        { "one root opens inside it", { root("docs", "Documents") }, std::nullopt, {},
            { "Studio-PC", "Documents" }, QStringLiteral("docs"), {} },
        { "several roots stay at the roots", kTwoRoots, std::nullopt, {}, { "Studio-PC" }, std::nullopt, {} },
        { "a deep path is one level", kTwoRoots, QStringLiteral("pics"), QStringLiteral("2024/summer/beach"),
            { "Studio-PC", "beach" }, QStringLiteral("pics"), QStringLiteral("2024/summer/beach") },
        { "an unknown root stays at the roots", kTwoRoots, QStringLiteral("gone"), QStringLiteral("a"),
            { "Studio-PC" }, std::nullopt, {} },
    };
    // Each case gets its own fixture, so the request count starts at zero and the check for
    // exactly one request holds for that case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserFixture fixture;
        FileBrowserPageState& page = fixture.open(c.roots, c.initialRoot, c.initialPath);
        EXPECT_EQ(page.levelTitles(), c.titles);
        if (!c.listedRoot) {
            EXPECT_TRUE(fixture.source->requests.empty());
            // At the roots the roots themselves are the entries, supplied when the page was
            // opened, which is why nothing needs to be loaded.
            EXPECT_EQ(namesOf(page.visibleEntries()).size(), c.roots.size());
            EXPECT_FALSE(page.loading());
            continue;
        }
        // This has to stop the case on failure, because the following lines dereference last().
        ASSERT_EQ(fixture.source->requests.size(), 1u);
        EXPECT_EQ(fixture.source->last()->rootId, *c.listedRoot);
        EXPECT_EQ(fixture.source->last()->relativePath, c.listedPath);
        EXPECT_EQ(page.body(), FileBrowserPageState::Body::Loading);
        // The answer reaches the page through the event loop, so the state is read after spinning
        // until loading() turns false. For the root case the path becomes "/a.txt", and for the
        // deep case "2024/summer/beach/a.txt"; both must show as "a.txt".
        fixture.source->last()->answer(listing({ fileEntry(*c.listedRoot, c.listedPath + "/a.txt") }));
        ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
        EXPECT_EQ(page.body(), FileBrowserPageState::Body::Entries);
        EXPECT_EQ(namesOf(page.visibleEntries()), QStringList { "a.txt" });
    }
}

// A single root is entered automatically, yet the roots level still lies beneath it. Going back
// uses the roots known from opening, so the request count stays at 1, and a second step back
// returns false because no level is left.
TEST(FileBrowserListing, BackFromTheOnlyRootShowsTheRootsWithoutListingThem)
{
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    fixture.source->last()->answer(listing({}));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    EXPECT_EQ(page.emptyText(), QStringLiteral("This folder is empty."));
    EXPECT_TRUE(page.navigateBack());
    EXPECT_EQ(page.levelTitles(), QStringList { "Studio-PC" });
    EXPECT_EQ(namesOf(page.visibleEntries()), QStringList { "Documents" });
    EXPECT_EQ(fixture.source->requests.size(), 1u);
    EXPECT_FALSE(page.navigateBack());
}

TEST(FileBrowserListing, OnlyTheLatestRequestIsApplied)
{
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    // Holding the request itself matters from here on: last() moves to the newest request, while
    // the test must still be able to answer older ones.
    auto first = fixture.source->last();
    first->answer(listing({ folderEntry("docs", "old"), folderEntry("docs", "work") }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));

    // A reload, then opening a folder: the reload's answer is dropped.
    page.reload();
    auto reload = fixture.source->last();
    page.openEntry(entryKey("docs", "work"));
    auto opening = fixture.source->last();
    ASSERT_NE(reload, opening);
    // Opening a folder cancels the running reload at once, before either is answered. Cancelling
    // does not stop the fake source from delivering later, which is what the test relies on below.
    EXPECT_TRUE(reload->cancel->isCanceled());
    EXPECT_EQ(page.openingEntryKey(), entryKey("docs", "work"));
    // A second folder while the first is fetched, and a reload, start nothing.
    page.openEntry(entryKey("docs", "old"));
    page.reload();
    // The two are the cancelled reload and the folder being opened, both still unanswered. A third
    // would mean that one of the two calls above had started a request.
    EXPECT_EQ(fixture.source->pending(), 2);

    // The newer request is answered first and the older one afterwards, the order in which a page
    // that applied whatever came last would end up showing stale.txt.
    opening->answer(listing({ fileEntry("docs", "work/plan.txt") }));
    ASSERT_TRUE(spinUntil([&] { return page.openingEntryKey().isEmpty(); }));
    reload->answer(listing({ fileEntry("docs", "stale.txt") }));
    // No state change is expected, so there is no condition to spin on; settling gives the late
    // answer its chance to do harm before the checks.
    BrowserFixture::settle();
    EXPECT_EQ(page.levelTitles(), (QStringList { "Studio-PC", "Documents", "work" }));
    EXPECT_EQ(namesOf(page.visibleEntries()), QStringList { "plan.txt" });
    EXPECT_FALSE(page.loading());

    // Leaving a level drops the listing still running for it.
    page.reload();
    // The listing is taken before going back and answered after it. The parent must still show its
    // own two entries, and the dropped request must not leave the page loading or in error.
    auto leftBehind = fixture.source->last();
    EXPECT_TRUE(page.navigateBack());
    leftBehind->answer(listing({ fileEntry("docs", "work/late.txt") }));
    BrowserFixture::settle();
    EXPECT_EQ(namesOf(page.visibleEntries()), (QStringList { "old", "work" }));
    EXPECT_FALSE(page.loading());
    EXPECT_FALSE(page.listingError());
}

TEST(FileBrowserListing, AFailedReloadShowsTheErrorAndRetryRecovers)
{
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    fixture.source->last()->answer(listing({ fileEntry("docs", "a.txt") }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    // Body tells the stages apart: a reload over existing entries stays at Entries while it runs,
    // turns to Error when it fails, and a later successful reload replaces both the error and the
    // old entries.
    page.reload();
    EXPECT_EQ(page.body(), FileBrowserPageState::Body::Entries) << "a reload keeps the old entries on screen";
    fixture.source->last()->fail(
        RemoteApiException(QStringLiteral("root-unavailable"), QStringLiteral("gone")));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    EXPECT_EQ(page.body(), FileBrowserPageState::Body::Error);
    EXPECT_EQ(page.errorText(), QStringLiteral("This shared folder or item is no longer accessible."));
    page.reload();
    fixture.source->last()->answer(listing({ fileEntry("docs", "b.txt") }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    EXPECT_EQ(page.body(), FileBrowserPageState::Body::Entries);
    EXPECT_EQ(namesOf(page.visibleEntries()), QStringList { "b.txt" });
}

TEST(FileBrowserListing, AFolderThatCannotBeOpenedIsReportedAndNoLevelChanges)
{
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open(kTwoRoots);
    // A root's key has an empty path. "pics" is the second root, so its spinner is expected on row
    // 1 while its listing is fetched.
    page.openEntry(entryKey("pics", ""));
    EXPECT_EQ(
        page.entryModel()->data(page.entryModel()->index(1), FileBrowserEntryModel::TrailingRole).toInt(),
        int(FileBrowserEntryModel::Trailing::Spinner));
    fixture.source->last()->fail(
        RemoteApiException(QStringLiteral("entry-busy"), QStringLiteral("Try later")));
    ASSERT_TRUE(spinUntil([&] { return page.openingEntryKey().isEmpty(); }));
    EXPECT_EQ(page.levelTitles(), QStringList { "Studio-PC" });
    // The failure belongs to the folder that was not entered, so it goes to the snack bar and the
    // roots level keeps its entries instead of turning into an error.
    EXPECT_FALSE(page.listingError());
    EXPECT_TRUE(fixture.snackBar.visible());
    EXPECT_TRUE(fixture.snackBar.isError());
    EXPECT_EQ(fixture.snackBar.message(), QStringLiteral("Try later"));
}

// The text is chosen by the kind of failure and its code, not by the message: "x" and "boom" must
// not appear. A failure that fits none of the known kinds, such as the runtime_error, gets the
// same text as a lost connection.
TEST(FileBrowserListing, ErrorTextsFollowTheKindOfFailure)
{
    struct Case {
        std::exception_ptr error;
        QString text;
    };
    const QString lost
        = QStringLiteral("The connection was lost, or this shared folder is no longer accessible.");
    const QString gone = QStringLiteral("This shared folder or item is no longer accessible.");
    const Case cases[] {
        { std::make_exception_ptr(RemoteApiException("read-not-allowed", "x")),
            QStringLiteral("Browsing is disabled on Studio-PC.") },
        { std::make_exception_ptr(RemoteApiException("root-unavailable", "x")), gone },
        { std::make_exception_ptr(RemoteApiException("entry-unavailable", "x")), gone },
        { std::make_exception_ptr(RemoteApiException("network-error", "x")), lost },
        { std::make_exception_ptr(FileHostError("entry-busy")), gone },
        { std::make_exception_ptr(std::runtime_error("boom")), lost },
    };
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open(kTwoRoots);
    for (const Case& c : cases)
        EXPECT_EQ(page.errorMessageFor(BrowserFailure::from(c.error)), c.text);
    // The snack bar shows the host's message, the local code, or the generic text while the
    // error's own text goes to the log.
    testing::CapturedLog log;
    // The log capture above has to exist before this call and the next, since the second check
    // looks for the text that was logged rather than shown.
    page.showErrorMessage(std::make_exception_ptr(FileHostError("entry-busy")));
    EXPECT_EQ(fixture.snackBar.message(), QStringLiteral("entry-busy"));
    page.showErrorMessage(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_EQ(fixture.snackBar.message(), QStringLiteral("Error"));
    EXPECT_TRUE(log.has({ "FileBrowserPage", "boom" })) << log.text().toStdString();
}

TEST(FileBrowserListing, AnUnpairedHostClosesThePageOnlyAtTheRootsOfARemoteSource)
{
    // Builds a new exception for each of the three blocks below, which differ in the source being
    // local or not and in the level shown.
    const auto unpaired
        = [] { return RemoteApiException(QStringLiteral("unpaired"), QStringLiteral("Not paired")); };
    {
        // A remote source at the roots: the failed reload closes the page, and no route is left in
        // the navigator.
        BrowserFixture fixture;
        FileBrowserPageState& page = fixture.open(kTwoRoots);
        page.reload();
        fixture.source->last()->fail(unpaired());
        EXPECT_TRUE(fixture.waitUntilClosed());
        EXPECT_TRUE(fixture.navigator.routes().isEmpty());
    }
    {
        // The same failure from a local source is shown as an ordinary listing error and the page
        // stays open.
        BrowserFixture fixture(true);
        FileBrowserPageState& page = fixture.open(kTwoRoots);
        page.reload();
        fixture.source->last()->fail(unpaired());
        ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
        EXPECT_EQ(page.body(), FileBrowserPageState::Body::Error);
        EXPECT_FALSE(fixture.pageClosed());
    }
    {
        // Remote again, but the single root was entered on opening, so the failure hits a folder
        // listing and not the roots. The page stays open with the error.
        BrowserFixture fixture;
        FileBrowserPageState& page = fixture.open({ root("docs") });
        fixture.source->last()->fail(unpaired());
        ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
        EXPECT_EQ(page.body(), FileBrowserPageState::Body::Error);
        EXPECT_FALSE(fixture.pageClosed());
    }
}

// Reloading at the roots asks for the roots, not for a folder. The answer replaces the root list
// as well as the rights: the page opens without write access and has it afterwards, and looking up
// the former root "docs" throws.
TEST(FileBrowserListing, ARootsReloadTakesTheHostsRootsAndRights)
{
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open(kTwoRoots, std::nullopt, {}, false);
    EXPECT_FALSE(page.canWrite());
    page.reload();
    ASSERT_TRUE(fixture.source->last()->roots);
    // The two flags are the write right and whether deletes go to the trash, as the checks on
    // canWrite() and deletesUseTrash() show.
    fixture.source->last()->answer(FileRootsResult { { root("music", "Music") }, true, false });
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    EXPECT_EQ(namesOf(page.visibleEntries()), QStringList { "Music" });
    EXPECT_TRUE(page.canWrite());
    EXPECT_FALSE(page.deletesUseTrash());
    EXPECT_FALSE(page.writeActionsEnabled()) << "nothing is written at the roots";
    EXPECT_EQ(page.findBrowserRoot("music").name, QStringLiteral("Music"));
    EXPECT_THROW(page.findBrowserRoot("docs"), std::invalid_argument);
}

TEST(FileBrowserListing, AnswersAfterThePageClosedChangeNothing)
{
    BrowserFixture fixture;
    fixture.settings();
    // With the confirmation switched off, requestClose() closes without a question. Left on, the
    // page would wait here for an answer that this test does not give.
    runVoidTask(fixture.settings().setConfirmFileBrowserClose(false));
    FileBrowserPageState& page = fixture.open({ root("docs") });
    auto pending = fixture.source->last();
    page.requestClose();
    EXPECT_TRUE(pending->cancel->isCanceled());
    ASSERT_TRUE(fixture.waitUntilClosed());
    // The page is already gone when this answer arrives, so the request must not reach back into
    // its state.
    pending->answer(listing({ fileEntry("docs", "late.txt") }));
    BrowserFixture::settle();
    EXPECT_FALSE(fixture.page) << "the page's state went with its route";
    EXPECT_FALSE(fixture.snackBar.visible());
}

// Answers every close question the navigator opens with `answer`, counting them.
struct CloseQuestions {
    CloseQuestions(AppNavigator& navigator, std::optional<bool> answer)
    {
        // The navigator also reports routes that are not questions, among them the page's own; the
        // cast below lets those pass untouched. With no answer given, the route is dismissed
        // instead.
        QObject::connect(&navigator, &AppNavigator::routeOpened, &context, [this, answer](AppRoute* route) {
            auto* question = qobject_cast<ConfirmDialogState*>(route->state());
            if (!question)
                return;
            titles.append(question->title());
            messages.append(question->message());
            if (answer)
                question->answer(*answer);
            else
                route->dismiss();
        });
    }
    // Owns the connection: when the struct is destroyed the navigator stops calling the lambda,
    // which captures this. It also lets a test replace one set of answers with another.
    QObject context;
    QStringList titles;
    QStringList messages;
};

TEST(FileBrowserClosing, TheCloseQuestionNamesTemporaryDownloadsOnlyForAPairedHost)
{
    // The question is asked for both kinds of source; what differs is the message, which is empty
    // for a local one because its files need no download.
    for (const bool local : { false, true }) {
        SCOPED_TRACE(local ? "local" : "remote");
        BrowserFixture fixture(local);
        CloseQuestions questions(fixture.navigator, true);
        fixture.open(kTwoRoots).requestClose();
        ASSERT_TRUE(fixture.waitUntilClosed());
        EXPECT_EQ(questions.titles, QStringList { "Close file browser?" });
        EXPECT_EQ(questions.messages,
            QStringList {
                local ? QString() : "Downloads are temporary. Save any files you need before closing." });
    }
}

// Three attempts on one page: answered no, dismissed, answered yes. After the first two closing()
// has to return to false, otherwise the next request could not ask again.
TEST(FileBrowserClosing, ADeclinedCloseLeavesThePageUsableAndAsksAgainNextTime)
{
    BrowserFixture fixture;
    auto questions = std::make_unique<CloseQuestions>(fixture.navigator, false);
    FileBrowserPageState& page = fixture.open(kTwoRoots);
    page.requestClose();
    ASSERT_TRUE(spinUntil([&] { return !page.closing(); }));
    EXPECT_EQ(questions->titles.size(), 1);
    EXPECT_FALSE(fixture.pageClosed());
    // Replacing the object drops the earlier connection and starts new counts, so the size of 1
    // below belongs to the second attempt alone.
    questions = std::make_unique<CloseQuestions>(fixture.navigator, std::nullopt);
    page.requestClose();
    ASSERT_TRUE(spinUntil([&] { return !page.closing(); }));
    EXPECT_EQ(questions->titles.size(), 1) << "a dismissed question is a no";
    questions = std::make_unique<CloseQuestions>(fixture.navigator, true);
    page.requestClose();
    ASSERT_TRUE(fixture.waitUntilClosed());
}

// Back undoes one layer at a time, from the selection inward to the page itself. The test stacks
// selection over an open filter over a folder level, then peels them off with four requests.
TEST(FileBrowserClosing, BackLeavesSelectionThenFilterThenLevelsThenCloses)
{
    BrowserFixture fixture;
    runVoidTask(fixture.settings().setConfirmFileBrowserClose(false));
    FileBrowserPageState& page = fixture.open(kTwoRoots, QStringLiteral("docs"));
    fixture.source->last()->answer(listing({ fileEntry("docs", "a.txt"), fileEntry("docs", "b.txt") }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    page.longPressEntry(entryKey("docs", "a.txt"));
    page.openFilter();
    // The selection has to be started after the filter, since opening the filter ends it. Starting
    // it does not close the filter, so both layers exist together.
    page.enterSelectionMode(entryKey("docs", "b.txt"));
    ASSERT_TRUE(page.selectionMode());
    // Opening the filter ended selection mode; start it again over the open filter.
    ASSERT_TRUE(page.filterVisible());

    page.handleBackRequest();
    EXPECT_FALSE(page.selectionMode());
    EXPECT_TRUE(page.filterVisible());
    page.handleBackRequest();
    EXPECT_FALSE(page.filterVisible());
    // The filter was closed without leaving the folder: the two titles are still the host and
    // "Documents".
    EXPECT_EQ(page.levelTitles().size(), 2);
    page.handleBackRequest();
    EXPECT_EQ(page.levelTitles().size(), 1);
    EXPECT_FALSE(fixture.pageClosed());
    // At the roots, with nothing left to undo, the same request closes the page, directly because
    // the confirmation is off.
    page.handleBackRequest();
    EXPECT_TRUE(fixture.waitUntilClosed());
}

} // namespace
} // namespace wendaro
