import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// The share of a download received as a ring with its percentage inside; turning without a
// share while the size is unknown.
Item {
    id: ring
    property real progress: -1
    property string percentText: ""
    property real diameter: 40
    implicitWidth: diameter
    implicitHeight: diameter

    BusyIndicator {
        anchors.fill: parent
        visible: ring.progress < 0
        running: visible
    }
    ProgressArc {
        anchors.fill: parent
        visible: ring.progress >= 0
        value: ring.progress
        stroke: 3
        color: App.theme.primary
        trackColor: App.theme.outlineVariant
    }
    Text {
        anchors.centerIn: parent
        visible: ring.progress >= 0
        text: ring.percentText
        textFormat: Text.PlainText
        font.pixelSize: Math.max(9, ring.diameter / 4)
        color: App.theme.onSurface
    }
}
