import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Wendaro.Screens

// The menu of one entry, opened at its menu button. Its items are read from the actions
// each time it opens, so that a download that finished meanwhile offers "Open".
AppMenu {
    id: menu
    objectName: "entryMenu"
    required property var actions
    property string entryKey
    property var items: []

    function openFor(key, anchor) {
        entryKey = key
        items = actions.entryMenu(key)
        if (items.length > 0)
            popup(anchor, 0, anchor ? anchor.height : 0)
    }

    Instantiator {
        model: menu.items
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
                    horizontalAlignment: Text.AlignLeft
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
            onTriggered: menu.actions.runEntryMenuActionByKey(menu.entryKey, modelData.item)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
