/*
 * Checks what the browser page makes of a listing on screen: order, filter, focus, selection,
 * bars, scroll position and the texts of the rows. The first tests call the sort function
 * directly; the rest open a page over the fixture's fake source, answer its listing and then act
 * as the view would, with keys, taps and reported scroll offsets. Results are read from the page's
 * state and from the entry model, which have to agree. Some changes, such as filter text, take
 * effect after a pause, so those tests spin until the state arrives before checking it.
 */
#include "screens/browser/browser_sort.h"
#include "screens/browser/browser_test_fixture.h"
#include "transfers/api/remote_api_exception.h"

#include <functional>
#include <gtest/gtest.h>
#include <QSignalSpy>
#include <stdexcept>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// Folders precede files in both directions; turning the direction reverses the order inside the
// two groups, not the groups. Names compare without regard to case, so "alpha" comes before
// "Zeta".
TEST(BrowserSort, FoldersFirstThenTheFieldThenTheName)
{
    // Files carry a size and then a modified time, folders a modified time alone. The set contains
    // a tie in size (20 twice), a real 0 beside a missing value, and names that a case-sensitive
    // sort would order differently.
    const QList<FileEntryDto> entries {
        fileEntry("r", "b.txt", 20, 300),
        fileEntry("r", "A.txt", 20, 100),
        fileEntry("r", "zero.bin", 0, 0),
        fileEntry("r", "unknown", std::nullopt, std::nullopt),
        folderEntry("r", "Zeta", 50),
        folderEntry("r", "alpha", 900),
        fileEntry("r", "c.doc", 5, 200),
    };
    struct Case {
        BrowserSortField field;
        bool ascending;
        QStringList names;
    };
    // Modified ascending, traced: Zeta (50) and alpha (900) among the folders, then unknown
    // without a time, zero.bin at 0, A.txt at 100, c.doc at 200 and b.txt at 300. By type, the
    // file without an extension comes first, then bin, doc and txt, with the two txt files ordered
    // by name.
    const Case cases[] {
        { BrowserSortField::name, true,
            { "alpha", "Zeta", "A.txt", "b.txt", "c.doc", "unknown", "zero.bin" } },
        { BrowserSortField::name, false,
            { "Zeta", "alpha", "zero.bin", "unknown", "c.doc", "b.txt", "A.txt" } },
        // Equal sizes fall back to the name, turned round with the direction; no size sorts
        // before a size of 0.
        { BrowserSortField::size, true,
            { "alpha", "Zeta", "unknown", "zero.bin", "c.doc", "A.txt", "b.txt" } },
        { BrowserSortField::size, false,
            { "Zeta", "alpha", "b.txt", "A.txt", "c.doc", "zero.bin", "unknown" } },
        { BrowserSortField::modified, true,
            { "Zeta", "alpha", "unknown", "zero.bin", "A.txt", "c.doc", "b.txt" } },
        { BrowserSortField::type, true,
            { "alpha", "Zeta", "unknown", "zero.bin", "c.doc", "A.txt", "b.txt" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.field)) + (c.ascending ? " ascending" : " descending"));
        EXPECT_EQ(namesOf(filterAndSortEntries(entries, {}, c.field, c.ascending)), c.names);
    }
}

// Blanks around the text are trimmed, so three spaces filter nothing. What remains is matched
// literally: "*" is no wildcard, and "r/n" finds nothing because the name is searched, not the
// root or path in front of it.
TEST(BrowserSort, TheFilterMatchesPartOfTheNameInAnyCase)
{
    const QList<FileEntryDto> entries { fileEntry("r", "Report.PDF"), fileEntry("r", "notes.txt"),
        folderEntry("r", "REPORTS") };
    const std::pair<QString, QStringList> cases[] {
        { "   ", { "REPORTS", "notes.txt", "Report.PDF" } },
        { "report", { "REPORTS", "Report.PDF" } },
        { " PDF ", { "Report.PDF" } },
        { "*.txt", {} },
        { "r/n", {} },
    };
    for (const auto& [filter, names] : cases)
        EXPECT_EQ(namesOf(filterAndSortEntries(entries, filter, BrowserSortField::name, true)), names)
            << filter.toStdString();
}

