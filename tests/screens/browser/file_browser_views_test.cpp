#include "screens/browser/browser_test_fixture.h"
#include "screens/support/view_harness.h"

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

struct BrowserView {
    explicit BrowserView(ViewHarness::Options options = {})
        : harness(options)
        , fixture(false, &harness.navigator(), &harness.snackBar())
    {
    }
    // Opens the browser inside the one root and answers its listing.
    FileBrowserPageState& openWith(QList<FileEntryDto> entries)
    {
        FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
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

} // namespace
} // namespace wendaro
