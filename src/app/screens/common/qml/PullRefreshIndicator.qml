import QtQuick
import Wendaro.Screens

// The indicator of pulling a list down to refresh it: a small disc that follows the pull with
// a ring that fills up; the refresh arrow shows in it once letting go refreshes, and no
// sooner. While the refresh runs it stays `displacement` below the top, its ring turning.
Item {
    id: indicator
    // How far the list is pulled past its top, and how far letting go must be.
    property real pulled: 0
    property real threshold: 64
    property bool refreshing: false
    property real displacement: 40
    property real strokeWidth: 2.5
    readonly property real fill: Math.min(1, pulled / threshold)
    readonly property bool armed: pulled >= threshold

    width: 40
    height: 40
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    y: (refreshing ? displacement : fill * displacement) - height / 2
    z: 2
    visible: refreshing || pulled > 0
    opacity: refreshing ? 1 : fill

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: App.theme.surfaceContainerHigh
        border.width: 1
        border.color: Qt.alpha(App.theme.outlineVariant, 0.8)
    }
    Canvas {
        id: ring
        anchors.fill: parent
        anchors.margins: 9
        readonly property color stroke: App.theme.primary
        readonly property real sweep: indicator.refreshing ? 0.75 : (indicator.armed ? 1 : 0.85 * indicator.fill)
        onSweepChanged: requestPaint()
        onStrokeChanged: requestPaint()
        onPaint: {
            const context = getContext("2d")
            context.reset()
            const radius = (width - indicator.strokeWidth) / 2
            context.lineWidth = indicator.strokeWidth
            context.lineCap = "round"
            context.strokeStyle = stroke
            context.beginPath()
            context.arc(width / 2, height / 2, radius, -Math.PI / 2, -Math.PI / 2 + sweep * 2 * Math.PI, false)
            context.stroke()
        }
        RotationAnimator on rotation {
            running: indicator.refreshing && indicator.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
        Binding on rotation {
            when: !indicator.refreshing
            value: 0
        }
    }
    AppIcon {
        objectName: "pullArrow"
        anchors.centerIn: parent
        visible: indicator.armed && !indicator.refreshing
        codePoint: 0xe5d5 // refresh
        size: 18
        color: App.theme.primary
    }
}
