/*
 * Runs a tray icon controller on fake platform icons, menus and entries that keep what is set on
 * them, so it can be checked without a desktop tray. The controller receives a factory for its
 * icons, which also notes each one in the fixture, and actions that raise the fixture's counters.
 * The tests call initTray, read the fakes and emit the platform's activation signals. A menu click
 * reaches its action, and a replaced icon its deletion, on a later turn of the event loop, so the
 * loop has to run before either is checked.
 */
#include "screens/app/tray_icon_controller.h"
#include "support/await_task.h"
#include "support/test_env.h"
#include "translations/locale_settings.h"

#include <gtest/gtest.h>
#include <qpa/qplatformmenu.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <QPointer>

namespace wendaro {
namespace {

using testing::runTask;
using testing::spinUntil;

// A menu entry as a platform keeps it: what was set on it.
class FakeMenuItem : public QPlatformMenuItem {
public:
    void setText(const QString& text) override { this->text = text; }
    void setIcon(const QIcon&) override { }
    void setMenu(QPlatformMenu*) override { }
    // The parameter hides the field of the same name. Without this-> the value would be assigned
    // to itself and the field would stay false.
    void setVisible(bool visible) override { this->visible = visible; }
    void setIsSeparator(bool) override { }
    void setFont(const QFont&) override { }
    void setRole(MenuRole) override { }
    void setCheckable(bool) override { }
    void setChecked(bool) override { }
#ifndef QT_NO_SHORTCUT
    void setShortcut(const QKeySequence&) override { }
#endif
    void setEnabled(bool enabled) override
    {
        this->enabled = enabled;
    }
    void setIconSize(int) override { }

    QString text;
    // Both flags start as false, so a test that finds them true knows that the controller set
    // them.
    bool visible = false;
    bool enabled = false;
};

// A menu that keeps its entries in display order. It holds plain pointers and deletes none of
// them, so the lifetime of an entry is up to whoever had it created.
class FakeMenu : public QPlatformMenu {
public:
    void insertMenuItem(QPlatformMenuItem* item, QPlatformMenuItem* before) override
    {
        // A null or unknown `before` gives -1 and the item goes to the end. With two entries and
        // `before` being the second, the index is 1 and the item lands between them.
        const qsizetype at = before ? items.indexOf(before) : -1;
        items.insert(at < 0 ? items.size() : at, item);
    }
    void removeMenuItem(QPlatformMenuItem* item) override { items.removeOne(item); }
    void syncMenuItem(QPlatformMenuItem*) override { }
    void syncSeparatorsCollapsible(bool) override { }
    void setText(const QString&) override { }
    void setIcon(const QIcon&) override { }
    void setEnabled(bool) override { }
    void setVisible(bool) override { }
    // A position out of range gives null here, where at() would assert.
    QPlatformMenuItem* menuItemAt(int position) const override { return items.value(position); }
    QPlatformMenuItem* menuItemForTag(quintptr tag) const override
    {
        for (QPlatformMenuItem* item : items) {
            if (item->tag() == tag) {
                return item;
            }
        }
        return nullptr;
    }
    QPlatformMenuItem* createMenuItem() const override { return new FakeMenuItem; }

    QStringList texts() const
    {
        QStringList texts;
        for (QPlatformMenuItem* item : items) {
            // The cast relies on the entries coming from createMenuItem, which makes FakeMenuItem
            // objects.
            texts.append(static_cast<FakeMenuItem*>(item)->text);
        }
        return texts;
    }

    QList<QPlatformMenuItem*> items;
};

// A tray icon as a platform shows it: what was handed to it, and whether it is on the tray.
class FakeTrayIcon : public QPlatformSystemTrayIcon {
public:
    // This flag says whether the icon is on the tray, which is a separate matter from whether the
    // object still exists: an icon can be cleaned up first and deleted later.
    void init() override { shown = true; }
    void cleanup() override { shown = false; }
    void updateIcon(const QIcon& icon) override { this->icon = icon; }
    void updateToolTip(const QString& tooltip) override { this->tooltip = tooltip; }
    void updateMenu(QPlatformMenu* menu) override { this->menu = static_cast<FakeMenu*>(menu); }
    QRect geometry() const override { return {}; }
    void showMessage(const QString&, const QString&, const QIcon&, MessageIcon, int) override { }
    bool isSystemTrayAvailable() const override { return true; }
    bool supportsMessages() const override { return false; }
    QPlatformMenu* createMenu() const override { return new FakeMenu; }

