import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// A full-width button pinned to the bottom over a gradient that lets the pointer through.
Item {
    id: bar
    property color backgroundColor: App.theme.surface
    property string label: ""
    property bool actionEnabled: true
    property real leftPadding: 0
    property real rightPadding: 0
    property real barHeight: 48
    property real bottomGap: 16
    signal triggered()

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: barHeight + 8 + bottomGap

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.alpha(bar.backgroundColor, 0) }
            GradientStop { position: 0.5; color: bar.backgroundColor }
        }
    }
    FlatStyleButton {
        objectName: "bottomActionButton"
        x: bar.leftPadding + 16
        y: 8
        width: bar.width - bar.leftPadding - bar.rightPadding - 32
        height: bar.barHeight
        enabled: bar.actionEnabled
        text: bar.label
        font.pixelSize: 18
        backgroundColor: App.theme.dark ? App.theme.primaryContainer : App.theme.primary
        foregroundColor: App.theme.dark ? App.theme.onPrimaryContainer : App.theme.onPrimary
        disabledBackgroundColor: Qt.tint(App.theme.surface, Qt.alpha(App.theme.onSurface, 0.12))
        onClicked: bar.triggered()
    }
}
