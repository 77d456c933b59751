import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Wendaro.Screens

// The toolkit's save dialog, opened in the folder and with the name its state gives; its
// answer closes the route. Drawn by the toolkit inside the application's window, as the
// folder dialog is, so that it takes the window's theme, accent and reading direction.
Item {
    id: host
    objectName: "saveFileDialogHost"
    required property var route
    readonly property var dialogState: route.state

    FileDialog {
        id: dialog
        objectName: "saveFileDialog"
        title: host.dialogState.title
        fileMode: FileDialog.SaveFile
        options: FileDialog.DontUseNativeDialog
        currentFolder: host.dialogState.currentFolder
        selectedFile: host.dialogState.selectedFile
        onAccepted: host.dialogState.choose(selectedFile)
        onRejected: host.dialogState.cancel()
    }

    // The toolkit's name field aligns its text by the text's own direction, so a Latin name
    // would stay at the left edge of a right-to-left dialog; set explicitly, the alignment
    // mirrors with the layout.
    function alignNameFields(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === "fileNameTextField")
                child.horizontalAlignment = TextInput.AlignLeft
            else
                alignNameFields(child)
        }
    }

    Component.onCompleted: {
        // The toolkit's own save dialog keeps the label of its open dialog on the button.
        if (host.dialogState.acceptLabel.length > 0)
            dialog.acceptLabel = host.dialogState.acceptLabel
        dialog.open()
        alignNameFields(Overlay.overlay)
    }
}
