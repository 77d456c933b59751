/*
 * Opens menus in a test window and checks that their items fit, then checks where the keyboard
 * focus goes once a menu has closed. The fit tests pair each long-language look with two window
 * sizes, use a new ViewHarness for each pair and build just enough page state to reach a menu.
 * They then call expectMenuFits and closeMenu in turn with the name of one item, which stands for
 * the whole menu. Order matters: a menu must be gone before the next click, and the harness comes
 * before the pages that use its navigator and snack bar.
 */
#include "core/persistence/store_test_support.h"
#include "discovery/nearby/nearby_devices_notifier.h"
#include "discovery/pairing/pairing_client_fixture.h"
#include "hosting/uploads/active_uploads_notifier.h"
#include "screens/app/home_shell_fixture.h"
#include "screens/browse/browse_tab_state.h"
#include "screens/browser/browser_test_fixture.h"
#include "screens/recent/recent_device_groups.h"
#include "screens/support/readable_texts.h"
#include "screens/support/screenshot_looks.h"
#include "screens/uploads/upload_page_fixture.h"
#include "screens/welcome/welcome_page_state.h"
#include "transfers/history/recent_files_notifier.h"

#include <gtest/gtest.h>
#include <QQuickItem>
#include <QTest>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// The window's default size and the compact one.
const QSize kSizes[] { QSize(820, 680), QSize(690, 600) };

// The menu that holds the item of that name is open, inside the window, as wide as its widest
// item needs (the window allowing), and shows every item's label whole.
void expectMenuFits(ViewHarness& harness, const QString& itemName)
{
    SCOPED_TRACE(itemName.toStdString());
    QQuickItem* item = harness.waitFor(itemName);
    // A failed ASSERT returns from this helper alone, so the caller still goes on to closeMenu;
    // the trace above tells which menu it was.
    ASSERT_TRUE(item) << "the menu did not open";
    // If the scope is the window's content item, the item sits on the page itself, and the checks
    // below would compare the window with itself.
    QQuickItem* menu = readingScopeOf(harness.window(), item);
    ASSERT_NE(menu, harness.window().contentItem()) << "not in a popup";
    // The menu grows in from where it opens.
    ASSERT_TRUE(spinUntil([&] {
        // Scene coordinates include the scale, so a menu measured while still growing would give
        // too small a frame. qFuzzyCompare is relative, which works here because the target is 1
        // and not 0.
        return qFuzzyCompare(menu->scale(), 1) && qFuzzyCompare(menu->opacity(), 1);
    })) << "scale "
        << menu->scale() << ", opacity " << menu->opacity();
    const QRectF window(QPointF(0, 0), QSizeF(harness.window().size()));
    const QRectF frame = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()));
    EXPECT_TRUE(window.contains(frame)) << "the menu at " << frame.x() << "," << frame.y() << " "
                                        << frame.width() << "x" << frame.height() << " leaves the window";
    visitItems(menu, [&](QQuickItem* shown) {
        // inherits takes the class name as text and also matches derived classes, so types
        // declared in QML on top of these two are measured as well.
        if (shown->inherits("QQuickMenuItem") || shown->inherits("QQuickItemDelegate")) {
            // The cap leaves 16 pixels of the window: at a width of 690, an item that wants 300
            // must have at least 299.5, while one that wants 900 passes from 673.5.
            EXPECT_GE(shown->width(), std::min(shown->implicitWidth(), window.width() - 16) - 0.5)
                << shown->property("text").toString().toStdString() << " is narrower than it needs";
        }
        if (shown->inherits("QQuickText")) {
            const QString text = shown->property("text").toString();
            EXPECT_FALSE(shown->property("truncated").toBool()) << text.toStdString() << " is cut short";
            // A long list scrolls within the menu; across, nothing may stand out of it.
            const QRectF label = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
            // Just left and right are compared, with half a pixel of allowance for fractional
            // positions.
            EXPECT_TRUE(label.left() >= frame.left() - 0.5 && label.right() <= frame.right() + 0.5)
                << text.toStdString() << " runs out of its menu";
        }
    });
}

// Sends Escape to the window and waits until the item can no longer be found, so that the next
// click does not land on a menu that is still closing. It uses EXPECT, so a menu that stays open
// is reported and the test carries on.
void closeMenu(ViewHarness& harness, const QString& itemName)
{
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !harness.find(itemName); }));
}

