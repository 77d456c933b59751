import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// The control at the end of a row or in a tile's corner: the spinner of the folder being
// opened, the selection box, a download's cancel button or the entry's menu button.
Item {
    id: control
    required property var page
    required property string entryKey
    required property int trailing
    required property bool selected
    implicitWidth: trailing === FileBrowserEntryModel.None ? 0 : 48
    implicitHeight: 48

    BusyIndicator {
        anchors.centerIn: parent
        width: 24
        height: 24
        visible: control.trailing === FileBrowserEntryModel.Spinner
        running: visible
    }
    CheckBox {
        objectName: "entryCheckBox"
        anchors.centerIn: parent
        visible: control.trailing === FileBrowserEntryModel.CheckBox
        checked: control.selected
        onClicked: control.page.toggleEntrySelection(control.entryKey)
    }
    ToolButton {
        objectName: "cancelDownloadButton"
        anchors.centerIn: parent
        visible: control.trailing === FileBrowserEntryModel.CancelDownload
        ToolTip.visible: hovered
        ToolTip.text: App.translator.scope.text("transfers.cancelDownload")
        contentItem: AppIcon { codePoint: 0xe5c9 }
        onClicked: control.page.cancelEntryDownload(control.entryKey)
    }
    ToolButton {
        id: menuButton
        objectName: "entryMenuButton"
        anchors.centerIn: parent
        visible: control.trailing === FileBrowserEntryModel.Menu
        contentItem: AppIcon { codePoint: 0xe5d4 }
        onClicked: control.page.entryMenuRequested(control.entryKey, menuButton)
    }
}
