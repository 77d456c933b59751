#include "screens/browser/browser_test_fixture.h"
#include "screens/browser/file_browser_actions.h"
#include "screens/support/picker_hands.h"
#include "screens/support/view_harness.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Saving one file of a paired computer, as a person does it: the save dialog goes where the
// person goes, by double clicks or by a typed path, and saves under the name typed there, by
// its button or by Enter in the name field, or at once where a whole path typed leads. The file that folder
// held is left as it was, and the history records where the copy went.
TEST(BrowserSaveViews, AFileIsSavedIntoTheSubfolderShownUnderTheNameTyped)
{
    const QDir home = QDir::home();
    QDir(home.filePath(QStringLiteral("Docs"))).removeRecursively();
    const QString alpha = home.filePath(QStringLiteral("Docs/Alpha"));
    ASSERT_TRUE(QDir().mkpath(alpha));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("Docs/Beta"))));
    const QString kept = alpha + QStringLiteral("/keep.txt");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    enum class Way { doubleClicks, typedPath, typedWholePath };
    struct Case {
        Way way;
        const char* name;
        const char* fileName;
        bool enterInField;
    };
    const Case cases[] = {
        { Way::doubleClicks, "by double clicks, then SAVE", "copy.txt", false },
        { Way::typedPath, "by a typed path, then Enter in the name field", "typed.txt", true },
        { Way::typedWholePath, "by a whole path typed, folder and name, with one Enter", "whole.txt", true },
    };
    ViewHarness harness({ false, QStringLiteral("en"), QSize(820, 680) });
    BrowserFixture fixture(false, &harness.navigator(), &harness.snackBar());
    fixture.source->content = QByteArray("0123456789");
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    const FileEntryDto report = fileEntry(QStringLiteral("docs"), QStringLiteral("report.txt"));
    fixture.source->last()->answer(listing({ report }));
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    // Whatever a failure leaves open goes before the page does.
    const auto closeDialogs = qScopeGuard([&] { harness.navigator().dismissAll(); });
    QQuickItem* window = harness.window().contentItem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto saving = std::make_shared<TaskOutcome<bool>>();
        collectTask(voidAsBool(page.actions()->runEntryMenuAction(report, EntryMenuItem::save)), saving);
        ASSERT_TRUE(harness.waitFor(QStringLiteral("fileNameTextField")));
        const QString fileName = QString::fromLatin1(c.fileName);
        if (c.way == Way::doubleClicks) {
            ASSERT_TRUE(goInto(harness, QStringLiteral("Docs")));
            ASSERT_TRUE(goInto(harness, QStringLiteral("Alpha")));
        } else if (c.way == Way::typedPath) {
            typePath(harness, alpha);
        } else {
            typePath(harness, alpha + QLatin1Char('/') + fileName);
        }
        if (c.way != Way::typedWholePath) {
            ASSERT_TRUE(spinUntil([&] { return shownText(window, QStringLiteral("keep.txt")); }))
                << "the dialog does not show the subfolder";
            ASSERT_TRUE(typeFileName(harness, fileName));
            QQuickItem* save = shownButton(window, QStringLiteral("Save"));
            ASSERT_TRUE(save);
            EXPECT_TRUE(save->isEnabled()) << "a name in the field, and SAVE is greyed";
            if (c.enterInField)
                QTest::keyClick(&harness.window(), Qt::Key_Return);
            else
                clickOn(harness, save);
        }
        ASSERT_TRUE(spinUntil([&] { return saving->done; }));
        EXPECT_EQ(contentOf(alpha + QLatin1Char('/') + fileName), QByteArray("0123456789"));
        EXPECT_EQ(contentOf(kept), QByteArray("mine"));
        ASSERT_FALSE(fixture.source->recordedSaves.isEmpty());
        EXPECT_EQ(fixture.source->recordedSaves.last(), alpha + QLatin1Char('/') + fileName);
        EXPECT_FALSE(fixture.snackBar.visible());
        EXPECT_EQ(harness.navigator().routes().size(), 1) << "a dialog is left open";
    }
}

} // namespace
} // namespace wendaro
