import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The compact layout's app bar at the top, its bottom bar and the drawer the menu button
// opens, lying over the home shell's pages.
Item {
    id: bars
    required property var shell
    property real bottomBarHeight: 80
    readonly property bool rtl: LayoutMirroring.enabled

    ToolBar {
        id: appBar
        objectName: "appBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        Material.elevation: 0
        background: Item {}
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            ToolButton {
                objectName: "menuButton"
                implicitWidth: 48
                implicitHeight: 48
                ToolTip.visible: hovered
                ToolTip.text: App.translator.scope.text("home.menu")
                contentItem: AppIcon { codePoint: 0xe5d2 }
                onClicked: drawer.open()
            }
            Label {
                objectName: "appBarTitle"
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                text: App.translator.scope.text(bars.shell.tabs[bars.shell.currentTab].labelKey)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 22
                color: App.theme.onSurface
            }
            ToolButton {
                objectName: "failureAction"
                visible: bars.shell.serverFailure
                implicitWidth: 48
                implicitHeight: 48
                ToolTip.visible: hovered
                ToolTip.text: App.translator.scope.text("server.failureTitle")
                contentItem: AppIcon { codePoint: 0xe000; color: App.theme.error }
                onClicked: bars.shell.restartServer()
            }
            ToolButton {
                objectName: "settingsAction"
                visible: !bars.shell.serverFailure
                implicitWidth: 48
                implicitHeight: 48
                ToolTip.visible: hovered
                ToolTip.text: App.translator.scope.text("home.settings")
                contentItem: AppIcon { codePoint: 0xe8b8 }
                onClicked: bars.shell.chooseDestination(3, true)
            }
        }
    }

    Rectangle {
        objectName: "bottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: bars.bottomBarHeight
        color: "transparent"
        RowLayout {
            anchors.fill: parent
            spacing: 0
            Repeater {
                model: bars.shell.tabs.slice(0, 3)
                delegate: AbstractButton {
                    id: barItem
                    required property var modelData
                    readonly property bool selected: bars.shell.bottomBarIndex === modelData.index
                    objectName: "bottomItem_" + modelData.index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    onClicked: bars.shell.setHomeTab(modelData.index)
                    contentItem: Column {
                        spacing: 4
                        topPadding: 12
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 64
                            height: 32
                            radius: 16
                            color: barItem.selected ? App.theme.secondaryContainer
                                 : barItem.hovered ? Qt.alpha(App.theme.onSurface, 0.08) : "transparent"
                            AppIcon {
                                anchors.centerIn: parent
                                codePoint: barItem.selected ? barItem.modelData.selectedIcon : barItem.modelData.icon
                                color: barItem.selected ? App.theme.onSecondaryContainer : App.theme.onSurfaceVariant
                            }
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: App.translator.scope.text(barItem.modelData.labelKey)
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: barItem.selected ? Font.DemiBold : Font.Medium
                            color: barItem.selected ? App.theme.onSurface : App.theme.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }

    Drawer {
        id: drawer
        objectName: "drawer"
        width: Math.min(bars.width * 0.85, 360)
        height: bars.height
        edge: bars.rtl ? Qt.RightEdge : Qt.LeftEdge
        background: Rectangle { color: App.theme.surfaceContainerLow }
        Flickable {
            anchors.fill: parent
            contentHeight: drawerColumn.height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: drawerColumn
                width: parent.width
                Label {
                    x: bars.rtl ? parent.width - width - 28 : 28
                    topPadding: 32
                    bottomPadding: 16
                    text: "Wendaro"
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: App.theme.onSurface
                }
                HomeDestinationList {
                    width: parent.width
                    shell: bars.shell
                    drawerForm: true
                    onChosen: index => {
                        drawer.close()
                        bars.shell.chooseDestination(index, true)
                    }
                }
            }
        }
    }
}
