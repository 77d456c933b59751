import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

AppDialog {
    id: dialog
    objectName: "addDeviceByAddressDialog"
    readonly property var dialogState: route.state
    titleText: App.translator.scope.text("devices.lookUpAddress")

    contentItems: [
        Label {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            text: dialog.dialogState.portNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        },
        HintTextField {
            id: field
            objectName: "addressField"
            selectionColor: App.theme.primary
            selectedTextColor: App.theme.onPrimary
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            placeholderText: App.translator.scope.text("devices.addressHint")
            enabled: !dialog.dialogState.busy
            selectByMouse: true
            onAccepted: dialog.dialogState.submit(text)
            Component.onCompleted: forceActiveFocus()
        },
        RowLayout {
            objectName: "lookUpFailed"
            Layout.topMargin: 10
            visible: dialog.dialogState.failed
            spacing: 5
            AppIcon {
                codePoint: 0xe000
                color: App.theme.error
            }
            Label {
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                text: App.translator.scope.text("devices.failedToConnect")
                textFormat: Text.PlainText
                color: App.theme.error
            }
        }
    ]
    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            flat: true
            text: App.translator.scope.capitals(App.translator.scope.text("common.cancel"))
            onClicked: dialog.route.closeWith(null)
        }
        FilledButton {
            objectName: "submitButton"
            enabled: !dialog.dialogState.busy
            text: App.translator.scope.capitals(App.translator.scope.text("common.submit"))
            onClicked: dialog.dialogState.submit(field.text)
        }
    }
}
