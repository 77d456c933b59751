import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// The control at the end of a row or in a tile's corner: the spinner of the folder being
// opened, the selection box, a download's cancel button or the entry's menu button. Only the
// one that applies is made.
Loader {
    id: control
    required property var page
    required property string entryKey
    required property int trailing
    required property bool selected
    width: trailing === FileBrowserEntryModel.None ? 0 : 40
    height: 40
    sourceComponent: trailing === FileBrowserEntryModel.Spinner ? spinner
                   : trailing === FileBrowserEntryModel.CheckBox ? checkBox
                   : trailing === FileBrowserEntryModel.CancelDownload ? cancelButton
                   : trailing === FileBrowserEntryModel.Menu ? menuButton : null

    Component {
        id: spinner
        BusyIndicator {
            padding: 8
            running: true
        }
    }
    Component {
        id: checkBox
        CheckBox {
            objectName: "entryCheckBox"
            padding: 0
            checked: control.selected
            onClicked: control.page.toggleEntrySelection(control.entryKey)
        }
    }
    Component {
        id: cancelButton
        BrowserIconButton {
            objectName: "cancelDownloadButton"
            codePoint: 0xe5c9
            tip: App.translator.scope.text("transfers.cancelDownload")
            onClicked: control.page.cancelEntryDownload(control.entryKey)
        }
    }
    Component {
        id: menuButton
        BrowserIconButton {
            id: button
            objectName: "entryMenuButton"
            codePoint: 0xe5d4
            onClicked: control.page.entryMenuRequested(control.entryKey, button)
        }
    }
}
