import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

AppDialog {
    id: dialog
    objectName: "textPromptDialog"
    readonly property var dialogState: route.state
    titleText: dialogState.title

    contentItems: HintTextField {
        id: field
        objectName: "promptField"
        selectionColor: App.theme.primary
        selectedTextColor: App.theme.onPrimary
        horizontalAlignment: TextInput.AlignLeft
        Layout.fillWidth: true
        text: dialog.dialogState.text
        placeholderText: dialog.dialogState.hint
        inputMethodHints: dialog.dialogState.numeric ? Qt.ImhDigitsOnly : Qt.ImhNone
        validator: dialog.dialogState.numeric ? digitsOnly : null
        selectByMouse: true
        onTextEdited: dialog.dialogState.text = text
        onAccepted: dialog.dialogState.submit()
        RegularExpressionValidator {
            id: digitsOnly
            regularExpression: /[0-9]*/
        }
        Component.onCompleted: {
            select(dialog.dialogState.selectionStart, dialog.dialogState.selectionEnd)
            forceActiveFocus()
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            flat: true
            text: App.translator.scope.capitals(App.translator.scope.text("common.cancel"))
            onClicked: dialog.dialogState.cancel()
        }
        FilledButton {
            objectName: "okButton"
            text: App.translator.scope.capitals(App.translator.scope.text("common.ok"))
            onClicked: dialog.dialogState.submit()
        }
    }
}
