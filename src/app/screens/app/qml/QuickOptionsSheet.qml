import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The Browse tab's quick options: three switches of the settings page and a close button.
AppSheet {
    id: sheet
    objectName: "quickOptionsSheet"
    readonly property var options: route.state
    titleText: App.translator.scope.text("home.quickOptions")
    sidePadding: 0

    component OptionRow: RowLayout {
        id: row
        property string label: ""
        property bool checked: false
        property alias switchName: toggle.objectName
        signal toggled(bool on)
        Layout.fillWidth: true
        Layout.leftMargin: 26
        Layout.rightMargin: 22
        Label {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            text: row.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: App.theme.onSurface
        }
        Switch {
            id: toggle
            checked: row.checked
            onToggled: row.toggled(checked)
        }
    }

    Item { Layout.preferredHeight: 10 }
    OptionRow {
        switchName: "openFilesSwitch"
        label: App.translator.scope.text("settings.openFilesWithOneClick")
        checked: sheet.options.openFilesWithSingleClick
        onToggled: on => sheet.options.setOpenFilesWithSingleClick(on)
    }
    OptionRow {
        switchName: "confirmCloseSwitch"
        label: App.translator.scope.text("settings.confirmBrowserClose")
        checked: sheet.options.confirmFileBrowserClose
        onToggled: on => sheet.options.setConfirmFileBrowserClose(on)
    }
    OptionRow {
        switchName: "saveHistorySwitch"
        label: App.translator.scope.text("settings.saveHistory")
        checked: sheet.options.saveHistory
        onToggled: on => sheet.options.setSaveHistory(on)
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.preferredHeight: 1
        color: App.theme.outlineVariant
    }
    Item { Layout.preferredHeight: 7 }
    FilledButton {
        objectName: "closeButton"
        Layout.alignment: Qt.AlignHCenter
        text: App.translator.scope.capitals(App.translator.scope.text("common.close"))
        onClicked: sheet.route.dismiss()
    }
}
