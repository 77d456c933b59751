import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The interface language: following the system, then each language in its own name.
AppDialog {
    id: dialog
    objectName: "languageDialog"
    readonly property var dialogState: route.state

    header: RowLayout {
        spacing: 4
        Label {
            objectName: "dialogTitle"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 24
            Layout.bottomMargin: 8
            text: App.translator.scope.text("settings.language")
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: App.theme.onSurface
        }
        ToolButton {
            objectName: "editTranslationButton"
            visible: dialog.dialogState.showEditTranslation
            Layout.topMargin: 16
            Layout.rightMargin: 16
            ToolTip.visible: hovered
            ToolTip.text: App.translator.scope.text("settings.editTranslation")
            contentItem: AppIcon { codePoint: 0xe3c9 }
            onClicked: dialog.dialogState.editTranslation()
        }
    }

    contentItems: Column {
        Layout.fillWidth: true
        Repeater {
            model: dialog.dialogState.entries
            delegate: RadioDelegate {
                required property var modelData
                required property int index
                objectName: "languageOption_" + (modelData.tag.length > 0 ? modelData.tag : "system")
                width: parent ? parent.width : 0
                text: modelData.label
                checked: modelData.tag === dialog.dialogState.selectedTag
                onClicked: {
                    checked = Qt.binding(() => modelData.tag === dialog.dialogState.selectedTag)
                    dialog.dialogState.choose(modelData.tag)
                }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            flat: true
            text: App.translator.scope.capitals(App.translator.scope.text("common.cancel"))
            onClicked: dialog.dialogState.cancel()
        }
    }
}