// Every menu of the browser: the sort menu at the top bar's start, an entry's menu at its
// row's end, the selection menu at the top bar's end.
TEST(MenusFit, TheBrowsersMenusFitTheirItemsInsideTheWindowInTheLongestLanguages)
{
    const BackToEnglish english;
    for (const Look& look : longLanguageLooks()) {
        for (const QSize size : kSizes) {
            SCOPED_TRACE(look.localeTag.toStdString() + " " + std::to_string(size.width()));
            // The fixture below gets pointers to this harness's navigator and snack bar, so the
            // harness is declared first and destroyed last.
            ViewHarness harness({ look.dark, look.localeTag, size });
            BrowserFixture fixture(false, &harness.navigator(), &harness.snackBar());
            FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
            fixture.source->last()->answer(listing({ folderEntry("docs", "Invoices"),
                fileEntry("docs", "budget.xlsx", 48'213), fileEntry("docs", "notes", 812) }));
            // The state and the view are waited for separately: the body turning to Entries does
            // not yet mean that the row's item has been created.
            ASSERT_TRUE(spinUntil([&] { return page.body() == FileBrowserPageState::Body::Entries; }));
            ASSERT_TRUE(harness.waitFor(QStringLiteral("entryRow_budget.xlsx")));

            harness.click(QStringLiteral("sortButton"));
            expectMenuFits(harness, QStringLiteral("sortItem0"));
            closeMenu(harness, QStringLiteral("sortItem0"));

            QQuickItem* row = harness.find(QStringLiteral("entryRow_budget.xlsx"));
            ASSERT_TRUE(row);
            // The button is sought below its row, because its object name does not say which entry
            // it belongs to and a search of the whole window could find another row's.
            QQuickItem* button = row->findChild<QQuickItem*>(QStringLiteral("entryMenuButton"));
            ASSERT_TRUE(button);
            const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, centre.toPoint());
            expectMenuFits(harness, QStringLiteral("entryMenuItem_delete"));
            closeMenu(harness, QStringLiteral("entryMenuItem_delete"));

            harness.click(QStringLiteral("selectButton"));
            harness.click(QStringLiteral("entryRow_budget.xlsx"));
            harness.click(QStringLiteral("selectionMenuButton"));
            expectMenuFits(harness, QStringLiteral("invertSelectionItem"));
            closeMenu(harness, QStringLiteral("invertSelectionItem"));
            // The page is dismissed and pending events run while the harness and the fixture still
            // exist, before both are destroyed at the end of the round.
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();
        }
    }
}

// The Recent tab's row menu at the row's end, while an upload comes in, and its selection
// bar's menu.
TEST(MenusFit, TheRecentTabsMenusFitTheirItemsInsideTheWindowInTheLongestLanguages)
{
    const BackToEnglish english;
    for (const Look& look : longLanguageLooks()) {
        for (const QSize size : kSizes) {
            SCOPED_TRACE(look.localeTag.toStdString() + " " + std::to_string(size.width()));
            // This selection is reached through a free function and not through the shell's
            // container, so it is reset for each round to keep one round from filtering the next.
            historyDeviceSelection() = {};
            ViewHarness harness({ look.dark, look.localeTag, size });
            ShownHomeShell home(harness);
            RecentFileEntry entry;
            entry.id = QStringLiteral("report");
            entry.fileName = QStringLiteral("report.pdf");
            entry.direction = RecentFileDirection::incoming;
            entry.peerFingerprint = QStringLiteral("aa");
            entry.peerAlias = QStringLiteral("Phone");
            entry.timestamp = QDateTime::currentDateTimeUtc();
            runVoidTask(home.container.read(recentFilesProvider).addRecentEntry(entry));
            ActiveUploadFile file;
            file.fileId = QStringLiteral("f1");
            file.name = QStringLiteral("backup.tar");
            file.size = 300'000'000;
            Device laptop;
            laptop.ip = QStringLiteral("10.1.1.9");
            laptop.port = 41288;
            laptop.fingerprint = QStringLiteral("cc");
            laptop.alias = QStringLiteral("Laptop");
            ActiveUploadsNotifier& uploads = home.container.read(activeUploadsProvider);
            uploads.addActiveUpload({ file }, laptop, QStringLiteral("s1"));
            // The file's id comes first here but second in setUploadProgress below. Both are
            // strings, so a swap would still compile.
            uploads.markUploadReceiving(
                QStringLiteral("f1"), QStringLiteral("s1"), QDateTime::currentMSecsSinceEpoch());
            ASSERT_TRUE(harness.waitFor(QStringLiteral("homePage")));
            home.shell->setHomeTab(int(HomeTab::recent));

            harness.click(QStringLiteral("rowMenu_report.pdf"));
            // The progress changes while the menu is open, from 10 to 50 million of 300 million
            // bytes, so the upload is still unfinished when the menu is measured. The short waits
            // let the view handle each change; a menu closed by such an update would make the
            // check below fail.
            for (int tick = 1; tick <= 5; ++tick) {
                uploads.setUploadProgress(QStringLiteral("s1"), QStringLiteral("f1"), tick * 10'000'000);
                QTest::qWait(20);
            }
            expectMenuFits(harness, QStringLiteral("rowDelete"));
            closeMenu(harness, QStringLiteral("rowDelete"));

            harness.click(QStringLiteral("selectButton"));
            harness.click(QStringLiteral("selectionMenu"));
            expectMenuFits(harness, QStringLiteral("invertSelectionItem"));
            closeMenu(harness, QStringLiteral("invertSelectionItem"));
        }
    }
}

// The Browse tab's filter of computer types, and an uploaded file's menu on the upload page.
TEST(MenusFit, TheFilterAndUploadMenusFitTheirItemsInsideTheWindowInTheLongestLanguages)
{
    const BackToEnglish english;
    // The container and its one recorded device outlive the loops, so each round's new tab finds
    // the same device.
    PairingClientFixture browse;
    Device studio;
    studio.alias = QStringLiteral("Studio-PC");
    studio.fingerprint = QStringLiteral("aa");
    studio.ip = QStringLiteral("192.168.1.20");
    studio.port = 41288;
    studio.deviceType = DeviceType::windows;
    browse.container().read(nearbyDevicesProvider).recordDevice(studio);
    for (const Look& look : longLanguageLooks()) {
        for (const QSize size : kSizes) {
            SCOPED_TRACE(look.localeTag.toStdString() + " " + std::to_string(size.width()));
            ViewHarness harness({ look.dark, look.localeTag, size });
            // Both callbacks are coroutines that finish at once, since this test needs nothing
            // from them beyond a tab that can be built.
            auto* tab = new BrowseTabState(
                browse.container(), harness.snackBar(), [](BrowseSession) -> QCoro::Task<void> { co_return; },
                []() -> QCoro::Task<void> { co_return; });
            harness.navigator().push(AppRoute::Kind::page, QStringLiteral("BrowseTab"), tab);
            harness.click(QStringLiteral("filterButton"));
            expectMenuFits(harness, QStringLiteral("filterType3"));
            closeMenu(harness, QStringLiteral("filterType3"));
            // The tab goes before the upload page opens, because both are shown through the same
            // navigator.
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();

            UploadPageFixture upload(&harness.navigator(), &harness.snackBar());
            upload.open({ 1500 });
            harness.click(QStringLiteral("itemMenuButton_0"));
            expectMenuFits(harness, QStringLiteral("deleteItem_0"));
            closeMenu(harness, QStringLiteral("deleteItem_0"));
        }
    }
}

// The welcome page's language menu, each language by its own name.
TEST(MenusFit, TheWelcomeLanguageMenuFitsItsItemsInsideTheWindowInTheLongestLanguages)
{
    const BackToEnglish english;
    // The fresh store replaces the persistence service for this container, and all rounds share
    // it.
    ProviderContainer container(
        { persistenceProvider.overrideWithValue(std::make_shared<PersistenceService>(freshStore())) });
    for (const Look& look : longLanguageLooks()) {
        for (const QSize size : kSizes) {
            SCOPED_TRACE(look.localeTag.toStdString() + " " + std::to_string(size.width()));
            ViewHarness harness({ look.dark, look.localeTag, size });
            // The task is held and not awaited, so that the test can work with the page while it
            // is open; dismissAll below closes it.
            QCoro::Task<bool> welcome = openWelcomePage(container, harness.navigator(), harness.snackBar());
            QQuickItem* menu = harness.waitFor(QStringLiteral("welcomeLanguageMenu"));
            ASSERT_TRUE(menu);
            // The popup is opened by method name through its QObject, so the test needs neither
            // its C++ class nor a click.
            QMetaObject::invokeMethod(menu->property("popup").value<QObject*>(), "open");
            // The item sought is the look's own language: a tag "de" would give
            // "welcomeLanguage_de". Each tag among the looks must therefore be one that the menu
            // lists.
            expectMenuFits(harness, QStringLiteral("welcomeLanguage_") + look.localeTag);
            closeMenu(harness, QStringLiteral("welcomeLanguage_") + look.localeTag);
            harness.navigator().dismissAll();
            QCoreApplication::processEvents();
        }
    }
}

// A menu closed with Escape leaves the keys with the page, so that the next Escape reaches
// it (here: ends the selection); one whose item opened a dialog leaves them with the dialog.
TEST(MenusKeys, AClosedMenuLeavesTheKeysWithItsPageOrTheDialogItOpened)
{
    ViewHarness harness({ false, QStringLiteral("en"), QSize(820, 680) });
    BrowserFixture fixture(false, &harness.navigator(), &harness.snackBar());
    FileBrowserPageState& page = fixture.open({ root("docs", "Documents") });
    fixture.source->last()->answer(listing({ folderEntry("docs", "Invoices"),
        fileEntry("docs", "budget.xlsx", 48'213), fileEntry("docs", "notes", 812) }));
    ASSERT_TRUE(spinUntil([&] { return page.body() == FileBrowserPageState::Body::Entries; }));
    QQuickItem* row = harness.waitFor(QStringLiteral("entryRow_budget.xlsx"));
    ASSERT_TRUE(row);
    QQuickItem* pageView = harness.find(QStringLiteral("fileBrowserPage"));
    ASSERT_TRUE(pageView);
    // True when the focus is on the page's view or on something inside it. No focused item at all
    // counts as false, as does a focus inside a menu or dialog.
    const auto keysOnThePage = [&] {
        QQuickItem* focused = harness.window().activeFocusItem();
        return focused && (focused == pageView || pageView->isAncestorOf(focused));
    };
    // Opens a menu by its button, closes it with Escape and expects the focus back on the page.
    // Its ASSERTs leave just this lambda, so the test goes on to the next step after a failure.
    const auto openAndEscape = [&](const QString& opener, const QString& item) {
        SCOPED_TRACE(item.toStdString());
        harness.click(opener);
        ASSERT_TRUE(harness.waitFor(item));
        // The item can exist before the menu has the focus, and an Escape sent that early would go
        // to the page instead.
        ASSERT_TRUE(spinUntil([&] { return !keysOnThePage(); })) << "the menu did not take the keys";
        QTest::keyClick(&harness.window(), Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return !harness.find(item); }));
        EXPECT_TRUE(spinUntil(keysOnThePage))
            << "the keys went to "
            << (harness.window().activeFocusItem()
                       ? harness.window().activeFocusItem()->metaObject()->className()
                       : "nothing");
    };
    openAndEscape(QStringLiteral("sortButton"), QStringLiteral("sortItem0"));

    QQuickItem* menuButton = row->findChild<QQuickItem*>(QStringLiteral("entryMenuButton"));
    ASSERT_TRUE(menuButton);
    // harness.click finds its target by name, so this one row's button gets a name of its own.
    menuButton->setObjectName(QStringLiteral("budgetMenuButton"));
    openAndEscape(QStringLiteral("budgetMenuButton"), QStringLiteral("entryMenuItem_rename"));
    harness.click(QStringLiteral("budgetMenuButton"));
    harness.click(QStringLiteral("entryMenuItem_rename"));
    QQuickItem* field = harness.waitFor(QStringLiteral("promptField"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(spinUntil([&] { return !harness.find(QStringLiteral("entryMenuItem_rename")); }));
    // A closing menu could still hand the focus back to the page a little late. There is no change
    // to wait for when nothing should happen, so a fixed pause gives such a theft time to show.
    QTest::qWait(100);
    EXPECT_TRUE(field->hasActiveFocus());
    harness.click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(spinUntil([&] { return !harness.find(QStringLiteral("promptField")); }));

    harness.click(QStringLiteral("selectButton"));
    harness.click(QStringLiteral("entryRow_budget.xlsx"));
    // Selection must be on beforehand, or the last check would pass without the second Escape
    // having ended anything.
    ASSERT_TRUE(page.selectionMode());
    openAndEscape(QStringLiteral("selectionMenuButton"), QStringLiteral("invertSelectionItem"));
    // The Escape inside openAndEscape was spent on the menu; this one is meant for the page.
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !page.selectionMode(); }));
    harness.navigator().dismissAll();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace wendaro
