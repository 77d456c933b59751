import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// One destination of the drawer or the side bar: a rounded pill while it is selected.
ItemDelegate {
    id: destination
    property bool selected: false
    property int codePoint: 0
    property string label: ""
    property color contentColor: selected ? App.theme.onSecondaryContainer : App.theme.onSurfaceVariant

    height: 56
    leftPadding: 28
    rightPadding: 28
    background: Rectangle {
        x: 12
        width: destination.width - 24
        height: destination.height
        radius: height / 2
        color: destination.selected ? App.theme.secondaryContainer
             : destination.hovered ? Qt.alpha(App.theme.onSurface, 0.08) : "transparent"
    }
    contentItem: RowLayout {
        spacing: 12
        AppIcon {
            codePoint: destination.codePoint
            color: destination.contentColor
        }
        Label {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            text: destination.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: destination.contentColor
            font.pixelSize: 14
            font.weight: destination.selected ? Font.DemiBold : Font.Medium
        }
    }
}
