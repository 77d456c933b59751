import QtQuick
import Wendaro.Screens

// One entry of the list: its icon or extension badge with the download's state, its name,
// what is known of it, and its trailing control.
Item {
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
    readonly property bool downloading: downloadStatus === FileBrowserEntryModel.Downloading

    objectName: "entryRow_" + name
    implicitHeight: Math.max(BrowserMetrics.rowHeight, texts.implicitHeight + 2 * BrowserMetrics.rowPadding)

    Rectangle {
        anchors.fill: parent
        radius: row.wide ? 16 : 0
        color: row.selected ? Qt.alpha(App.theme.primary, App.theme.dark ? 0.24 : 0.16)
             : area.containsMouse ? Qt.alpha(App.theme.onSurface, 0.06) : "transparent"
        border.width: row.focused ? 3 : 0
        border.color: App.theme.primary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            row.page.pageFocusRequested()
            row.page.openEntry(row.key)
        }
        onPressAndHold: row.page.longPressEntry(row.key)
    }

    // Anchored, not placed by x, so that the start side follows the layout direction.
    Item {
        id: leading
        objectName: "entryLeading"
        anchors.left: parent.left
        anchors.leftMargin: 16
        width: 40
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        AppIcon {
            anchors.centerIn: parent
            visible: row.isFolder
            codePoint: 0xe2c7
            size: 32
            color: App.theme.primary
        }
        ExtensionBadge {
            anchors.fill: parent
            visible: !row.isFolder && !row.downloading
            label: row.badge
        }
        Loader {
            anchors.fill: parent
            active: !row.isFolder && row.downloading
            sourceComponent: DownloadProgressRing {
                progress: row.progress
                percentText: row.percentText
            }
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
    Column {
        id: texts
        anchors.left: leading.right
        anchors.leftMargin: 16
        anchors.right: trailingControl.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "entryName"
            width: parent.width
            // Set, not left to each name's own direction, so that right to left turns it round
            // and every name starts beside its badge.
            horizontalAlignment: Text.AlignLeft
            text: row.name
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 16
            color: App.theme.onSurface
        }
        Text {
            objectName: "entrySubtitle"
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            visible: text.length > 0
            text: row.subtitle
            textFormat: Text.PlainText
            // A failed download says why, which may need more than the one line.
            wrapMode: row.downloadStatus === FileBrowserEntryModel.Failed ? Text.Wrap : Text.NoWrap
            maximumLineCount: row.downloadStatus === FileBrowserEntryModel.Failed ? 4 : 1
            elide: Text.ElideRight
            font.pixelSize: 12
            color: App.theme.onSurfaceVariant
        }
    }
    BrowserFileDragArea {
        anchors.fill: parent
        fileDrag: row.page.fileDrag
        entryKey: row.key
        isFile: !row.isFolder
        fadeTarget: row
        onTapped: {
            row.page.pageFocusRequested()
            row.page.openEntry(row.key)
        }
        onLongPressed: row.page.longPressEntry(row.key)
    }
    EntryTrailingControl {
        id: trailingControl
        objectName: "entryTrailing"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        page: row.page
        entryKey: row.key
        trailing: row.trailing
        selected: row.selected
    }
}
