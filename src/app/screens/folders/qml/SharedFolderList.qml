import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The shared folders with their hint, a remove button per row and "Add folder" last. The rows
// stand in a column of their own, which a layout around the list does not arrange.
Item {
    id: list
    objectName: "sharedFolderList"
    required property var listState
    Layout.fillWidth: true
    implicitWidth: 320
    implicitHeight: rows.implicitHeight

    Column {
        id: rows
        width: parent.width
        spacing: 4

        Label {
            objectName: "sharedFoldersHint"
            horizontalAlignment: Text.AlignLeft
            width: parent.width
            leftPadding: 16
            rightPadding: 16
            text: App.translator.scope.text("sharedFolders.permissionsHelp")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: App.theme.mutedText
        }

        Repeater {
            model: list.listState.folders
            delegate: ItemDelegate {
                id: row
                objectName: "sharedFolderRow_" + index
                required property int index
                required property string rootId
                required property string folderName
                required property string folderPath
                width: list.width
                leftPadding: 16
                rightPadding: 8
                hoverEnabled: list.listState.rowsOpenFolder
                background: Rectangle {
                    color: row.hovered && list.listState.rowsOpenFolder ? Qt.alpha(App.theme.onSurface, 0.05) : "transparent"
                }
                onClicked: list.listState.openFolder(rootId)
                contentItem: RowLayout {
                    spacing: 16
                    AppIcon {
                        codePoint: 0xe2c7
                        color: App.theme.primary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "sharedFolderName"
                            // Names from the disk follow the reading direction, whatever their script.
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            text: row.folderName
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 16
                            color: App.theme.onSurface
                        }
                        Label {
                            objectName: "sharedFolderPath"
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            text: row.folderPath
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: App.theme.mutedText
                        }
                    }
                    ToolButton {
                        objectName: "removeSharedFolderButton"
                        implicitWidth: 48
                        implicitHeight: 48
                        ToolTip.visible: hovered
                        ToolTip.text: App.translator.scope.text("sharedFolders.removeFolder")
                        contentItem: AppIcon { codePoint: 0xe872; color: App.theme.error }
                        onClicked: list.listState.removeFolder(row.rootId)
                    }
                }
            }
        }

        Label {
            objectName: "noSharedFolders"
            visible: list.listState.empty
            width: parent.width
            topPadding: 8
            bottomPadding: 8
            horizontalAlignment: Text.AlignHCenter
            text: App.translator.scope.text("sharedFolders.empty")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: App.theme.error
        }

        ItemDelegate {
            id: addRow
            objectName: "addSharedFolderButton"
            width: list.width
            leftPadding: 16
            rightPadding: 16
            onClicked: list.listState.addFolder()
            contentItem: RowLayout {
                spacing: 16
                AppIcon { codePoint: 0xe2cc; color: App.theme.primary }
                Label {
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    text: App.translator.scope.text("sharedFolders.addFolder")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    color: App.theme.primary
                }
            }
        }
    }
}
