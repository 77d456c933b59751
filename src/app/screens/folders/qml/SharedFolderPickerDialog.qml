import QtQuick
import QtQuick.Dialogs
import Wendaro.Screens

// The toolkit's folder dialog; its answer closes the route.
Item {
    id: host
    objectName: "sharedFolderPickerHost"
    required property var route
    readonly property var dialogState: route.state

    FolderDialog {
        id: dialog
        objectName: "sharedFolderPicker"
        onAccepted: host.dialogState.choose(selectedFolder)
        onRejected: host.dialogState.cancel()
    }
    Component.onCompleted: dialog.open()
}
