import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The end of the Browse tab's hidden section: why a computer may be missing from the list,
// and the button to the guide where the build names one.
ColumnLayout {
    id: help
    // A BrowseTabState.
    property var tabState: null
    spacing: 0
    Label {
        objectName: "browseListHelp"
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 5
        Layout.bottomMargin: 5
        horizontalAlignment: Text.AlignHCenter
        text: App.translator.scope.text("devices.browseListHelp")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.6
        font.pixelSize: 12
        color: App.theme.mutedText
    }
    Button {
        objectName: "needHelpButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 10
        flat: true
        visible: help.tabState !== null && help.tabState.helpUrl.length > 0
        text: App.translator.scope.capitals(App.translator.scope.text("devices.needHelp"))
        onClicked: help.tabState.openHelp()
    }
}
