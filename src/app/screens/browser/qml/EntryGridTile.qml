import QtQuick
import Wendaro.Screens

// What a file's grid tile shows: a small line at the top (the size, or what the screen puts
// in its place), the extension in capitals large and bold in the middle, and the name at the
// bottom. It fills the card it is laid on.
Item {
    id: content
    property string topText: ""
    property bool topShown: true
    property string badge: ""
    property bool badgeShown: true
    property string name: ""

    Text {
        objectName: "tileSize"
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 96
        visible: content.topShown
        horizontalAlignment: Text.AlignHCenter
        text: content.topText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 12
        color: App.theme.onSurfaceVariant
    }
    Text {
        objectName: "tileBadge"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -6
        width: parent.width - 24
        visible: content.badgeShown
        text: content.badge
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font.bold: true
        font.pixelSize: 28
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 10
        color: App.theme.onSurface
    }
    Text {
        objectName: "tileName"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        text: content.name
        textFormat: Text.PlainText
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 14
        color: App.theme.onSurface
    }
}
