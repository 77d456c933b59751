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
    Canvas {
        id: canvas
        anchors.fill: parent
        visible: ring.progress >= 0
        property real shown: Math.max(0, Math.min(1, ring.progress))
        onShownChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = width / 2 - 3
            ctx.lineWidth = 3
            ctx.strokeStyle = App.theme.outlineVariant
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = App.theme.primary
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * shown)
            ctx.stroke()
        }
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
