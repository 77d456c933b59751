import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// A round icon button light enough to sit in every row and tile of a long listing.
Item {
    id: button
    property int codePoint: 0
    property string tip: ""
    property color color: App.theme.onSurface
    signal clicked()
    implicitWidth: 40
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: App.theme.onSurface
        opacity: area.pressed ? 0.12 : area.containsMouse ? 0.08 : 0
    }
    AppIcon {
        anchors.centerIn: parent
        codePoint: button.codePoint
        color: button.color
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    ToolTip.visible: tip.length > 0 && area.containsMouse
    ToolTip.text: tip
    ToolTip.delay: 500
}
