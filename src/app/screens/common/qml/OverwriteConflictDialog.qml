import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

AppDialog {
    id: dialog
    objectName: "overwriteConflictDialog"
    readonly property var dialogState: route.state
    insetPadding: 16
    titleText: dialogState.plural ? App.translator.scope.text("browser.confirmOverwriteFiles")
                            : App.translator.scope.text("browser.confirmOverwriteFile")

    contentItems: Label {
        objectName: "conflictNames"
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        text: dialog.dialogState.names
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: App.theme.onSurfaceVariant
    }
    footer: DialogButtonBox {
        Button {
            objectName: "yesButton"
            flat: true
            text: App.translator.scope.capitals(App.translator.scope.text("common.yes"))
            onClicked: dialog.dialogState.replace()
        }
        Button {
            objectName: "noButton"
            flat: true
            text: App.translator.scope.capitals(App.translator.scope.text("common.no"))
            onClicked: dialog.dialogState.keepBoth()
        }
        FilledButton {
            objectName: "cancelButton"
            text: App.translator.scope.capitals(App.translator.scope.text("common.cancel"))
            onClicked: dialog.dialogState.cancel()
        }
    }
}