// A browser inside the one root "docs" with the given entries listed.
struct BrowserViewState : ::testing::Test {
    // Returns once the listing has been applied, so callers can act on the entries at once. The
    // wait uses EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    FileBrowserPageState& openWith(QList<FileEntryDto> entries, bool truncated = false)
    {
        FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
        fixture.source->last()->answer(listing(std::move(entries), truncated));
        EXPECT_TRUE(spinUntil([&] { return !page.loading(); }));
        return page;
    }
    // Numbers are padded to two digits so that name order is number order: f02 sorts before f10.
    // This holds for up to 100 files, the largest count used here, and lets a test read a row's
    // index off its name.
    static QList<FileEntryDto> files(int count)
    {
        QList<FileEntryDto> entries;
        for (int i = 0; i < count; ++i)
            entries.append(fileEntry("docs", QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
        return entries;
    }
    static QString key(const QString& path) { return entryKey("docs", path); }
    // Sends a key as if it came from outside the filter field, which is the final true. Tests that
    // type inside the field call handleKey() themselves with false there.
    static bool press(FileBrowserPageState& page, int key, Qt::KeyboardModifiers modifiers = {},
        const QString& text = {}, bool repeat = false)
    {
        return page.handleKey(key, int(modifiers), text, repeat, true);
    }

    BrowserFixture fixture;
};

TEST_F(BrowserViewState, ChoosingTheSortFieldAgainTurnsTheDirection)
{
    FileBrowserPageState& page = openWith({ fileEntry("docs", "a.txt", 1), fileEntry("docs", "b.txt", 2) });
    EXPECT_EQ(namesOf(page.visibleEntries()), (QStringList { "a.txt", "b.txt" }));
    EXPECT_EQ(page.sortLabels(), QStringList({ "Name \u2191", "Date", "Size", "Type" }));
    // Name ascending is the starting order, so choosing name again turns it to descending.
    // Choosing another field afterwards begins ascending again instead of inheriting the turned
    // direction.
    page.chooseSort(int(BrowserSortField::name));
    EXPECT_FALSE(page.sortAscending());
    EXPECT_EQ(namesOf(page.visibleEntries()), (QStringList { "b.txt", "a.txt" }));
    EXPECT_EQ(page.sortLabels(), QStringList({ "Name \u2193", "Date", "Size", "Type" }));
    page.chooseSort(int(BrowserSortField::size));
    EXPECT_TRUE(page.sortAscending());
    EXPECT_EQ(page.sortField(), BrowserSortField::size);
    EXPECT_EQ(page.sortLabels(), QStringList({ "Name", "Date", "Size \u2191", "Type" }));
    // Size ascending puts the 1-byte a.txt first; reading it through the model shows that the
    // drawn rows were reordered too.
    EXPECT_EQ(
        page.entryModel()->data(page.entryModel()->index(0), FileBrowserEntryModel::NameRole).toString(),
        QStringLiteral("a.txt"));
}

// Typing changes the text at once but the entries only after a pause, so the count is first
// checked unchanged and then waited for. Entering a folder closes the filter and empties its text,
// so the new level shows what it contains.
TEST_F(BrowserViewState, TheFilterTakesEffectAfterItsPauseAndIsClearedOnANewLevel)
{
    FileBrowserPageState& page = openWith(
        { folderEntry("docs", "Photos"), fileEntry("docs", "photo.jpg"), fileEntry("docs", "notes.txt") });
    EXPECT_EQ(page.filterHint(), QStringLiteral("Search"));
    page.openFilter(QStringLiteral("p"));
    EXPECT_TRUE(page.filterVisible());
    EXPECT_EQ(page.filterText(), QStringLiteral("p"));
    page.setFilterText(QStringLiteral("PHOTO"));
    EXPECT_EQ(page.visibleCount(), 3) << "nothing changes before the pause";
    ASSERT_TRUE(spinUntil([&] { return page.visibleCount() == 2; }));
    // Filtering everything away gives the Empty body with a text of its own, different from the
    // one for a folder that has nothing in it.
    page.setFilterText(QStringLiteral("nothing"));
    ASSERT_TRUE(spinUntil([&] { return page.body() == FileBrowserPageState::Body::Empty; }));
    EXPECT_EQ(page.emptyText(), QStringLiteral("No matching files or folders."));

    page.openEntry(key("Photos")); // not visible under this filter: nothing happens
    EXPECT_EQ(fixture.source->pending(), 0);
    page.setFilterText(QStringLiteral("photos"));
    ASSERT_TRUE(spinUntil([&] { return page.visibleCount() == 1; }));
    page.openEntry(key("Photos"));
    // The second argument marks the listing as truncated. The hint and the notice then change,
    // because a search can cover just the items received, here 1, and not the whole folder.
    fixture.source->last()->answer(listing({ fileEntry("docs", "Photos/a.jpg") }, true));
    ASSERT_TRUE(spinUntil([&] { return page.levelTitles().size() == 3; }));
    EXPECT_FALSE(page.filterVisible());
    EXPECT_TRUE(page.filterText().isEmpty());
    EXPECT_EQ(page.visibleCount(), 1);
    EXPECT_EQ(page.filterHint(), QStringLiteral("Filter displayed items"));
    EXPECT_EQ(page.truncatedNotice(),
        QStringLiteral("Showing the first 1 items. Search only filters the items shown."));
}

// A key opens the filter when its text is printable, and that text becomes the first character.
// Control+A and Tab also deliver text, but as control characters, and must not open it.
TEST_F(BrowserViewState, TypingOpensTheFilterAndItsKeysCloseIt)
{
    FileBrowserPageState& page = openWith(files(3));
    // The return value is left open on purpose: the expression fails only if the key was handled
    // and the filter also opened.
    EXPECT_FALSE(press(page, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01")) && page.filterVisible())
        << "Control+A selects, it is no filter text";
    EXPECT_TRUE(page.selectionMode());
    page.clearSelection();
    EXPECT_FALSE(press(page, Qt::Key_Tab, {}, QStringLiteral("\t")));
    EXPECT_FALSE(page.filterVisible());
    EXPECT_TRUE(press(page, Qt::Key_F, {}, QStringLiteral("f")));
    EXPECT_TRUE(page.filterVisible());
    EXPECT_EQ(page.filterText(), QStringLiteral("f"));
    // In the field: Backspace in a non-empty field is the field's own.
    EXPECT_FALSE(page.handleKey(Qt::Key_Backspace, 0, {}, false, false));
    // An empty field has nothing for Backspace to delete, so the page takes the key and closes the
    // filter. A moment earlier, with "f" in the field, it was left to the field.
    page.setFilterText({});
    EXPECT_TRUE(page.handleKey(Qt::Key_Backspace, 0, {}, false, false));
    EXPECT_FALSE(page.filterVisible());
    EXPECT_TRUE(press(page, Qt::Key_X, {}, QStringLiteral("x")));
    // Escape closes the filter even with text in it, and clears that text.
    EXPECT_TRUE(page.handleKey(Qt::Key_Escape, 0, QStringLiteral("\x1b"), false, false));
    EXPECT_FALSE(page.filterVisible());
    EXPECT_TRUE(page.filterText().isEmpty());
}

// The rows the views draw and the entries the page acts on stay one list, in the order and
// under the filter chosen, when an action edits the folder shown.
TEST_F(BrowserViewState, EditedEntriesTakeTheirPlaceInTheSortAndUnderTheFilter)
{
    FileBrowserPageState& page = openWith({ fileEntry("docs", "a.txt", 10), fileEntry("docs", "b.txt", 20),
        fileEntry("docs", "c.txt", 30), folderEntry("docs", "Zed") });
    FileBrowserEntryModel& model = *page.entryModel();
    // Reads the rows through the model, as a view would, so that they can be compared with the
    // page's own list after each step.
    const auto rows = [&] {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names.append(model.data(model.index(row), FileBrowserEntryModel::NameRole).toString());
        return names;
    };
    // Sets field and direction together. Choosing the field from the menu would instead turn the
    // direction when it is the current one.
    page.setSort(BrowserSortField::size, false);
    struct Step {
        const char* name;
        std::function<void()> edit;
        QStringList shown;
    };
    // The steps build on each other, so their order matters. The hidden d.txt of 60 bytes shows up
    // once the filter closes, ahead of a.txt, which grew to 40, while the removed ab.txt stays
    // gone.
    const Step steps[] {
        { "sorted", [] {}, { "Zed", "c.txt", "b.txt", "a.txt" } },
        { "a file grows past the others",
            [&] { page.replaceEntryAt("docs", {}, key("a.txt"), fileEntry("docs", "a.txt", 40)); },
            { "Zed", "a.txt", "c.txt", "b.txt" } },
        { "filtered", [&] { page.setFilterText(QStringLiteral("A")); }, { "a.txt" } },
        { "a new match goes to its place",
            [&] { page.appendEntryAt("docs", {}, fileEntry("docs", "ab.txt", 50)); }, { "ab.txt", "a.txt" } },
        { "a new entry the filter hides",
            [&] { page.appendEntryAt("docs", {}, fileEntry("docs", "d.txt", 60)); }, { "ab.txt", "a.txt" } },
        { "a removed match", [&] { page.removeEntriesAt("docs", {}, { key("ab.txt") }); }, { "a.txt" } },
        { "the filter closed", [&] { page.closeFilter(); }, { "Zed", "d.txt", "a.txt", "c.txt", "b.txt" } },
        { "ascending", [&] { page.setSort(BrowserSortField::size, true); },
            { "Zed", "b.txt", "c.txt", "a.txt", "d.txt" } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        // The wait is for the steps that change the filter text, which take effect after its
        // pause. It stops the test on failure because later steps start from this one's result.
        ASSERT_TRUE(spinUntil([&] { return page.visibleCount() == step.shown.size(); }));
        EXPECT_EQ(namesOf(page.visibleEntries()), step.shown);
        EXPECT_EQ(rows(), step.shown);
    }
}

TEST_F(BrowserViewState, ArrowKeysMoveTheFocusInTheListAndInTheGridMirroredRightToLeft)
{
    FileBrowserPageState& page = openWith(files(12));
    page.setViewportWidth(700); // three columns in the grid
    ASSERT_EQ(page.gridColumns(), 3);
    struct Case {
        const char* name;
        bool grid;
        bool rightToLeft;
        QList<int> keys;
        QString focused;
    };
    // In the grid Down moves by a row of three, so f00, f03, f06. Right to left turns the arrows
    // round: End takes f11 and two steps to the right lead back to f09. A grid page of three rows
    // is nine entries, from f00 to f09.
    const Case cases[] {
        { "down from nothing takes the first", false, false, { Qt::Key_Down }, "f00.txt" },
        { "up from nothing takes the last", false, false, { Qt::Key_Up }, "f11.txt" },
        { "list rows", false, false, { Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up }, "f01.txt" },
        { "left and right do nothing in the list", false, false,
            { Qt::Key_Down, Qt::Key_Right, Qt::Key_Right }, "f00.txt" },
        { "grid rows", true, false, { Qt::Key_Down, Qt::Key_Down, Qt::Key_Down }, "f06.txt" },
        { "grid right", true, false, { Qt::Key_Down, Qt::Key_Right, Qt::Key_Right }, "f02.txt" },
        { "grid right, right to left", true, true, { Qt::Key_End, Qt::Key_Right, Qt::Key_Right }, "f09.txt" },
        { "grid left, right to left", true, true, { Qt::Key_Home, Qt::Key_Left }, "f01.txt" },
        { "limited to the ends", false, false, { Qt::Key_End, Qt::Key_Down, Qt::Key_PageDown }, "f11.txt" },
        { "a page without a laid-out list is 8 rows", false, false, { Qt::Key_Home, Qt::Key_PageDown },
            "f08.txt" },
        { "a grid page is three rows", true, false, { Qt::Key_Home, Qt::Key_PageDown }, "f09.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view mode is a stored setting and outlives a case, so it is set for each one, as are
        // the direction and the focus. Without clearing the focus, the first Down would continue
        // from the previous case.
        runVoidTask(fixture.settings().setGridView(c.grid));
        page.setRightToLeft(c.rightToLeft);
        page.clearFocusedEntry();
        for (int key : c.keys)
            press(page, key);
        EXPECT_EQ(page.focusedKey(), key(c.focused));
        EXPECT_FALSE(page.selectionMode());
    }
    runVoidTask(fixture.settings().setGridView(false));
    // The height replaces the fixed page of 8 rows used until now: Down focuses f00 and PageDown
    // goes ten further, to f10.
    page.setViewportHeight(4 + 10 * 64); // ten rows of 64 below the list's top margin
    page.clearFocusedEntry();
    press(page, Qt::Key_Down);
    press(page, Qt::Key_PageDown);
    EXPECT_EQ(page.focusedKey(), key("f10.txt"));
    // Outside selection mode and without a filter, Escape still has something to do: it drops the
    // focus.
    EXPECT_TRUE(press(page, Qt::Key_Escape));
    EXPECT_TRUE(page.focusedKey().isEmpty());
}

// A page is what the view shows whole: rows of at least 64 px below the list's top margin,
// or square tiles as wide as the grid's width shared out among its columns.
TEST_F(BrowserViewState, PageDownMovesByTheRowsOrTilesTheViewShowsWhole)
{
    FileBrowserPageState& page = openWith(files(30));
    struct Case {
        const char* name;
        bool grid;
        double width;
        double height;
        QString focused;
    };
    // A partly visible row does not count: 4 + 6 * 64 - 1 leaves 383 px below the margin, which
    // holds five rows of 64. A view lower than one row still moves by one, or PageDown would stand
    // still. In the grid whole rows are multiplied by columns, so 500 px over 245 px tiles gives 2
    // * 4 = 8.
    const Case cases[] {
        { "five rows", false, 600, 4 + 5 * 64, "f05.txt" },
        { "a sixth row cut off", false, 600, 4 + 6 * 64 - 1, "f05.txt" },
        { "a row at least", false, 600, 30, "f01.txt" },
        { "one row of 226 px tiles in three columns", true, 700, 400, "f03.txt" },
        { "two rows of 226 px tiles", true, 700, 2 * 226, "f06.txt" },
        { "two rows of 245 px tiles in four columns", true, 1000, 500, "f08.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runVoidTask(fixture.settings().setGridView(c.grid));
        page.setViewportWidth(c.width);
        page.setViewportHeight(c.height);
        page.clearFocusedEntry();
        // Focuses f00 first, so the number in the expected name is the distance PageDown moved.
        press(page, Qt::Key_Down);
        press(page, Qt::Key_PageDown);
        EXPECT_EQ(page.focusedKey(), key(c.focused));
    }
}

// The first Shift+Down starts at f00, which becomes the anchor. Later steps select the range
// between anchor and focus afresh, so moving back up shrinks it from three entries to two instead
// of leaving f02 selected.
TEST_F(BrowserViewState, ShiftExtendsTheSelectionFromTheAnchor)
{
    FileBrowserPageState& page = openWith(files(6));
    press(page, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(page.selectionMode());
    EXPECT_FALSE(page.barsVisible());
    EXPECT_EQ(namesOf(page.selectedEntries()), QStringList { "f00.txt" });
    press(page, Qt::Key_Down, Qt::ShiftModifier);
    press(page, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(namesOf(page.selectedEntries()), (QStringList { "f00.txt", "f01.txt", "f02.txt" }));
    press(page, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(namesOf(page.selectedEntries()), (QStringList { "f00.txt", "f01.txt" }));
    // End takes the range to the last entry and leaves the focus on f05; that is the entry Space
    // then removes and Enter adds again.
    press(page, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(page.selectedCount(), 6);
    // Space toggles the focused entry; Enter in selection mode toggles too.
    press(page, Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_EQ(page.selectedCount(), 5);
    press(page, Qt::Key_Return, {}, QStringLiteral("\r"));
    EXPECT_EQ(page.selectedCount(), 6);
    // Enter did not open anything: in selection mode it toggles and sends no request.
    EXPECT_EQ(fixture.source->pending(), 0);
}

TEST_F(BrowserViewState, SelectionCommandsAndTheirEnds)
{
    FileBrowserPageState& page = openWith(files(4));
    // A long press does three things at once: it starts selection mode, selects the entry and
    // makes it the anchor for later ranges.
    page.longPressEntry(key("f01.txt"));
    EXPECT_TRUE(page.selectionMode());
    EXPECT_EQ(page.anchorKey(), key("f01.txt"));
    EXPECT_TRUE(page.selectAllEnabled());
    page.toggleEntrySelection(key("f03.txt"));
    EXPECT_EQ(page.anchorKey(), key("f03.txt"));
    // Unselecting the anchor must not leave it pointing at an entry that is no longer selected, so
    // it passes to f01, the one still selected.
    page.toggleEntrySelection(key("f03.txt"));
    EXPECT_EQ(page.anchorKey(), key("f01.txt")) << "the first selected entry takes over the anchor";
    page.invertSelection();
    EXPECT_EQ(namesOf(page.selectedEntries()), (QStringList { "f00.txt", "f02.txt", "f03.txt" }));
    page.selectAllVisible();
    EXPECT_EQ(page.selectedCount(), 4);
    EXPECT_FALSE(page.selectAllEnabled());
    // Inverting a full selection leaves it empty, which ends selection mode and brings the bars
    // back.
    page.invertSelection();
    EXPECT_FALSE(page.selectionMode()) << "inverting everything selects nothing";
    EXPECT_TRUE(page.barsVisible());

    // Started without an entry, the mode is allowed to have an empty selection. It ends when the
    // last selected entry is taken out, not merely because the count is 0.
    page.enterSelectionMode();
    EXPECT_TRUE(page.selectionMode());
    EXPECT_EQ(page.selectedCount(), 0);
    page.toggleEntrySelection(key("f00.txt"));
    page.toggleEntrySelection(key("f00.txt"));
    EXPECT_FALSE(page.selectionMode()) << "the last one unselected ends selection mode";

    // Entries the filter hides stay selected but are not acted on.
    page.selectAllVisible();
    // Setting the text leaves the selection alone, unlike opening the filter. The keys of hidden
    // entries are kept, so selectedKeys() has four while selectedEntries(), which actions work on,
    // has the one still visible.
    page.setFilterText(QStringLiteral("f00"));
    ASSERT_TRUE(spinUntil([&] { return page.visibleCount() == 1; }));
    EXPECT_EQ(page.selectedKeys().size(), 4);
    EXPECT_EQ(namesOf(page.selectedEntries()), QStringList { "f00.txt" });
    EXPECT_EQ(
        page.entryModel()->data(page.entryModel()->index(0), FileBrowserEntryModel::TrailingRole).toInt(),
        int(FileBrowserEntryModel::Trailing::CheckBox));
}

// The page opens folders itself by requesting their listing, but passes files on through a signal.
// In selection mode the same tap merely toggles, for both kinds.
TEST_F(BrowserViewState, ATapOpensAFolderHandsAFileOnOrTogglesInSelectionMode)
{
    FileBrowserPageState& page = openWith({ folderEntry("docs", "Work"), fileEntry("docs", "a.txt") });
    QSignalSpy activated(&page, &FileBrowserPageState::fileActivated);
    page.openEntry(key("a.txt"));
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), key("a.txt"));
    EXPECT_EQ(fixture.source->pending(), 0);

    page.longPressEntry(key("a.txt"));
    page.openEntry(key("Work"));
    // The entries come back in the order shown, folder first, although a.txt was selected before
    // Work.
    EXPECT_EQ(namesOf(page.selectedEntries()), (QStringList { "Work", "a.txt" }));
    EXPECT_EQ(fixture.source->pending(), 0);
    page.openEntry(key("a.txt"));
    // The signal count is unchanged: this tap unselected the file instead of activating it.
    EXPECT_EQ(activated.size(), 1);
    page.clearSelection();

    // Enter on the focused entry opens it as a tap does.
    press(page, Qt::Key_Home);
    EXPECT_TRUE(press(page, Qt::Key_Return, {}, QStringLiteral("\r")));
    ASSERT_EQ(fixture.source->pending(), 1);
    EXPECT_EQ(fixture.source->last()->relativePath, QStringLiteral("Work"));
    fixture.source->last()->answer(listing({}));
    ASSERT_TRUE(spinUntil([&] { return page.levelTitles().size() == 3; }));
    EXPECT_EQ(page.levelTitles().last(), QStringLiteral("Work"));
    // The focused key belonged to the level just left, so the new level begins without one.
    EXPECT_TRUE(page.focusedKey().isEmpty());

    // From the roots, a root opens at its top under its own name.
    page.jumpToLevel(0);
    // Level 0 is the roots. The root's key and the requested path are both empty here, and the
    // title has to come from the root's name because the path offers none.
    page.openEntry(entryKey("docs", ""));
    EXPECT_EQ(fixture.source->last()->relativePath, QString());
    fixture.source->last()->answer(listing({}));
    ASSERT_TRUE(spinUntil([&] { return page.levelTitles().size() == 2; }));
    EXPECT_EQ(page.levelTitles().last(), QStringLiteral("Documents"));
}

TEST_F(BrowserViewState, TheBarsHideWhileScrollingDownAndReturnUpOrAtTheEnds)
{
    FileBrowserPageState& page = openWith(files(40));
    // The offsets are reported one after another and judged against earlier ones, so a step cannot
    // be moved or removed alone. The list runs from 0 to 1000, and at either end the bars are
    // shown.
    struct Step {
        double offset;
        bool barsVisible;
    };
    // A scroll down that the view lands a fraction back on a whole pixel keeps them hidden; a
    // slow way up shows them once it has gone a pixel.
    const Step steps[] { { 100, false }, { 300, false }, { 290, true }, { 400, false }, { 1000, true },
        { 500, true }, { 600, false }, { 601.4, false }, { 601, false }, { 600.5, false }, { 600.3, true },
        { 0, true } };
    // The pixel of tolerance is counted from the furthest point reached, not from the last report.
    // From 601.4, the step to 600.5 is 0.9 px back and keeps the bars hidden; 600.3 is 1.1 px back
    // and shows them.
    for (const Step& step : steps) {
        page.reportListScroll(step.offset, 0, 1000);
        EXPECT_EQ(page.barsVisible(), step.barsVisible) << step.offset;
    }
    page.reportListScroll(200, 0, 1000);
    ASSERT_FALSE(page.barsVisible());
    page.showBars();
    EXPECT_TRUE(page.barsVisible());
    // Selection mode keeps the bars as they are.
    page.enterSelectionMode();
    // Selecting hid the bars. These two reports go upwards, which would normally show them, but in
    // selection mode they stay hidden until the selection is cleared.
    page.reportListScroll(100, 0, 1000);
    page.reportListScroll(50, 0, 1000);
    EXPECT_FALSE(page.barsVisible());
    page.clearSelection();
    EXPECT_TRUE(page.barsVisible());
}

// Rows of 48 px, of which the view builds only those within a screen of what it shows.
class FakeViewport : public EntryViewport {
public:
    explicit FakeViewport(int count)
        : m_count(count)
    {
    }
    double current = 0;
    QList<double> jumps;
    QList<std::pair<double, int>> animations;
    // animateTo() hands this out and does not complete it, so the scroll lasts until the test ends
    // it. That makes the state during the animation observable.
    CompletionSignal scrolled;

    bool isLaidOut() const override { return true; }
    double offset() const override { return current; }
    // For 100 rows this is 4800 - 400 = 4400, the furthest offset at which the view is still full.
    double maxOffset() const override { return m_count * 48.0 - height(); }
    double height() const override { return 400; }
    // An entry more than one view height above the top, or more than two below it, has no
    // position, like a row a lazy list has not built. This is what forces the page to estimate and
    // jump first.
    std::optional<double> tileTop(int index) const override
    {
        const double top = index * 48.0;
        if (top < current - height() || top > current + 2 * height())
            return std::nullopt;
        return top;
    }
    // Moves at once, so a tileTop() call right after it already sees the rows around the new
    // offset.
    void jumpTo(double offset) override
    {
        jumps.append(offset);
        current = offset;
    }
    CompletionSignal animateTo(double offset, int durationMs) override
    {
        animations.append({ offset, durationMs });
        return scrolled;
    }

private:
    int m_count;
};

TEST_F(BrowserViewState, RevealJumpsNearAnEntryNotBuiltThenScrollsItToAQuarterOfTheView)
{
    FileBrowserPageState& page = openWith(files(100));
    auto owned = std::make_unique<FakeViewport>(100);
    // The page takes ownership of the viewport in the next line; this reference is how the test
    // still reads what was called on it, and it is valid while the page keeps it.
    FakeViewport& viewport = *owned;
    page.setEntryViewport(std::move(owned));
    // Scrolls down so that the bars are hidden beforehand; otherwise their return at the end of
    // the reveal would prove nothing.
    page.reportListScroll(300, 0, viewport.maxOffset());
    ASSERT_FALSE(page.barsVisible());

    page.revealEntry(key(QStringLiteral("f80.txt")));
    ASSERT_TRUE(spinUntil([&] { return !viewport.animations.isEmpty(); }));
    // 80 of 99 rows down the 4400 px the list can scroll.
    ASSERT_EQ(viewport.jumps.size(), 1);
    // About 3555.6. The jump is an estimate from the row's index, good enough to bring row 80
    // within the range where tileTop() knows it; the exact target comes from that position
    // afterwards.
    EXPECT_NEAR(viewport.jumps.first(), 4400.0 * 80 / 99, 0.01);
    // The row's top at 3840 comes to 100 px below the view's top: 184 px on, in 415 ms.
    EXPECT_DOUBLE_EQ(viewport.animations.first().first, 3840.0 - 100);
    EXPECT_EQ(viewport.animations.first().second, 415);
    EXPECT_FALSE(page.barsVisible()) << "the bars wait for the scroll to end";
    // Ending the scroll is what finishes the reveal: its key is cleared and the bars return.
    viewport.scrolled.complete();
    ASSERT_TRUE(spinUntil([&] { return !page.revealKey(); }));
    EXPECT_TRUE(page.barsVisible());

    // Short and long ways take at least 350 ms and at most 900 ms.
    EXPECT_EQ(FileBrowserPageState::revealDurationMs(0, 400), 350);
    // The values fit 350 ms plus 140 ms for each view height scrolled: one height gives 490, and
    // ten would give 1750, which is cut to 900. The 184 px above are 0.46 of a height, hence 415.
    EXPECT_EQ(FileBrowserPageState::revealDurationMs(400, 400), 490);
    EXPECT_EQ(FileBrowserPageState::revealDurationMs(4000, 400), 900);
}

// The last reported offset is kept with its level. A new level starts at 0, and going back asks
// the view for the 240 stored before, not for the 60 reported in the folder just left.
TEST_F(BrowserViewState, ALevelReturnsToItsSavedOffset)
{
    FileBrowserPageState& page = openWith({ folderEntry("docs", "Deep") });
    // Created after the first listing, so the requests counted are those from entering the folder
    // and from going back.
    QSignalSpy offsets(&page, &FileBrowserPageState::listOffsetRequested);
    page.reportListScroll(240, 0, 1000);
    page.openEntry(key("Deep"));
    fixture.source->last()->answer(listing(files(3)));
    ASSERT_TRUE(spinUntil([&] { return offsets.size() == 1; }));
    EXPECT_EQ(offsets.at(0).at(0).toDouble(), 0.0);
    page.reportListScroll(60, 0, 1000);
    EXPECT_FALSE(page.barsVisible());
    page.navigateBack();
    ASSERT_TRUE(spinUntil([&] { return offsets.size() == 2; }));
    EXPECT_EQ(offsets.at(1).at(0).toDouble(), 240.0);
    // The bars were hidden by scrolling in the folder; changing the level shows them again, even
    // though the restored offset is not at the top.
    EXPECT_TRUE(page.barsVisible());
}

TEST_F(BrowserViewState, RowsShowTheirDownloadAndTheirTrailingControl)
{
    // The file has no extension, so its badge falls back to "FILE". Its 2048 bytes make the "2.00
    // KB" of the subtitle, of which just the beginning is compared.
    FileBrowserPageState& page
        = openWith({ folderEntry("docs", "Sub"), fileEntry("docs", "notes", 2048, 0) });
    FileBrowserEntryModel& model = *page.entryModel();
    const auto role = [&](int row, int role) { return model.data(model.index(row), role); };
    EXPECT_TRUE(role(0, FileBrowserEntryModel::IsFolderRole).toBool());
    EXPECT_EQ(role(1, FileBrowserEntryModel::BadgeRole).toString(), QStringLiteral("FILE"));
    EXPECT_TRUE(role(1, FileBrowserEntryModel::SubtitleRole)
                    .toString()
                    .startsWith(QStringLiteral("2.00 KB \u2022 ")));
    EXPECT_EQ(
        role(0, FileBrowserEntryModel::TrailingRole).toInt(), int(FileBrowserEntryModel::Trailing::Menu));
    EXPECT_EQ(role(1, FileBrowserEntryModel::DownloadStatusRole).toInt(),
        int(FileBrowserEntryModel::Download::Idle));
    // Selecting one row must be visible on that row alone, which is why the unselected row is
    // checked too.
    page.enterSelectionMode(key("Sub"));
    EXPECT_TRUE(role(0, FileBrowserEntryModel::SelectedRole).toBool());
    EXPECT_FALSE(role(1, FileBrowserEntryModel::SelectedRole).toBool());
}

// What a failed upload would say: the host's or the connection's message, else that the
// download was interrupted; the menu still offers the retry.
TEST_F(BrowserViewState, AFailedDownloadsRowSaysWhy)
{
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString reason;
    };
    // The connection's own message is worth showing to the user. The local one names a path on
    // this computer, so the row gives the general sentence instead.
    const QList<Case> cases {
        { "the host stopped half-way",
            std::make_exception_ptr(RemoteApiException(QStringLiteral("network-error"),
                QStringLiteral("Connection closed"), JsonValue::object(), PeerFailure::connection)),
            QStringLiteral("Connection closed") },
        { "this computer's own failure", std::make_exception_ptr(std::runtime_error("Cannot write /tmp/x")),
            QStringLiteral("The download was interrupted. You can retry it.") },
    };
    FileBrowserPageState& page = openWith({ fileEntry("docs", "notes", 2048, 0) });
    FileBrowserEntryModel& model = *page.entryModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before the download is queued, since the source fails the content request
        // with it.
        fixture.source->contentFailure = c.failure;
        const FileEntryDto entry = page.visibleEntries().first();
        ASSERT_TRUE(page.downloads().enqueueDownload(root("docs", "Documents"), entry));
        ASSERT_TRUE(spinUntil([&] {
            return model.data(model.index(0), FileBrowserEntryModel::DownloadStatusRole).toInt()
                == int(FileBrowserEntryModel::Download::Failed);
        }));
        // The subtitle has two lines: the status with its reason, then the usual size line. The
        // text is streamed on failure because startsWith() alone would not show what differed.
        EXPECT_TRUE(model.data(model.index(0), FileBrowserEntryModel::SubtitleRole)
                        .toString()
                        .startsWith(QStringLiteral("Download failed \u2022 ") + c.reason
                            + QStringLiteral("\n2.00 KB")))
            << model.data(model.index(0), FileBrowserEntryModel::SubtitleRole).toString().toStdString();
        // The retry comes first in the menu of a failed download, in both cases, whatever the
        // reason shown.
        EXPECT_EQ(page.actions()->entryMenu(key("notes")).first().toMap().value(QStringLiteral("item")),
            QStringLiteral("retry"));
    }
}

// Trailing::None means that the row gets no menu button at all. Without the write right a local
// folder has nothing to offer there, while a file in the same listing keeps its menu.
TEST(FileBrowserViewState, ALocalFolderWithoutWriteRightsHasNoMenu)
{
    BrowserFixture fixture(true);
    FileBrowserPageState& page = fixture.open({ root("docs") }, std::nullopt, {}, false);
    fixture.source->last()->answer(listing({ folderEntry("docs", "Sub"), fileEntry("docs", "a.txt") }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    FileBrowserEntryModel& model = *page.entryModel();
    EXPECT_EQ(model.data(model.index(0), FileBrowserEntryModel::TrailingRole).toInt(),
        int(FileBrowserEntryModel::Trailing::None));
    EXPECT_EQ(model.data(model.index(1), FileBrowserEntryModel::TrailingRole).toInt(),
        int(FileBrowserEntryModel::Trailing::Menu));
}

} // namespace
} // namespace wendaro
