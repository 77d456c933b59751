import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

AppDialog {
    id: dialog
    objectName: "pairedDeviceDialog"
    readonly property var dialogState: route.state

    // The name editor and the name differ in height: the dialog grows and shrinks to fit
    // rather than jumping.
    Behavior on height {
        enabled: dialog.opened
        NumberAnimation {
            objectName: "pairedDeviceDialogResize"
            duration: Motion.dialogResize.duration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: Motion.dialogResize.curve
        }
    }

    header: RowLayout {
        spacing: 4
        Label {
            objectName: "pairedDeviceName"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 24
            visible: !dialog.dialogState.editingName
            text: dialog.dialogState.shownName
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 22
            color: App.theme.onSurface
        }
        TextField {
            id: nameField
            objectName: "pairedDeviceNameField"
            selectionColor: App.theme.primary
            selectedTextColor: App.theme.onPrimary
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 16
            visible: dialog.dialogState.editingName
            text: dialog.dialogState.nameField
            selectByMouse: true
            onTextEdited: dialog.dialogState.nameField = text
            onAccepted: dialog.dialogState.finishEditingName()
            onVisibleChanged: if (visible) forceActiveFocus()
        }
        ToolButton {
            objectName: dialog.dialogState.editingName ? "finishNameButton" : "editNameButton"
            Layout.topMargin: 16
            Layout.rightMargin: 16
            ToolTip.visible: hovered
            ToolTip.text: dialog.dialogState.editingName ? App.translator.scope.text("common.done")
                                                         : App.translator.scope.text("devices.editName")
            contentItem: AppIcon { codePoint: dialog.dialogState.editingName ? 0xe876 : 0xe3c9 }
            onClicked: dialog.dialogState.editingName ? dialog.dialogState.finishEditingName()
                                                      : dialog.dialogState.startEditingName()
        }
    }

    contentItems: [
        Label {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            text: App.translator.scope.text("devices.permissions")
            textFormat: Text.PlainText
            color: App.theme.onSurfaceVariant
        },
        RadioOptionTile {
            objectName: "readOnlyOption"
            Layout.fillWidth: true
            label: dialog.dialogState.readOnlyLabel
            value: false
            enabled: dialog.dialogState.canHost
            groupValue: dialog.dialogState.canHost ? dialog.dialogState.writeRight : null
            onChosen: (value) => dialog.dialogState.chooseWrite(value)
        },
        RadioOptionTile {
            objectName: "readWriteOption"
            Layout.fillWidth: true
            label: dialog.dialogState.readWriteLabel
            value: true
            enabled: dialog.dialogState.canHost
            groupValue: dialog.dialogState.canHost ? dialog.dialogState.writeRight : null
            onChosen: (value) => dialog.dialogState.chooseWrite(value)
        },
        Label {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            visible: text.length > 0
            text: dialog.dialogState.unavailableNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: App.theme.mutedText
        },
        MenuSeparator { Layout.fillWidth: true },
        SwitchDelegate {
            objectName: "hideSwitch"
            Layout.fillWidth: true
            text: App.translator.scope.text("devices.hideFromList")
            checked: dialog.dialogState.hideChoice
            onToggled: dialog.dialogState.hideChoice = checked
        }
    ]
    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            flat: true
            text: App.translator.scope.capitals(App.translator.scope.text("common.cancel"))
            onClicked: dialog.dialogState.cancel()
        }
        FilledButton {
            objectName: "saveButton"
            text: App.translator.scope.capitals(App.translator.scope.text("common.save"))
            onClicked: dialog.dialogState.save()
        }
    }
}
