import QtQuick
import QtQuick.Dialogs
import Wendaro.Screens

// The toolkit's folder dialog; its answer closes the route. Drawn by the toolkit inside the
// application's window, not handed to the desktop: so it takes the window's theme, accent and
// reading direction, where the desktop's own dialog keeps its light theme.
Item {
    id: host
    objectName: "sharedFolderPickerHost"
    required property var route
    readonly property var dialogState: route.state

    FolderDialog {
        id: dialog
        objectName: "sharedFolderPicker"
        options: FolderDialog.DontUseNativeDialog
        onAccepted: host.dialogState.choose(selectedFolder)
        onRejected: host.dialogState.cancel()
    }
    Component.onCompleted: dialog.open()
}
