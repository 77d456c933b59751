import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Wendaro.Screens

// The application's folder and save dialogs: the folder its state shows, its crumbs and the
// way up, a path typed after Ctrl+L, the folder's entries, and for a save the name field. The
// state decides the answer; rows only tell it what the person clicked or went to with the
// arrow keys, so that nothing the list highlights by itself is ever taken as chosen.
AppDialogFrame {
    id: dialog
    readonly property var dialogState: route.state
    readonly property bool savesFile: dialogState.savesFile
    readonly property bool typingPath: dialogState.typingPath

    insetPadding: 16
    width: Math.min(parent ? parent.width - 2 * insetPadding : 640, 640)
    height: Math.min(parent ? parent.height - 2 * insetPadding : 560, 560)
    // Escape cancels; a stray click beside the dialog does not throw away where it went.
    closePolicy: Popup.CloseOnEscape
    topPadding: 0
    bottomPadding: 0

    // The row of `path` in the list, or -1.
    function rowOf(path) {
        for (let i = 0; path.length > 0 && i < folderModel.count; ++i) {
            if (folderModel.get(i, "filePath") === path)
                return i
        }
        return -1
    }
    // In a folder dialog only folders are gone to, as only they take a click.
    function takesKeys(row) {
        return savesFile || folderModel.get(row, "fileIsDir")
    }
    // Up or Down: the next row that takes the keys, or the first one when none is gone to yet.
    function moveHighlight(step) {
        const from = rowOf(dialogState.highlighted)
        let row = from < 0 ? 0 : from + step
        for (; row >= 0 && row < folderModel.count; row += from < 0 ? 1 : step) {
            if (takesKeys(row)) {
                dialogState.highlight(folderModel.get(row, "filePath"))
                entries.positionViewAtIndex(row, ListView.Contain)
                return
            }
        }
    }

    Connections {
        target: dialog.dialogState
        function onTypingPathChanged() {
            if (dialog.typingPath) {
                pathField.forceActiveFocus()
                pathField.selectAll()
            } else if (dialog.savesFile) {
                nameField.forceActiveFocus()
            } else {
                entries.forceActiveFocus()
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+L"
        onActivated: dialog.dialogState.startTypingPath()
    }
    Shortcut {
        sequence: "Alt+Up"
        onActivated: dialog.dialogState.goUp()
    }

    header: ColumnLayout {
        spacing: 4
        Label {
            objectName: "dialogTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 20
            horizontalAlignment: Text.AlignLeft
            text: dialog.dialogState.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 22
            color: App.theme.onSurface
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 0
            ToolButton {
                id: parentFolderButton
                objectName: "parentFolderButton"
                KeyNavigation.backtab: acceptButton
                enabled: dialog.dialogState.canGoUp
                ToolTip.visible: hovered
                ToolTip.text: App.translator.scope.text("pickers.parentFolder")
                contentItem: AppIcon {
                    codePoint: 0xe5d8
                    color: parent.enabled ? App.theme.onSurface : App.theme.onSurfaceVariant
                }
                onClicked: dialog.dialogState.goUp()
            }
            ListView {
                id: crumbBar
                objectName: "pickerCrumbs"
                visible: !dialog.typingPath
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                orientation: ListView.Horizontal
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: dialog.dialogState.crumbs
                onCountChanged: Qt.callLater(positionViewAtEnd)
                delegate: Row {
                    id: crumb
                    required property int index
                    required property string modelData
                    readonly property bool last: index === crumbBar.count - 1
                    height: crumbBar.height
                    AppIcon {
                        visible: crumb.index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        codePoint: 0xe5cc
                        mirrored: true
                        size: 18
                        color: App.theme.onSurfaceVariant
                    }
                    Button {
                        objectName: "pickerCrumb" + crumb.index
                        anchors.verticalCenter: parent.verticalCenter
                        flat: true
                        enabled: !crumb.last
                        leftPadding: 8
                        rightPadding: 8
                        // As wide as its name: the toolkit's minimum would spread out "/".
                        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                        contentItem: Label {
                            horizontalAlignment: Text.AlignLeft
                            text: crumb.modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: crumb.last ? App.theme.onSurface : App.theme.primary
                        }
                        onClicked: dialog.dialogState.enterCrumb(crumb.index)
                    }
                }
            }
            TextField {
                id: pathField
                objectName: "pathField"
                KeyNavigation.tab: entries
                visible: dialog.typingPath
                Layout.fillWidth: true
                horizontalAlignment: TextInput.AlignLeft
                selectByMouse: true
                selectionColor: App.theme.primary
                selectedTextColor: App.theme.onPrimary
                placeholderText: App.translator.scope.text("pickers.typePath")
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: dialog.dialogState.typedPath
                onTextEdited: dialog.dialogState.typedPath = text
                onAccepted: dialog.dialogState.acceptTypedPath()
                // Escape leaves the path, and only a second one the dialog.
                Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape
                Keys.onEscapePressed: dialog.dialogState.stopTypingPath()
            }
            ToolButton {
                id: typePathButton
                objectName: "typePathButton"
                KeyNavigation.tab: entries
                visible: !dialog.typingPath
                // Hidden by its own click while the pointer rests on it: no tooltip of it then.
                ToolTip.visible: hovered && visible
                ToolTip.text: App.translator.scope.text("pickers.typePath")
                contentItem: AppIcon {
                    codePoint: 0xe3c9
                    size: 20
                }
                onClicked: dialog.dialogState.startTypingPath()
            }
        }
    }

    contentItem: FocusScope {
        focus: true
        ListView {
            id: entries
            objectName: "pickerEntries"
            // Tab goes in reading order: the path, the list, the name, the buttons.
            KeyNavigation.tab: dialog.savesFile ? nameField : cancelButton
            KeyNavigation.backtab: dialog.typingPath ? pathField : typePathButton
            anchors.fill: parent
            clip: true
            focus: !dialog.savesFile
            activeFocusOnTab: true
            keyNavigationEnabled: false
            boundsBehavior: Flickable.StopAtBounds
            currentIndex: -1
            ScrollBar.vertical: ScrollBar {}
            Keys.onUpPressed: dialog.moveHighlight(-1)
            Keys.onDownPressed: dialog.moveHighlight(1)
            Keys.onReturnPressed: dialog.dialogState.activate()
            Keys.onEnterPressed: dialog.dialogState.activate()
            model: FolderListModel {
                id: folderModel
                folder: dialog.dialogState.folderUrl
                showDirsFirst: true
                showDotAndDotDot: false
                showHidden: false
                sortCaseSensitive: false
            }
            delegate: Item {
                id: row
                required property string fileName
                required property string filePath
                required property bool fileIsDir
                // In a folder dialog files are shown so that the person sees where they are,
                // but only folders take a click.
                readonly property bool takesClicks: fileIsDir || dialog.savesFile
                readonly property bool marked: dialog.savesFile ? !fileIsDir && fileName === dialog.dialogState.fileName
                                                                : filePath === dialog.dialogState.picked
                // Where the arrow keys are, while the list has them.
                readonly property bool keyed: entries.activeFocus && filePath === dialog.dialogState.highlighted
                objectName: "pickerRow_" + fileName
                width: ListView.view.width
                height: 44

                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    radius: 8
                    color: row.marked ? Qt.alpha(App.theme.primary, App.theme.dark ? 0.24 : 0.16)
                         : area.containsMouse && row.takesClicks ? Qt.alpha(App.theme.onSurface, 0.06) : "transparent"
                    border.width: row.keyed ? 2 : 0
                    border.color: App.theme.primary
                }
                AppIcon {
                    id: icon
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    codePoint: row.fileIsDir ? 0xe2c7 : 0xe24d
                    size: 22
                    color: row.fileIsDir ? App.theme.primary : App.theme.onSurfaceVariant
                }
                Text {
                    objectName: "pickerRowName"
                    anchors.left: icon.right
                    anchors.leftMargin: 16
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignLeft
                    text: row.fileName
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font.pixelSize: 15
                    color: row.takesClicks ? App.theme.onSurface : App.theme.onSurfaceVariant
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    enabled: row.takesClicks
                    hoverEnabled: true
                    onClicked: {
                        if (dialog.savesFile)
                            dialog.dialogState.highlight(row.filePath)
                        else
                            dialog.dialogState.pick(row.filePath)
                    }
                    onDoubleClicked: {
                        if (row.fileIsDir) {
                            dialog.dialogState.enter(row.filePath)
                        } else {
                            dialog.dialogState.highlight(row.filePath)
                            dialog.dialogState.choose()
                        }
                    }
                }
            }

            Label {
                objectName: "pickerEmpty"
                anchors.centerIn: parent
                visible: folderModel.status === FolderListModel.Ready && entries.count === 0
                text: App.translator.scope.text("browser.folderEmpty")
                textFormat: Text.PlainText
                color: App.theme.onSurfaceVariant
            }
        }
        // The list has the keys, and no row is gone to yet.
        Rectangle {
            anchors.fill: entries
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            visible: entries.activeFocus && dialog.rowOf(dialog.dialogState.highlighted) < 0
            color: "transparent"
            radius: 8
            border.width: 2
            border.color: App.theme.primary
        }
        // A press anywhere in the list, on a row or beside the rows, gives it the keys, and goes
        // on to what lies under it.
        MouseArea {
            anchors.fill: entries
            acceptedButtons: Qt.AllButtons
            onPressed: mouse => {
                entries.forceActiveFocus()
                mouse.accepted = false
            }
            onWheel: wheel => wheel.accepted = false
        }
    }

    footer: ColumnLayout {
        spacing: 0
        RowLayout {
            visible: dialog.savesFile
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            spacing: 16
            Label {
                text: App.translator.scope.text("pickers.fileName")
                textFormat: Text.PlainText
                color: App.theme.onSurfaceVariant
            }
            TextField {
                id: nameField
                KeyNavigation.backtab: entries
                objectName: "fileNameTextField"
                Layout.fillWidth: true
                horizontalAlignment: TextInput.AlignLeft
                selectByMouse: true
                selectionColor: App.theme.primary
                selectedTextColor: App.theme.onPrimary
                text: dialog.savesFile ? dialog.dialogState.fileName : ""
                onTextEdited: dialog.dialogState.fileName = text
                onAccepted: dialog.dialogState.choose()
                Component.onCompleted: {
                    if (!dialog.savesFile)
                        return
                    select(0, dialog.dialogState.nameSelectionEnd)
                    forceActiveFocus()
                }
            }
        }
        Label {
            objectName: "pickerProblem"
            visible: text.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            horizontalAlignment: Text.AlignLeft
            text: dialog.dialogState.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: App.theme.error
        }
        DialogButtonBox {
            Layout.alignment: Qt.AlignRight
            Button {
                id: cancelButton
                objectName: "cancelButton"
                KeyNavigation.tab: acceptButton
                KeyNavigation.backtab: dialog.savesFile ? nameField : entries
                flat: true
                text: App.translator.scope.capitals(App.translator.scope.text("common.cancel"))
                onClicked: dialog.dialogState.cancel()
            }
            FilledButton {
                id: acceptButton
                objectName: "acceptButton"
                KeyNavigation.tab: parentFolderButton.enabled ? parentFolderButton
                                 : dialog.typingPath ? pathField : typePathButton
                KeyNavigation.backtab: cancelButton
                text: App.translator.scope.capitals(dialog.dialogState.acceptLabel)
                enabled: dialog.dialogState.canChoose
                onClicked: dialog.dialogState.choose()
            }
        }
    }
}
