import QtQuick
import QtQuick.Dialogs
import Wendaro.Screens

// The toolkit's folder dialog; its answer closes the route. Drawn by the toolkit inside the
// application's window, not handed to the desktop: so it takes the window's theme, accent and
// reading direction, where the desktop's own dialog keeps its light theme.
Item {
    id: host
    objectName: "folderPickerHost"
    required property var route
    readonly property var dialogState: route.state

    FolderDialog {
        id: dialog
        objectName: "folderPicker"
        options: FolderDialog.DontUseNativeDialog
        onAccepted: host.dialogState.choose(selectedFolder)
        onRejected: host.dialogState.cancel()
    }
    // What the state leaves empty keeps the toolkit's own.
    Component.onCompleted: {
        if (host.dialogState.acceptLabel.length > 0)
            dialog.acceptLabel = host.dialogState.acceptLabel
        if (host.dialogState.currentFolder.toString().length > 0)
            dialog.currentFolder = host.dialogState.currentFolder
        dialog.open()
    }
}
