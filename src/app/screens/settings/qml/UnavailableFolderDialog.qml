import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

AppDialog {
    id: dialog
    objectName: "unavailableFolderDialog"
    readonly property var dialogState: route.state
    titleText: App.translator.scope.text("sharedFolders.inaccessible")

    contentItems: Label {
        objectName: "unavailableFolderName"
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        text: dialog.dialogState.folderName
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: App.theme.onSurfaceVariant
    }
    footer: DialogButtonBox {
        Button {
            objectName: "removeButton"
            flat: true
            text: App.translator.scope.capitals(App.translator.scope.text("sharedFolders.removeFolder"))
            onClicked: dialog.dialogState.remove()
        }
        FilledButton {
            objectName: "reselectButton"
            text: App.translator.scope.capitals(App.translator.scope.text("sharedFolders.reselect"))
            onClicked: dialog.dialogState.reselect()
        }
    }
}
