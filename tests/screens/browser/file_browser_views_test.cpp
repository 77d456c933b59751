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

} // namespace
} // namespace wendaro
