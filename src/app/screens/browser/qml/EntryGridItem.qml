import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// One entry of the grid as a square tile: a folder's icon, or a file's size, extension and
// name; a downloading file shows its progress instead.
Item {
    id: tile
    required property var page
    required property int index
    required property string key
    required property string name
    required property bool isFolder
    required property string badge
    required property string sizeText
    required property bool selected
    required property bool focused
    required property int downloadStatus
    required property real progress
    required property string percentText
    required property bool folderDownloading
    required property int trailing
    readonly property bool downloading: downloadStatus === FileBrowserEntryModel.Downloading

    objectName: "entryTile_" + name

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 4
        radius: 12
        color: tile.selected ? Qt.alpha(App.theme.primary, App.theme.dark ? 0.24 : 0.16)
             : area.containsMouse ? Qt.alpha(App.theme.onSurface, 0.08) : App.theme.surfaceContainerLow
        border.width: tile.focused ? 3 : 0
        border.color: App.theme.primary

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                tile.page.pageFocusRequested()
                tile.page.openEntry(tile.key)
            }
            onPressAndHold: tile.page.longPressEntry(tile.key)
        }
        AppIcon {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -10
            visible: tile.isFolder
            codePoint: 0xe2c7
            size: Math.min(parent.width, parent.height) * 0.45
            color: App.theme.primary
        }
        EntryGridTile {
            anchors.fill: parent
            topText: tile.sizeText
            topShown: !tile.isFolder
            badge: tile.badge
            badgeShown: !tile.isFolder && !tile.downloading
            name: tile.name
        }
        Loader {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -6
            active: !tile.isFolder && tile.downloading
            sourceComponent: DownloadProgressRing {
                diameter: 76
                progress: tile.progress
                percentText: tile.percentText
            }
        }
        Loader {
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            anchors.margins: 8
            width: 20
            height: 20
            active: tile.folderDownloading
            sourceComponent: BusyIndicator { padding: 0; running: true }
        }
        AppIcon {
            objectName: "tileStatus"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.margins: 8
            visible: tile.downloadStatus === FileBrowserEntryModel.Completed
                  || tile.downloadStatus === FileBrowserEntryModel.Failed
            codePoint: tile.downloadStatus === FileBrowserEntryModel.Failed ? 0xe000 : 0xe86c
            size: 18
            color: tile.downloadStatus === FileBrowserEntryModel.Failed ? App.theme.error : App.theme.primary
        }
        BrowserFileDragArea {
            anchors.fill: parent
            fileDrag: tile.page.fileDrag
            entryKey: tile.key
            isFile: !tile.isFolder
            fadeTarget: card
            onTapped: {
                tile.page.pageFocusRequested()
                tile.page.openEntry(tile.key)
            }
            onLongPressed: tile.page.longPressEntry(tile.key)
        }
        EntryTrailingControl {
            objectName: "entryTrailing"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            page: tile.page
            entryKey: tile.key
            trailing: tile.trailing
            selected: tile.selected
        }
    }
}