    bool shown = false;
    QIcon icon;
    QString tooltip;
    // Becomes null when the menu is deleted, so a test can ask for it without touching freed
    // memory.
    QPointer<FakeMenu> menu;
};

// Puts the shared locale back when the scope ends, also when a failed ASSERT leaves the test
// early. Otherwise later tests would compare their English labels with German ones.
struct BackToEnglish {
    ~BackToEnglish() { runTask(localeSettings().setLocaleFromTag(QStringLiteral("en"))); }
};

// The controller on a platform whose icons the test keeps an eye on.
class TrayIconControllerTest : public ::testing::Test {
protected:
    // The callbacks write to the fixture, so a controller that holds them must not outlive it.
    TrayIconController::Actions countingActions()
    {
        TrayIconController::Actions actions;
        actions.toggleWindow = [this] { ++toggled; };
        actions.showWindow = [this] { ++showed; };
        actions.quit = [this] { ++quitted; };
        return actions;
    }
    std::unique_ptr<TrayIconController> makeController(TrayIconController::Actions actions)
    {
        return std::make_unique<TrayIconController>(std::move(actions), [this] {
            auto icon = std::make_unique<FakeTrayIcon>();
            // The address is noted before the ownership goes to the controller. The list therefore
            // keeps the icons in order of creation, and an entry turns null once its icon is
            // deleted.
            icons.append(icon.get());
            return std::unique_ptr<QPlatformSystemTrayIcon>(std::move(icon));
        });
    }
    // Needs an icon that was made and is not yet deleted, as the pointer is not checked.
    FakeTrayIcon& lastIcon() { return *icons.last(); }
    // Runs the deletions the controller left for a later turn.
    static void settle()
    {
        // Queued calls run first, since they may ask for further deletions. processEvents leaves
        // deferred deletions alone when no outer event loop is running, so they are sent by hand
        // afterwards.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QList<QPointer<FakeTrayIcon>> icons;
    int toggled = 0;
    int showed = 0;
    int quitted = 0;
};

TEST_F(TrayIconControllerTest, ShowsTheIconWithItsTooltipAndBothEntriesInOrder)
{
    const auto controller = makeController(countingActions());
    controller->initTray();

    ASSERT_EQ(icons.size(), 1);
    FakeTrayIcon& icon = lastIcon();
    EXPECT_TRUE(controller->hasIcon());
    EXPECT_TRUE(icon.shown);
    EXPECT_EQ(icon.tooltip, QStringLiteral("Wendaro"));
    EXPECT_FALSE(icon.icon.isNull());
    // Equal cache keys mean that both icons share the same data; a second icon drawn alike would
    // have another key.
    EXPECT_EQ(icon.icon.cacheKey(), controller->appIcon().cacheKey())
        << "the window's icon, not a second one";
    ASSERT_TRUE(icon.menu);
    EXPECT_EQ(icon.menu->texts(), (QStringList { QStringLiteral("Show Wendaro"), QStringLiteral("Quit") }));
    for (QPlatformMenuItem* item : icon.menu->items) {
        EXPECT_TRUE(static_cast<FakeMenuItem*>(item)->enabled);
        EXPECT_TRUE(static_cast<FakeMenuItem*>(item)->visible);
    }
    // The first text of an entry is the key that activateMenuEntry takes, the second the label the
    // user reads.
    const QList<TrayIconController::Entry> expected { { QStringLiteral("open"),
                                                          QStringLiteral("Show Wendaro") },
        { QStringLiteral("close"), QStringLiteral("Quit") } };
    EXPECT_EQ(controller->entries(), expected);
}

// What each way into the tray calls: a menu entry, a click on the icon or a key.
TEST_F(TrayIconControllerTest, EachEntryAndClickCallsItsActionOnly)
{
    // One way in, with the counts expected after it. All three counters are compared, so an extra
    // action fails the case just as a missing one does.
    struct Case {
        const char* what;
        std::function<void(TrayIconController&, FakeTrayIcon&)> act;
        int toggled;
        int showed;
        int quitted;
    };
    const auto clickEntry = [](int index) {
        // The index is copied, because this inner function runs after clickEntry has returned.
        return [index](TrayIconController&, FakeTrayIcon& icon) {
            Q_EMIT icon.menu->items.at(index)->activated();
        };
    };
    const auto clickIcon = [](QPlatformSystemTrayIcon::ActivationReason reason) {
        return [reason](TrayIconController&, FakeTrayIcon& icon) { Q_EMIT icon.activated(reason); };
    };
    const auto activateKey = [](const char* key) {
        return [key](TrayIconController& controller, FakeTrayIcon&) {
            controller.activateMenuEntry(QString::fromLatin1(key));
        };
    };
    const Case cases[] = {
        { "the first entry", clickEntry(0), 0, 1, 0 },
        { "the second entry", clickEntry(1), 0, 0, 1 },
        { "a left click", clickIcon(QPlatformSystemTrayIcon::Trigger), 1, 0, 0 },
        // The tray host opens the menu for the right button itself.
        { "a right click", clickIcon(QPlatformSystemTrayIcon::Context), 0, 0, 0 },
        { "a double click", clickIcon(QPlatformSystemTrayIcon::DoubleClick), 0, 0, 0 },
        { "a middle click", clickIcon(QPlatformSystemTrayIcon::MiddleClick), 0, 0, 0 },
        { "the key open", activateKey("open"), 0, 1, 0 },
        { "the key close", activateKey("close"), 0, 0, 1 },
        { "an unknown key", activateKey("hide"), 0, 0, 0 },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Each case starts from zero with a controller of its own. The icon list keeps growing
        // across the cases, so the current icon is the last one, not the first.
        toggled = showed = quitted = 0;
        const auto controller = makeController(countingActions());
        controller->initTray();
        testCase.act(*controller, lastIcon());
        // Gives a click on a menu entry time to reach its action, and an unwanted call time to
        // show up in the cases that expect zeros.
        settle();
        EXPECT_EQ(toggled, testCase.toggled);
        EXPECT_EQ(showed, testCase.showed);
        EXPECT_EQ(quitted, testCase.quitted);
    }
}

TEST_F(TrayIconControllerTest, ALanguageChangeReplacesTheIconWithOneLabelledInTheNewLanguage)
{
    // Declared before the controller and so destroyed after it: no controller is left when the
    // language changes back.
    BackToEnglish english;
    const auto controller = makeController(countingActions());
    controller->initTray();
    // Kept apart, since lastIcon() gives the new icon once there is one.
    const QPointer<FakeTrayIcon> englishIcon = icons.last();

    runTask(localeSettings().setLocaleFromTag(QStringLiteral("de")));
    controller->initTray();

    // The language change and the second initTray together make exactly one new icon.
    ASSERT_EQ(icons.size(), 2);
    // Passes for an icon already deleted as well as for one merely taken off the tray. The
    // deletion itself is checked after settle().
    EXPECT_FALSE(englishIcon && englishIcon->shown) << "the old icon leaves the tray";
    ASSERT_TRUE(lastIcon().menu);
    EXPECT_EQ(lastIcon().menu->texts(),
        (QStringList { QStringLiteral("Wendaro anzeigen"), QStringLiteral("Beenden") }));
    EXPECT_EQ(controller->entries().at(1).label, QStringLiteral("Beenden"));
    // The key stays the same in each language, so callers can keep using it after a change.
    EXPECT_EQ(controller->entries().at(1).key, QStringLiteral("close"));
    settle();
    EXPECT_FALSE(englishIcon) << "deleted on a later turn";
}

TEST_F(TrayIconControllerTest, WithoutATrayTheEntriesAreStillLabelledAndNoIconIsShown)
{
    // A factory that returns null plays a desktop that has no tray to offer.
    TrayIconController controller(
        countingActions(), [] { return std::unique_ptr<QPlatformSystemTrayIcon>(); });
    controller.initTray();

    EXPECT_FALSE(controller.hasIcon());
    ASSERT_EQ(controller.entries().size(), 2);
    EXPECT_EQ(controller.entries().at(0).label, QStringLiteral("Show Wendaro"));
    // Called by key, the action runs before activateMenuEntry returns, so no settling is needed,
    // unlike after a click on a platform entry.
    controller.activateMenuEntry(controller.entries().at(0).key);
    EXPECT_EQ(showed, 1);
    // Under the tests' offscreen platform the desktop shows no tray.
    EXPECT_FALSE(TrayIconController::isSystemTrayAvailable());
}

// "Quit" takes the tray down while the platform is still delivering the click on its menu:
// the click's handling must end first, on an icon and items that still exist.
TEST_F(TrayIconControllerTest, AnEntryThatRemovesTheTrayRunsAfterTheClickAndLeavesNoIcon)
{
    // Declared ahead of the actions, as the quit callback refers to a controller that is assigned
    // only further down.
    std::unique_ptr<TrayIconController> controller;
    QPointer<QPlatformMenuItem> quitItem;
    // Both flags start with the value that fails the test, so they pass only if the callback has
    // set them.
    bool itemAliveAfterRemoval = false;
    bool iconShownAfterRemoval = true;
    TrayIconController::Actions actions = countingActions();
    actions.quit = [&] {
        ++quitted;
        // Done at once: nothing in it waits.
        auto removal = controller->removeTray();
        // Recorded inside the callback, because by the time the test goes on a later turn may have
        // deleted both objects.
        itemAliveAfterRemoval = quitItem != nullptr;
        iconShownAfterRemoval = !icons.last() || icons.last()->shown;
    };
    controller = makeController(std::move(actions));
    controller->initTray();
    quitItem = lastIcon().menu->items.at(1);

    // Emitted directly, as the platform would do it. The count of 0 right after it shows that the
    // action was queued and not run within the signal.
    Q_EMIT quitItem->activated();
    EXPECT_EQ(quitted, 0) << "not within the platform's own click handling";
    ASSERT_TRUE(spinUntil([&] { return quitted == 1; }));
    EXPECT_TRUE(itemAliveAfterRemoval) << "deleted on a later turn";
    EXPECT_FALSE(iconShownAfterRemoval) << "taken off the tray at once";
    EXPECT_FALSE(controller->hasIcon());
    settle();
    EXPECT_FALSE(icons.last());
    EXPECT_FALSE(quitItem);
}

} // namespace
} // namespace wendaro
