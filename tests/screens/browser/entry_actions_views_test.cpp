/*
 * Loads the entry menu and the selection buttons as real QML in a harness window and clicks
 * through them, with the browser page and the file source behind them faked. ShownActions wires a
 * FileBrowserActions to the harness's navigator and snack bar, so the dialogs it opens can be
 * found and clicked by object name. Each test changes the fake host directly, makes the view read
 * it again, and then checks which items exist, which are enabled and which dialog appears.
 */
#include "screens/browser/fake_actions_source.h"
#include "screens/browser/file_browser_actions.h"
#include "screens/support/view_harness.h"
#include "support/await_task.h"
#include "transfers/downloads/scripted_file_actions_page.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace wendaro {
namespace {

using namespace wendaro::testing;

const FileRootDto kRoot { QStringLiteral("r"), QStringLiteral("Photos"), std::nullopt };

// A browser's actions over a fake source, shown through the harness's dialogs.
struct ShownActions {
    // The deps carry raw pointers to `downloads` and to the harness's navigator and snack bar, so
    // the harness must be declared before this object in a test and outlive it.
    explicit ShownActions(ViewHarness& harness)
        : source(std::make_shared<FakeActionsSource>())
        , downloads(source, nullptr)
    {
        host.rootList = { kRoot };
        host.place = BrowserPlace { kRoot.id, QString() };
        host.entries = { FileEntryDto(kRoot.id, QStringLiteral("a.txt"), QStringLiteral("a.txt"),
            FileEntryKind::file, QStringLiteral("txt"), 4, 1) };
        FileBrowserActionsDeps deps;
        deps.source = source;
        deps.downloads = &downloads;
        deps.fileActions = std::make_shared<DownloadedFileActions>(
            source, downloads, host.rootList, std::make_shared<ScriptedFileActionsPage>());
        deps.navigator = &harness.navigator();
        deps.snackBar = &harness.snackBar();
        actions = std::make_unique<FileBrowserActions>(deps, host);
    }
    ~ShownActions()
    {
        // The order matters: the view's QML holds the raw `actions` pointer and the actions hold a
        // pointer to `downloads`. Each user goes before what it uses, and the manager is closed
        // while it is still a live member.
        view.reset();
        actions.reset();
        awaitTask(downloads.closeDownloadManager());
    }

    QQuickItem* show(ViewHarness& harness, const QByteArray& qml)
    {
        QQmlComponent component(qmlEngine(&harness.window()));
        component.setData(qml, QUrl(QStringLiteral("qrc:/tests/ActionsView.qml")));
        // Initial properties are set before the bindings are first evaluated, so the view does not
        // start with null actions. The root element has to declare both names, which is why the
        // one-line QML of the second test adds an `entryKey` property.
        QObject* created = component.createWithInitialProperties({
            { QStringLiteral("actions"), QVariant::fromValue<QObject*>(actions.get()) },
            { QStringLiteral("entryKey"), entryKey(host.entries.first()) },
        });
        EXPECT_TRUE(created) << component.errorString().toStdString();
        view.reset(qobject_cast<QQuickItem*>(created));
        // Without a parent item in the window the view would not belong to its scene, and nothing
        // in it could be shown or clicked.
        if (view)
            view->setParentItem(harness.window().contentItem());
        return view.get();
    }

    std::shared_ptr<FakeActionsSource> source;
    DownloadManager downloads;
    FakeBrowserHost host;
    std::unique_ptr<FileBrowserActions> actions;
    std::unique_ptr<QQuickItem> view;
};

TEST(EntryActionViews, TheEntryMenuOffersWhatAppliesAndRunsTheChosenItem)
{
    ViewHarness harness({});
    ShownActions shown(harness);
    // The menu as the page opens it: at the button of the entry's row.
    ASSERT_TRUE(shown.show(harness, R"(
import QtQuick
import QtQuick.Controls
import Wendaro.Screens
Item {
    id: root
    property var actions
    property string entryKey
    width: 300
    height: 300
    ToolButton {
        objectName: "entryMenuButton"
        x: 100
        y: 60
        text: "..."
        onClicked: menu.openFor(root.entryKey, this)
    }
    EntryActionsMenu {
        id: menu
        actions: root.actions
    }
}
)"));

    harness.click(QStringLiteral("entryMenuButton"));
    QQuickItem* rename = harness.waitFor(QStringLiteral("entryMenuItem_rename"));
    ASSERT_TRUE(rename);
    EXPECT_TRUE(harness.find(QStringLiteral("entryMenuItem_download")));
    EXPECT_TRUE(harness.find(QStringLiteral("entryMenuItem_delete")));
    // Nothing has been downloaded for a.txt, so the menu offers the download and leaves "open"
    // out.
    EXPECT_FALSE(harness.find(QStringLiteral("entryMenuItem_open")));
    EXPECT_EQ(rename->property("text").toString(), QStringLiteral("Rename"));
    harness.click(QStringLiteral("entryMenuItem_rename"));
    QQuickItem* field = harness.waitFor(QStringLiteral("promptField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("a.txt"));
    harness.click(QStringLiteral("cancelButton"));
    // The dialog's route has to be gone before the next click on the page. A cancelled rename must
    // also leave no request at the source.
    ASSERT_TRUE(spinUntil([&] { return harness.navigator().routes().isEmpty(); }));
    EXPECT_TRUE(shown.source->calls.isEmpty());

    // A read-only pairing: the menu keeps only what reads.
    shown.host.writable = false;
    // The host is a plain object that announces no change, so the menu is opened again to pick up
    // the lost write right.
    harness.click(QStringLiteral("entryMenuButton"));
    ASSERT_TRUE(harness.waitFor(QStringLiteral("entryMenuItem_download")));
    EXPECT_FALSE(harness.find(QStringLiteral("entryMenuItem_rename")));
    EXPECT_FALSE(harness.find(QStringLiteral("entryMenuItem_delete")));
}

TEST(EntryActionViews, TheSelectionButtonsFollowTheSelectionAndTheRights)
{
    ViewHarness harness({});
    ShownActions shown(harness);
    QQuickItem* row = shown.show(
        harness, "import Wendaro.Screens\nSelectionActionButtons { property string entryKey; x: 10; y: 10 }");
    ASSERT_TRUE(row);
    ASSERT_TRUE(harness.waitFor(QStringLiteral("deleteSelectedButton")));
    // With nothing selected the delete button is present but disabled, while the share button is
    // missing altogether.
    EXPECT_FALSE(harness.find(QStringLiteral("deleteSelectedButton"))->isEnabled());
    EXPECT_FALSE(harness.find(QStringLiteral("shareSelectedButton")));

    shown.host.selected = shown.host.entries;
    // The host sends no signal when its selection changes; a new revision number makes the row
    // read it again. The later step uses 2 because setting the same value twice would change
    // nothing.
    row->setProperty("selectionRevision", 1);
    EXPECT_TRUE(harness.find(QStringLiteral("saveSelectedButton"))->isEnabled());
    harness.click(QStringLiteral("deleteSelectedButton"));
    QQuickItem* title = harness.waitFor(QStringLiteral("dialogTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Delete selected?"));
    harness.click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(spinUntil([&] { return harness.navigator().routes().isEmpty(); }));

    shown.host.writable = false;
    row->setProperty("selectionRevision", 2);
    // Losing the write right removes the delete button instead of disabling it, though the entry
    // is still selected.
    EXPECT_FALSE(harness.find(QStringLiteral("deleteSelectedButton")));
    EXPECT_TRUE(harness.find(QStringLiteral("downloadSelectedButton")));
}

} // namespace
} // namespace wendaro
