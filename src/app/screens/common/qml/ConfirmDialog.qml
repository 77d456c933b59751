import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

AppDialog {
    id: dialog
    objectName: "confirmDialog"
    readonly property var dialogState: route.state
    titleText: dialogState.title

    contentItems: Label {
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        visible: dialog.dialogState.message.length > 0
        text: dialog.dialogState.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: App.theme.onSurfaceVariant
    }
    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            flat: true
            text: App.translator.scope.capitals(App.translator.scope.text("common.cancel"))
            onClicked: dialog.dialogState.answer(false)
        }
        FilledButton {
            objectName: "okButton"
            text: App.translator.scope.capitals(App.translator.scope.text("common.ok"))
            onClicked: dialog.dialogState.answer(true)
        }
    }
}
