import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// The destinations of the drawer and of the side bar: one per tab, a divider before
// Settings and, in the side bar while the file server failed, the restart after them.
Column {
    id: list
    required property var shell
    property bool drawerForm: false
    signal chosen(int index)

    readonly property bool showFailure: !drawerForm && shell.serverFailure

    Item { width: 1; height: list.drawerForm ? 0 : 12 }

    Repeater {
        model: list.shell.tabs
        delegate: Column {
            required property var modelData
            width: list.width
            Item {
                visible: modelData.index === 3
                width: parent.width
                height: visible ? 36 : 0
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 28
                    width: parent.width - 56
                    height: 1
                    color: App.theme.outlineVariant
                }
            }
            HomeDestination {
                objectName: "destination_" + modelData.index
                width: parent.width
                selected: list.shell.currentTab === modelData.index
                codePoint: selected ? modelData.selectedIcon : modelData.icon
                label: App.translator.scope.text(modelData.labelKey)
                onClicked: list.chosen(modelData.index)
            }
        }
    }

    Item {
        visible: list.showFailure
        width: parent.width
        height: visible ? 36 : 0
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            x: 28
            width: parent.width - 56
            height: 1
            color: App.theme.outlineVariant
        }
    }
    // Made only while the server failed: the list shows it no longer than that.
    Loader {
        active: list.showFailure
        width: parent.width
        sourceComponent: HomeDestination {
            objectName: "failureDestination"
            codePoint: 0xe000
            contentColor: App.theme.error
            label: App.translator.scope.text("server.failureTitle")
            onClicked: list.chosen(5)
        }
    }
}
