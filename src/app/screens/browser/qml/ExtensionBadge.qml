import QtQuick
import Wendaro.Screens

// A file's extension in capitals on a small rounded card, shrunk to fit.
Rectangle {
    id: badge
    property string label: ""
    implicitWidth: 40
    implicitHeight: 40
    radius: 8
    color: App.theme.secondaryContainer

    Text {
        anchors.fill: parent
        anchors.margins: 4
        text: badge.label
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 13
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 7
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: App.theme.onSecondaryContainer
    }
}
