#include "screens/browser/browser_test_fixture.h"
#include "screens/common/text_prompt_dialog.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

QStringList menuOf(FileBrowserActions& actions, const QString& key)
{
    QStringList names;
    for (const QVariant& item : actions.entryMenu(key))
        names.append(item.toMap().value(QStringLiteral("item")).toString());
    return names;
}

TEST(FileBrowserPageActions, ThePageHandsFileTapsAndItsButtonsToItsActions)
{
    BrowserFixture fixture;
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    const FileEntryDto file = fileEntry(QStringLiteral("docs"), QStringLiteral("a.txt"));
    fixture.source->last()->answer(listing({ file }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    ASSERT_TRUE(page.actions());
    EXPECT_EQ(page.property("actions").value<QObject*>(), page.actions());
    EXPECT_TRUE(page.actions()->writePossible());
    EXPECT_EQ(
        menuOf(*page.actions(), entryKey(file)), QStringList({ "download", "save", "rename", "delete" }));

    // A tap on a file queues its download; the source fails it, so the menu offers a retry.
    page.openEntry(entryKey(file));
    ASSERT_TRUE(spinUntil([&] {
        const auto task = page.downloads().findDownloadTask(file);
        return task && task->status == DownloadStatus::failed;
    }));
    EXPECT_EQ(menuOf(*page.actions(), entryKey(file)).first(), QStringLiteral("retry"));

    // The New-folder button asks for a name; the source's failure is shown, not swallowed.
    QStringList asked;
    QObject::connect(
        &fixture.navigator, &AppNavigator::routeOpened, &fixture.navigator, [&](AppRoute* route) {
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
    EXPECT_EQ(fixture.snackBar.message(), QStringLiteral("unused"));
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
    QObject::connect(&fixture.navigator, &AppNavigator::routeOpened, &fixture.navigator,
        [&](AppRoute* route) { opened = opened || route->kind() == AppRoute::Kind::dialog; });
    Q_EMIT page.createFolderRequested();
    BrowserFixture::settle();
    EXPECT_FALSE(opened);
}

} // namespace
} // namespace wendaro
