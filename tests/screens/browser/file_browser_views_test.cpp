#include "screens/browser/browser_test_fixture.h"
#include "screens/support/view_harness.h"
#include "translations/locale_settings.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace wendaro {
namespace {

using namespace wendaro::testing;

struct BrowserView {
    explicit BrowserView(ViewHarness::Options options = {}, bool local = false)
        : harness(options)
        , fixture(local, &harness.navigator(), &harness.snackBar())
    {
    }
    // Opens the browser inside the one root and answers its listing.
    FileBrowserPageState& openWith(QList<FileEntryDto> entries, bool canWrite = true)
    {
        FileBrowserPageState& page = fixture.open({ root("docs", "Documents") }, std::nullopt, {}, canWrite);
        fixture.source->last()->answer(listing(std::move(entries)));
        spinUntil([&] { return !page.loading(); });
        return page;
    }

    ViewHarness harness;
    BrowserFixture fixture;
};

QList<FileEntryDto> someEntries()
{
    return { folderEntry("docs", "Reports"), fileEntry("docs", "notes.txt"), fileEntry("docs", "Photo.JPG"),
        fileEntry("docs", "budget.xlsx") };
}

// Files f00.txt, f01.txt ... in the root.
QList<FileEntryDto> numberedEntries(int count)
{
    QList<FileEntryDto> entries;
    for (int i = 0; i < count; ++i)
        entries.append(fileEntry("docs", QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
    return entries;
}

// The object name of an entry's row or tile, before the entry's name.
QString entryObjectPrefix(bool grid)
{
    return grid ? QStringLiteral("entryTile_") : QStringLiteral("entryRow_");
}

// Shows the page's numbered entries as a list or a grid: the view once its first entry is
// drawn, or null.
QQuickItem* shownAs(BrowserView& view, FileBrowserPageState& page, bool grid)
{
    page.setGridView(grid);
    if (!spinUntil([&] { return page.gridView() == grid; }))
        return nullptr;
    QQuickItem* list = view.harness.waitFor(grid ? QStringLiteral("entryGrid") : QStringLiteral("entryList"));
    return list && view.harness.waitFor(entryObjectPrefix(grid) + QStringLiteral("f00.txt")) ? list : nullptr;
}

// Shows some entries as a list or a grid: the row or tile of notes.txt once drawn, or null.
QQuickItem* notesShownAs(BrowserView& view, FileBrowserPageState& page, bool grid)
{
    page.setGridView(grid);
    if (!spinUntil([&] { return page.gridView() == grid; }))
        return nullptr;
    return view.harness.waitFor(entryObjectPrefix(grid) + QStringLiteral("notes.txt"));
}

TEST(FileBrowserViews, TheListShowsTheEntriesAndTheToggleStoresTheGrid)
{
    BrowserView view;
    FileBrowserPageState& page = view.openWith(someEntries());
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryList")));
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_notes.txt")));
    QQuickItem* toggle = view.harness.find(QStringLiteral("viewToggle"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->property("tip").toString(), QStringLiteral("Grid view"));
    view.harness.click(QStringLiteral("viewToggle"));
    ASSERT_TRUE(spinUntil([&] { return view.fixture.settings().state().gridView; }));
    EXPECT_TRUE(page.gridView());
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryGrid")));
    EXPECT_TRUE(view.harness.waitFor(QStringLiteral("entryTile_budget.xlsx")));
    EXPECT_EQ(toggle->property("tip").toString(), QStringLiteral("List view"));
    view.harness.click(QStringLiteral("viewToggle"));
    ASSERT_TRUE(spinUntil([&] { return !view.fixture.settings().state().gridView; }));
    EXPECT_TRUE(view.harness.waitFor(QStringLiteral("entryList")));
}

TEST(FileBrowserViews, TypingOnThePageOpensTheFilterFieldWhichFiltersTheList)
{
    BrowserView view;
    FileBrowserPageState& page = view.openWith(someEntries());
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_notes.txt")));
    QQuickItem* keys = view.harness.find(QStringLiteral("browserKeyHandle"));
    ASSERT_TRUE(keys);
    ASSERT_TRUE(spinUntil([&] { return keys->hasActiveFocus(); }));
    view.harness.type(QStringLiteral("n"));
    QQuickItem* field = view.harness.waitFor(QStringLiteral("filterField"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("n"));
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("Search"));
    view.harness.type(QStringLiteral("OTE"));
    EXPECT_EQ(page.filterText(), QStringLiteral("nOTE"));
    ASSERT_TRUE(spinUntil([&] { return page.visibleCount() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return !view.harness.find(QStringLiteral("entryRow_budget.xlsx")); }));
    EXPECT_TRUE(view.harness.find(QStringLiteral("entryRow_notes.txt")));
    QTest::keyClick(&view.harness.window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !page.filterVisible(); }));
    EXPECT_EQ(page.visibleCount(), 4);
    EXPECT_TRUE(spinUntil([&] { return keys->hasActiveFocus(); }));
}

TEST(FileBrowserViews, TheBreadcrumbJumpsBackToALevel)
{
    BrowserView view;
    FileBrowserPageState& page = view.openWith(someEntries());
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_Reports")));
    view.harness.click(QStringLiteral("entryRow_Reports"));
    ASSERT_TRUE(spinUntil([&] { return view.fixture.source->pending() == 1; }));
    view.fixture.source->last()->answer(listing({ fileEntry("docs", "Reports/q1.pdf") }));
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_q1.pdf")));
    EXPECT_EQ(page.levelTitles(), (QStringList { "Studio-PC", "Documents", "Reports" }));
    EXPECT_FALSE(view.harness.find(QStringLiteral("crumb2"))->isEnabled())
        << "the last crumb is the level shown";
    view.harness.click(QStringLiteral("crumb1"));
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_notes.txt")));
    EXPECT_EQ(page.levelTitles().size(), 2);
    view.harness.click(QStringLiteral("crumb0"));
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_Documents")));
    EXPECT_EQ(view.fixture.source->requests.size(), 2u) << "going back lists nothing again";
}

// A file's row and tile are also its drag source: a tap still opens the file, and a long
// press starts selection mode with it.
TEST(FileBrowserViews, TapsAndLongPressesReachFilesThatCanBeDragged)
{
    for (const bool grid : { false, true }) {
        SCOPED_TRACE(grid ? "grid" : "list");
        BrowserView view;
        FileBrowserPageState& page = view.openWith(someEntries());
        QQuickItem* notes = notesShownAs(view, page, grid);
        ASSERT_TRUE(notes);
        QStringList activated;
        QObject::connect(&page, &FileBrowserPageState::fileActivated, &page,
            [&](const QString& key) { activated.append(key); });
        view.harness.click(entryObjectPrefix(grid) + QStringLiteral("notes.txt"));
        ASSERT_TRUE(spinUntil([&] { return !activated.isEmpty(); }));
        EXPECT_EQ(activated, QStringList { entryKey(fileEntry("docs", "notes.txt")) });
        EXPECT_TRUE(page.downloads().findDownloadTask(fileEntry("docs", "notes.txt")))
            << "a tap on a file of a paired computer downloads it";

        const QPointF centre = notes->mapToScene(QPointF(notes->width() / 2, notes->height() / 2));
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTest::mousePress(&view.harness.window(), Qt::LeftButton, {}, centre.toPoint());
        ASSERT_TRUE(spinUntil([&] { return page.selectionMode(); }));
        // The synthetic events carry their own clock: the release comes as late as a person's.
        QTest::mouseRelease(&view.harness.window(), Qt::LeftButton, {}, centre.toPoint(), 1000);
        EXPECT_EQ(page.selectedCount(), 1);
        EXPECT_EQ(activated.size(), 1) << "the long press opens nothing";
    }
}

// A press held a moment and then moved slowly, as a person starts dragging a file out of the
// window, is a drag and not a long press: the browser does not go into selection mode.
TEST(FileBrowserViews, ASlowDragOfAFileLeavesNoSelection)
{
    for (const bool grid : { false, true }) {
        SCOPED_TRACE(grid ? "grid" : "list");
        BrowserView view;
        FileBrowserPageState& page = view.openWith(someEntries());
        QQuickItem* notes = notesShownAs(view, page, grid);
        ASSERT_TRUE(notes);
        QQuickWindow& window = view.harness.window();
        const QPoint start = notes->mapToScene(QPointF(notes->width() / 4, notes->height() / 2)).toPoint();
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTest::mousePress(&window, Qt::LeftButton, {}, start);
        QTest::qWait(300);
        // Well past the long press's time, still over the file.
        const int pressAndHold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
        const int steps = 2 * pressAndHold / 30;
        for (int step = 1; step <= steps; ++step) {
            QTest::mouseMove(&window, start + QPoint(std::min(step * 3, int(notes->width() / 2)), 2));
            QTest::qWait(30);
        }
        EXPECT_FALSE(page.selectionMode());
        EXPECT_TRUE(page.downloads().findDownloadTask(fileEntry("docs", "notes.txt")))
            << "the drag began: the host's file is fetched first";
        QTest::mouseRelease(&window, Qt::LeftButton, {}, start + QPoint(int(notes->width() / 2), 2));
        QTest::qWait(100);
        EXPECT_FALSE(page.selectionMode());
        EXPECT_EQ(page.selectedCount(), 0);
    }
}

// "Back to top" lies over the bottom bar while it is hidden: the pointer passing over the bar
// must not meet it, nor its tooltip.
TEST(FileBrowserViews, TheHiddenBackToTopButtonIsNotThereForThePointer)
{
    BrowserView view;
    FileBrowserPageState& page = view.openWith(numberedEntries(60));
    QQuickItem* list = shownAs(view, page, false);
    ASSERT_TRUE(list);
    QQuickItem* bar = view.harness.find(QStringLiteral("browserBottomBar"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(page.barsVisible());
    EXPECT_FALSE(view.harness.find(QStringLiteral("backToTop")));
    // The pointer rests over the middle of the bar, long enough for a tooltip to show.
    const QPoint middle = bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 20)).toPoint();
    QTest::mouseMove(&view.harness.window(), middle - QPoint(40, 0));
    QTest::mouseMove(&view.harness.window(), middle);
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 400);
    // Tooltips open in the window's overlay, beside the page under the content item.
    const QString tip = currentTranslations()->browser().backToTop();
    const std::function<bool(QQuickItem*)> showsTip = [&showsTip, &tip](QQuickItem* item) {
        if (!item || !item->isVisible())
            return false;
        if (item->inherits("QQuickText") && item->property("text").toString() == tip)
            return true;
        const QList<QQuickItem*> children = item->childItems();
        return std::any_of(children.begin(), children.end(), showsTip);
    };
    EXPECT_FALSE(showsTip(view.harness.window().contentItem())) << "no tooltip of the hidden button";

    page.reportListScroll(200, 0, 1000);
    ASSERT_FALSE(page.barsVisible());
    // It fades in to a translucent button, there for the pointer again.
    EXPECT_TRUE(spinUntil([&] { return view.harness.find(QStringLiteral("backToTop")) != nullptr; }));
}

// The offset of the list or grid from its very top, its margin included.
double offsetFromTop(QQuickItem* view)
{
    return view->property("contentY").toDouble() - view->property("originY").toDouble()
        + view->property("topMargin").toDouble();
}

// Wheeled far down a folder of this computer, "Back to top" brings the first entry back under
// the breadcrumbs and the bottom bar back with it, as the wheel turned up would.
TEST(FileBrowserViews, BackToTopReachesTheTopAndBringsTheBarsBack)
{
    for (const bool grid : { false, true }) {
        SCOPED_TRACE(grid ? "grid" : "list");
        BrowserView view({}, true);
        FileBrowserPageState& page = view.openWith(numberedEntries(50));
        QQuickItem* list = shownAs(view, page, grid);
        ASSERT_TRUE(list);
        QQuickWindow& window = view.harness.window();
        const QPointF centre = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QTest::mouseMove(&window, centre.toPoint());
        // A person's wheel: a notch every 40 ms, each event stamped with its time.
        QElapsedTimer clock;
        clock.start();
        const ulong start = 100000;
        // Down into the middle of the folder, well clear of its end, where the bars hide. How far
        // a notch goes follows the wheel's speed, which a busy machine slows: a few more may be
        // needed then.
        for (int notch = 0; notch < 100 && offsetFromTop(list) < 400; ++notch) {
            QWheelEvent wheel(centre, window.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(start + ulong(clock.elapsed()));
            QGuiApplication::sendEvent(&window, &wheel);
            QTest::qWait(40);
        }
        ASSERT_TRUE(spinUntil([&] { return !list->property("moving").toBool(); }));
        ASSERT_GT(offsetFromTop(list), 200);
        ASSERT_FALSE(page.barsVisible())
            << offsetFromTop(list) << " of " << list->property("contentHeight").toDouble();
        QQuickItem* backToTop = view.harness.waitFor(QStringLiteral("backToTop"));
        ASSERT_TRUE(backToTop);
        ASSERT_TRUE(spinUntil([&] { return backToTop->opacity() >= 0.8; }));

        view.harness.click(QStringLiteral("backToTop"));
        EXPECT_TRUE(spinUntil([&] { return std::abs(offsetFromTop(list)) < 0.5 && page.barsVisible(); }))
            << offsetFromTop(list) << (page.barsVisible() ? " with the bars" : " without the bars");
        EXPECT_TRUE(spinUntil([&] { return !view.harness.find(QStringLiteral("backToTop")); }))
            << "the round arrow goes with the hidden bars";
        QQuickItem* bar = view.harness.find(QStringLiteral("browserBottomBar"));
        ASSERT_TRUE(bar);
        EXPECT_TRUE(spinUntil([&] { return bar->height() >= 56; })) << bar->height();
        EXPECT_TRUE(view.harness.find(QStringLiteral("selectButton")));
        EXPECT_NEAR(offsetFromTop(list), 0, 0.5) << "the bar's slide moves the list no more";
        EXPECT_TRUE(page.barsVisible());
    }
}

// The selection bar's buttons in the compact and the wide layout: shown for what the source
// allows, enabled by the selection, and each reaching its action.
TEST(FileBrowserViews, TheSelectionBarShowsItsActionsAndRunsThem)
{
    for (const QSize size : { QSize(400, 500), QSize(1200, 800) }) {
        SCOPED_TRACE(size.width());
        BrowserView view({ false, QStringLiteral("en"), size });
        FileBrowserPageState& page = view.openWith(someEntries());
        ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_notes.txt")));
        view.harness.click(QStringLiteral("selectButton"));
        ASSERT_TRUE(spinUntil([&] { return page.selectionMode(); }));
        QQuickItem* download = view.harness.waitFor(QStringLiteral("downloadSelectedButton"));
        ASSERT_TRUE(download);
        QQuickItem* save = view.harness.find(QStringLiteral("saveSelectedButton"));
        QQuickItem* remove = view.harness.find(QStringLiteral("deleteSelectedButton"));
        ASSERT_TRUE(save && remove);
        EXPECT_FALSE(view.harness.find(QStringLiteral("shareSelectedButton"))) << "no share sheet here";
        EXPECT_FALSE(download->isEnabled());
        EXPECT_FALSE(remove->isEnabled());
        // Each button sits inside the window, before the selection menu.
        QQuickItem* menu = view.harness.find(QStringLiteral("selectionMenuButton"));
        ASSERT_TRUE(menu);
        const QPointF menuAt = menu->mapToScene(QPointF(0, 0));
        for (QQuickItem* button : { download, save, remove }) {
            const QPointF at = button->mapToScene(QPointF(0, 0));
            EXPECT_GE(at.x(), 0);
            EXPECT_LE(at.x() + button->width(), menuAt.x() + 0.5);
            EXPECT_GE(button->width(), 40);
        }

        // A folder alone: download and delete, but nothing to save.
        view.harness.click(QStringLiteral("entryRow_Reports"));
        ASSERT_TRUE(spinUntil([&] { return page.selectedCount() == 1; }));
        EXPECT_TRUE(download->isEnabled());
        EXPECT_TRUE(remove->isEnabled());
        EXPECT_FALSE(save->isEnabled());
        // A tap toggles a row; taps apart, as a person's are.
        const auto toggle = [&](const char* row, int count) {
            QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
            view.harness.click(QStringLiteral("entryRow_") + QLatin1String(row));
            return spinUntil([&] { return page.selectedCount() == count; });
        };
        ASSERT_TRUE(toggle("notes.txt", 2));
        ASSERT_TRUE(toggle("budget.xlsx", 3));
        ASSERT_TRUE(toggle("Reports", 2));
        EXPECT_TRUE(save->isEnabled());

        view.harness.click(QStringLiteral("downloadSelectedButton"));
        ASSERT_TRUE(spinUntil([&] {
            return page.downloads().findDownloadTask(fileEntry("docs", "notes.txt"))
                && page.downloads().findDownloadTask(fileEntry("docs", "budget.xlsx"));
        }));
        EXPECT_FALSE(page.downloads().findDownloadTask(fileEntry("docs", "Photo.JPG")));

        view.harness.click(QStringLiteral("deleteSelectedButton"));
        QQuickItem* title = view.harness.waitFor(QStringLiteral("dialogTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Delete selected?"));
        view.harness.click(QStringLiteral("cancelButton"));
        ASSERT_TRUE(spinUntil([&] { return view.harness.navigator().routes().size() == 1; }));
        EXPECT_TRUE(page.selectionMode()) << "a declined delete keeps the selection";
        view.harness.navigator().dismissAll();
        QCoreApplication::processEvents();
    }
}

// The bottom bar's buttons carry their icons and labels; right to left puts them the other
// way round without turning the icons, which point nowhere.
TEST(FileBrowserViews, TheBottomBarShowsItsIconsInBothDirections)
{
    for (const QString& locale : { QStringLiteral("en"), QStringLiteral("ar") }) {
        SCOPED_TRACE(locale.toStdString());
        BrowserView view({ false, locale, QSize(400, 500) });
        view.openWith(someEntries());
        ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_notes.txt")));
        QQuickItem* folder = view.harness.find(QStringLiteral("newFolderButton"));
        QQuickItem* add = view.harness.find(QStringLiteral("addFilesButton"));
        QQuickItem* select = view.harness.find(QStringLiteral("selectButton"));
        ASSERT_TRUE(folder && add && select);
        QQuickItem* folderIcon = view.harness.find(QStringLiteral("newFolderButtonIcon"));
        QQuickItem* addIcon = view.harness.find(QStringLiteral("addFilesButtonIcon"));
        ASSERT_TRUE(folderIcon && addIcon);
        EXPECT_EQ(folderIcon->property("codePoint").toInt(), 0xe2cc);
        EXPECT_EQ(addIcon->property("codePoint").toInt(), 0xe89c);
        EXPECT_FALSE(folderIcon->property("mirrored").toBool());
        EXPECT_FALSE(addIcon->property("mirrored").toBool());
        const auto left = [](QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).x(); };
        const bool rightToLeft = locale == QLatin1String("ar");
        EXPECT_EQ(left(folder) < left(add), !rightToLeft);
        EXPECT_EQ(left(add) < left(select), !rightToLeft);
        // The icon stands before the label in reading order.
        EXPECT_EQ(left(folderIcon) < left(folder) + folder->width() / 2, !rightToLeft);
        for (QQuickItem* button : { folder, add, select }) {
            EXPECT_GE(left(button), 0);
            EXPECT_LE(left(button) + button->width(), 400.5);
        }
    }
}

// New folder and Add files need a folder to write into and the right to write there.
TEST(FileBrowserViews, TheWriteButtonsAreEnabledOnlyInsideARootWithWriteRights)
{
    for (const bool canWrite : { false, true }) {
        SCOPED_TRACE(canWrite ? "may write" : "read only");
        BrowserView view;
        FileBrowserPageState& page = view.openWith(someEntries(), canWrite);
        ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_notes.txt")));
        QQuickItem* folder = view.harness.find(QStringLiteral("newFolderButton"));
        QQuickItem* add = view.harness.find(QStringLiteral("addFilesButton"));
        ASSERT_TRUE(folder && add);
        EXPECT_EQ(folder->isEnabled(), canWrite);
        EXPECT_EQ(add->isEnabled(), canWrite);
        ASSERT_TRUE(page.navigateBack());
        ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_Documents")));
        EXPECT_FALSE(folder->isEnabled()) << "nothing is written at the roots level";
        EXPECT_FALSE(add->isEnabled());
    }
}

TEST(FileBrowserViews, TheSortMenuShowsTheDirectionAfterTheFieldInUse)
{
    BrowserView view;
    view.openWith(someEntries());
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_notes.txt")));
    const auto labels = [&] {
        QStringList texts;
        for (int i = 0; i < 4; ++i) {
            QQuickItem* item = view.harness.waitFor(QStringLiteral("sortItem%1").arg(i));
            texts.append(item ? item->property("text").toString() : QString());
        }
        return texts;
    };
    view.harness.click(QStringLiteral("sortButton"));
    EXPECT_EQ(labels(), QStringList({ "Name \u2191", "Date", "Size", "Type" }));
    view.harness.click(QStringLiteral("sortItem0"));
    ASSERT_TRUE(spinUntil([&] { return !view.harness.find(QStringLiteral("sortItem0")); }));
    view.harness.click(QStringLiteral("sortButton"));
    EXPECT_EQ(labels(), QStringList({ "Name \u2193", "Date", "Size", "Type" }));
    view.harness.click(QStringLiteral("sortItem2"));
    ASSERT_TRUE(spinUntil([&] { return !view.harness.find(QStringLiteral("sortItem0")); }));
    view.harness.click(QStringLiteral("sortButton"));
    EXPECT_EQ(labels(), QStringList({ "Name", "Date", "Size \u2191", "Type" }));
}

// Drags the view down from a point of its own, in steps as a hand would.
void pullDown(QQuickWindow& window, QPointF from, double distance)
{
    QTest::mousePress(&window, Qt::LeftButton, {}, from.toPoint());
    for (int step = 1; step <= 10; ++step) {
        QTest::qWait(16);
        QTest::mouseMove(&window, (from + QPointF(0, distance * step / 10)).toPoint());
    }
    QTest::mouseRelease(&window, Qt::LeftButton, {}, (from + QPointF(0, distance)).toPoint());
}

TEST(FileBrowserViews, PullingTheListOrTheGridDownAtTheTopListsTheFolderAgain)
{
    for (const bool grid : { false, true }) {
        SCOPED_TRACE(grid ? "grid" : "list");
        BrowserView view({ false, QStringLiteral("en"), QSize(900, 800) });
        FileBrowserPageState& page = view.openWith(someEntries());
        page.setGridView(grid);
        ASSERT_TRUE(spinUntil([&] { return page.gridView() == grid; }));
        QQuickItem* entries
            = view.harness.waitFor(grid ? QStringLiteral("entryGrid") : QStringLiteral("entryList"));
        ASSERT_TRUE(entries);
        ASSERT_TRUE(view.harness.waitFor((grid ? QStringLiteral("entryTile_") : QStringLiteral("entryRow_"))
            + QStringLiteral("notes.txt")));
        // Below the few entries, where no row takes the press.
        const QPointF from = entries->mapToScene(QPointF(entries->width() / 2, entries->height() * 0.6));
        const size_t before = view.fixture.source->requests.size();

        pullDown(view.harness.window(), from, 30);
        BrowserFixture::settle();
        EXPECT_EQ(view.fixture.source->requests.size(), before) << "a short pull lists nothing";

        pullDown(view.harness.window(), from, 200);
        ASSERT_TRUE(spinUntil([&] { return view.fixture.source->requests.size() == before + 1; }));
        EXPECT_EQ(view.fixture.source->last()->rootId, QStringLiteral("docs"));
        EXPECT_EQ(view.fixture.source->last()->relativePath, QString());
        view.fixture.source->last()->answer(listing(someEntries()));
        ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    }
}

// Pulled down and held at a distance, then let go: the folder is listed again exactly when the
// indicator showed its arrow while held, and the indicator stays until that listing is done.
TEST(FileBrowserViews, APullThatShowsTheArrowListsAgainAndTheIndicatorStaysUntilDone)
{
    BrowserView view({ false, QStringLiteral("en"), QSize(900, 800) });
    FileBrowserPageState& page = view.openWith(someEntries());
    QQuickItem* entries = view.harness.waitFor(QStringLiteral("entryList"));
    ASSERT_TRUE(entries);
    ASSERT_TRUE(view.harness.waitFor(QStringLiteral("entryRow_notes.txt")));
    const QPointF from = entries->mapToScene(QPointF(entries->width() / 2, entries->height() * 0.6));
    QQuickWindow& window = view.harness.window();
    int reloads = 0;
    for (const double distance : { 20.0, 60.0, 100.0, 140.0, 180.0, 260.0, 340.0 }) {
        SCOPED_TRACE(distance);
        QTest::mousePress(&window, Qt::LeftButton, {}, from.toPoint());
        for (int step = 1; step <= 12; ++step) {
            QTest::qWait(16);
            QTest::mouseMove(&window, (from + QPointF(0, distance * step / 12)).toPoint());
        }
        QTest::qWait(50);
        const bool arrow = view.harness.find(QStringLiteral("pullArrow")) != nullptr;
        const size_t before = view.fixture.source->requests.size();
        QTest::mouseRelease(&window, Qt::LeftButton, {}, (from + QPointF(0, distance)).toPoint());
        BrowserFixture::settle();
        ASSERT_EQ(view.fixture.source->requests.size(), before + (arrow ? 1 : 0)) << "arrow shown: " << arrow;
        if (!arrow) {
            EXPECT_TRUE(spinUntil([&] { return !view.harness.find(QStringLiteral("pullIndicator")); }));
            continue;
        }
        ++reloads;
        QTest::qWait(300);
        EXPECT_TRUE(view.harness.find(QStringLiteral("pullIndicator"))) << "gone while the listing runs";
        view.fixture.source->last()->answer(listing(someEntries()));
        ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
        EXPECT_TRUE(spinUntil([&] { return !view.harness.find(QStringLiteral("pullIndicator")); }));
        // Back at the top before the next pull.
        ASSERT_TRUE(spinUntil([&] { return !entries->property("moving").toBool(); }));
    }
    EXPECT_GE(reloads, 3) << "the longer pulls show the arrow";
    EXPECT_LE(reloads, 5) << "the short pulls do not";
}

// A reveal animates the list: the entry comes to a quarter of the view from its top.
TEST(FileBrowserViews, AnEntryScrolledIntoViewComesToAQuarterOfTheView)
{
    for (const bool grid : { false, true }) {
        SCOPED_TRACE(grid ? "grid" : "list");
        BrowserView view({ false, QStringLiteral("en"), QSize(500, 600) });
        FileBrowserPageState& page = view.openWith(numberedEntries(80));
        QQuickItem* list = shownAs(view, page, grid);
        ASSERT_TRUE(list);
        QSet<int> offsets;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout,
            [&] { offsets.insert(qRound(list->property("contentY").toDouble())); });
        sampler.start(10);

        page.revealEntry(entryKey("docs", QStringLiteral("f60.txt")));
        ASSERT_TRUE(spinUntil([&] { return !page.revealKey(); }));
        sampler.stop();
        QQuickItem* entry = view.harness.find(entryObjectPrefix(grid) + QStringLiteral("f60.txt"));
        ASSERT_TRUE(entry);
        const double top = entry->mapToScene(QPointF(0, 0)).y() - list->mapToScene(QPointF(0, 0)).y();
        // The bars slide away and back while the list moves, so the view's height may have
        // changed by theirs (56 px) since the reveal measured it.
        EXPECT_NEAR(top, list->height() / 4, 56 / 4 + 1);
        // Near the row it jumped to, the grid has only a few pixels left to go.
        if (!grid)
            EXPECT_GT(offsets.size(), 3) << "the list moved in steps, not at once";
    }
}

