import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// One entry of the list: its icon or extension badge with the download's state, its name,
// what is known of it, and its trailing control.
ItemDelegate {
    id: row
    required property var page
    required property int index
    required property string key
    required property string name
    required property bool isFolder
    required property string badge
    required property string subtitle
    required property bool selected
    required property bool focused
    required property int downloadStatus
    required property real progress
    required property string percentText
    required property int trailing
    property bool wide: false

    objectName: "entryRow_" + name
    implicitHeight: Math.max(64, content.implicitHeight + 16)
    padding: 8
    leftPadding: 16
    rightPadding: 8

    background: Rectangle {
        radius: row.wide ? 16 : 0
        color: row.selected ? Qt.alpha(App.theme.primary, App.theme.dark ? 0.24 : 0.16)
             : row.hovered ? Qt.alpha(App.theme.onSurface, 0.06) : "transparent"
        border.width: row.focused ? 3 : 0
        border.color: App.theme.primary
    }

    contentItem: RowLayout {
        id: content
        spacing: 16
        Item {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            AppIcon {
                anchors.centerIn: parent
                visible: row.isFolder
                codePoint: 0xe2c7
                size: 32
                color: App.theme.primary
            }
            ExtensionBadge {
                anchors.fill: parent
                visible: !row.isFolder && row.downloadStatus !== FileBrowserEntryModel.Downloading
                label: row.badge
            }
            DownloadProgressRing {
                anchors.fill: parent
                visible: !row.isFolder && row.downloadStatus === FileBrowserEntryModel.Downloading
                progress: row.progress
                percentText: row.percentText
            }
            AppIcon {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: -4
                visible: row.downloadStatus === FileBrowserEntryModel.Completed
                      || row.downloadStatus === FileBrowserEntryModel.Failed
                codePoint: row.downloadStatus === FileBrowserEntryModel.Failed ? 0xe000 : 0xe86c
                size: 16
                color: row.downloadStatus === FileBrowserEntryModel.Failed ? App.theme.error : App.theme.primary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "entryName"
                Layout.fillWidth: true
                text: row.name
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
                color: App.theme.onSurface
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: App.theme.onSurfaceVariant
            }
        }
        EntryTrailingControl {
            page: row.page
            entryKey: row.key
            trailing: row.trailing
            selected: row.selected
        }
    }

    onClicked: {
        row.page.pageFocusRequested()
        row.page.openEntry(row.key)
    }
    onPressAndHold: row.page.longPressEntry(row.key)
}
