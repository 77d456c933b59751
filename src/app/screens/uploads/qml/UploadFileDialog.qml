import QtQuick
import QtQuick.Dialogs
import Wendaro.Screens

// The toolkit's dialog for several files of any type; its answer closes the route.
Item {
    id: host
    required property var route
    readonly property var dialogState: route.state

    FileDialog {
        id: dialog
        objectName: "uploadFileDialog"
        title: host.dialogState.title
        fileMode: FileDialog.OpenFiles
        onAccepted: host.dialogState.choose(selectedFiles)
        onRejected: host.dialogState.cancel()
    }
    Component.onCompleted: dialog.open()
}
