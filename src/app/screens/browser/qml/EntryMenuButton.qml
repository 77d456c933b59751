import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Wendaro.Screens

// The trailing menu of one entry's row or tile. Its items are read from the actions each
// time it opens, so that a download that finished meanwhile offers "Open".
ToolButton {
    id: button
    objectName: "entryMenuButton"
    required property var actions
    required property string entryKey
    property var items: []

    // busyKeys changes with every download and action, which may change the items.
    visible: {
        actions.busyKeys
        return actions.entryMenu(entryKey).length > 0
    }
    implicitWidth: 40
    implicitHeight: 40
    contentItem: AppIcon { codePoint: 0xe5d4 }
    onClicked: {
        items = actions.entryMenu(entryKey)
        menu.popup(button, 0, button.height)
    }

    Menu {
        id: menu
        objectName: "entryMenu"
        Instantiator {
            model: button.items
            delegate: MenuItem {
                id: item
                required property var modelData
                required property int index
                objectName: "entryMenuItem_" + modelData.item
                text: modelData.label
                contentItem: RowLayout {
                    spacing: 12
                    AppIcon {
                        codePoint: item.modelData.icon
                        size: 20
                        color: item.modelData.destructive ? App.theme.error : App.theme.onSurfaceVariant
                    }
                    Label {
                        Layout.fillWidth: true
                        text: item.modelData.label
                        textFormat: Text.PlainText
                        color: item.modelData.destructive ? App.theme.error : App.theme.onSurface
                    }
                }
                // The destructive item stands apart from the others.
                Rectangle {
                    visible: item.modelData.destructive && item.index > 0
                    anchors.top: parent.top
                    width: parent.width
                    height: 1
                    color: App.theme.outlineVariant
                }
                onTriggered: button.actions.runEntryMenuActionByKey(button.entryKey, modelData.item)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
