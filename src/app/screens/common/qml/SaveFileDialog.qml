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
    // mirrors with the layout. Its fields select in the theme's colours, which stay readable
    // in the dark theme too.
    function alignNameFields(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.selectedTextColor !== undefined && child.selectionColor !== undefined) {
                child.selectionColor = Qt.binding(() => App.theme.primary)
                child.selectedTextColor = Qt.binding(() => App.theme.onPrimary)
            }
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