// Page Down moves the focus over the entries the view showed whole, to the first it cut off
// or did not show, so that nothing is skipped unseen; the rows and tiles as the views draw
// them decide where that is.
TEST(FileBrowserViews, PageDownLandsOnTheFirstEntryThePageDidNotShowWhole)
{
    for (const bool grid : { false, true }) {
        SCOPED_TRACE(grid ? "grid" : "list");
        BrowserView view({ false, QStringLiteral("en"), QSize(600, 700) });
        FileBrowserPageState& page = view.openWith(numberedEntries(60));
        QQuickItem* list = shownAs(view, page, grid);
        ASSERT_TRUE(list);
        QQuickItem* keys = view.harness.find(QStringLiteral("browserKeyHandle"));
        ASSERT_TRUE(keys);
        ASSERT_TRUE(spinUntil([&] { return keys->hasActiveFocus(); }));
        // What the page showed when the key was pressed, in the views' content coordinates.
        const double shownBottom = list->property("contentY").toDouble() + list->height();

        QTest::keyClick(&view.harness.window(), Qt::Key_Down);
        ASSERT_EQ(page.focusedKey(), entryKey("docs", QStringLiteral("f00.txt")));
        QTest::keyClick(&view.harness.window(), Qt::Key_PageDown);
        const int index = page.indexOfKey(page.focusedKey());
        ASSERT_GT(index, 0);
        ASSERT_TRUE(spinUntil([&] { return !page.revealKey(); }));
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
        ASSERT_TRUE(entry);
        EXPECT_GT(entry->y() + entry->height(), shownBottom) << "entry " << index << " was shown whole";
        EXPECT_LE(entry->y(), shownBottom) << "entry " << index << " skips entries never shown";
    }
}

} // namespace
} // namespace wendaro
