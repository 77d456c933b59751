import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// A row of the settings page: its icon, its title over an optional one-line subtitle, and
// what it shows at its end.
ItemDelegate {
    id: row
    property int iconCodePoint: 0
    property bool iconFlipped: false
    property string title: ""
    property string subtitle: ""
    property color titleColor: App.theme.onSurface
    default property alias trailing: trailingHolder.data

    Layout.fillWidth: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    contentItem: RowLayout {
        spacing: 16
        AppIcon {
            codePoint: row.iconCodePoint
            color: row.titleColor
            opacity: row.enabled ? 1 : 0.5
            transform: Scale { origin.y: 12; yScale: row.iconFlipped ? -1 : 1 }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: row.titleColor
                opacity: row.enabled ? 1 : 0.5
            }
            Label {
                objectName: row.objectName.length > 0 ? row.objectName + "Subtitle" : ""
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.subtitle
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 13
                color: App.theme.onSurfaceVariant
            }
        }
        Row {
            id: trailingHolder
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
        }
    }
}
