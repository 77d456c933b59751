import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// A language's short code on a square of the accent colour.
Rectangle {
    id: badge
    property string code: ""
    width: 32
    height: 32
    radius: 10
    color: App.theme.primary
    Label {
        anchors.centerIn: parent
        text: badge.code
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: badge.code.length > 1 ? 12.8 : 17.92
        color: App.theme.onPrimary
    }
}
