import QtQuick
import QtQuick.Dialogs
import Wendaro.Screens

// The toolkit's dialog for several files of any type; its answer closes the route. Drawn by the
// toolkit inside the application's window, not handed to the desktop: so it takes the window's
// theme, accent and reading direction, where the desktop's own dialog keeps its light theme.
Item {
    id: host
    objectName: "uploadFileDialogHost"
    required property var route
    readonly property var dialogState: route.state

    FileDialog {
        id: dialog
        objectName: "uploadFileDialog"
        title: host.dialogState.title
        fileMode: FileDialog.OpenFiles
        options: FileDialog.DontUseNativeDialog
        onAccepted: host.dialogState.choose(selectedFiles)
        onRejected: host.dialogState.cancel()
    }
    Component.onCompleted: dialog.open()
}
