import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Wendaro.Screens

// The toolkit's folder dialog; its answer closes the route. Drawn by the toolkit inside the
// application's window, not handed to the desktop: so it takes the window's theme, accent and
// reading direction, where the desktop's own dialog keeps its light theme.
//
// In every folder it shows, the toolkit highlights the first subfolder and names that as the
// chosen one, also when the person only went into the folder. So the answer is the folder it
// shows, unless a subfolder was picked there: by a click on its row, or by moving the
// highlight after the toolkit set it.
Item {
    id: host
    objectName: "folderPickerHost"
    required property var route
    readonly property var dialogState: route.state
    // The subfolder picked in the folder shown; empty when none was.
    property url pickedFolder: ""
    // The toolkit has not yet highlighted a row in the folder shown.
    property bool awaitingHighlight: true
    property var folderList: null
    property var hookedRows: []

    FolderDialog {
        id: dialog
        objectName: "folderPicker"
        options: FolderDialog.DontUseNativeDialog
        onAccepted: host.dialogState.chooseShown(currentFolder, host.pickedFolder)
        onRejected: host.dialogState.cancel()
        onCurrentFolderChanged: {
            host.pickedFolder = ""
            host.awaitingHighlight = true
        }
        onSelectedFolderChanged: {
            if (selectedFolder.toString().length === 0)
                return
            if (host.awaitingHighlight)
                host.awaitingHighlight = false
            else
                host.pickedFolder = selectedFolder
        }
    }

    // A click on the row the toolkit highlighted changes nothing it tells, so the rows' own
    // clicks are heard too.
    function hookRows() {
        if (!folderList)
            return
        const rows = folderList.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            if (row.clicked === undefined || row.file === undefined || hookedRows.indexOf(row) >= 0)
                continue
            hookedRows.push(row)
            row.clicked.connect(function () {
                if (row.file.toString() !== dialog.currentFolder.toString())
                    host.pickedFolder = row.file
            })
        }
    }
    function findFolderList(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.selectedTextColor !== undefined && child.selectionColor !== undefined) {
                child.selectionColor = Qt.binding(() => App.theme.primary)
                child.selectedTextColor = Qt.binding(() => App.theme.onPrimary)
            }
            if (child.objectName === "folderDialogListView")
                folderList = child
            else
                findFolderList(child)
        }
    }
    Connections {
        target: host.folderList ? host.folderList.contentItem : null
        function onChildrenChanged() { host.hookRows() }
    }

    // What the state leaves empty keeps the toolkit's own.
    Component.onCompleted: {
        if (host.dialogState.acceptLabel.length > 0)
            dialog.acceptLabel = host.dialogState.acceptLabel
        if (host.dialogState.currentFolder.toString().length > 0)
            dialog.currentFolder = host.dialogState.currentFolder
        dialog.open()
        locate(20)
    }
    // The toolkit may make its dialog's list a frame later.
    function locate(tries) {
        findFolderList(Overlay.overlay)
        hookRows()
        if (!folderList && tries > 0)
            Qt.callLater(() => host.locate(tries - 1))
    }
}
