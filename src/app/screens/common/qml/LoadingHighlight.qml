import QtQuick

// While enabled, a white highlight sweeps diagonally over what it covers, once every 3 s.
Item {
    id: highlight
    property bool enabled: false
    clip: true
    Rectangle {
        id: band
        visible: highlight.enabled
        width: highlight.width * 0.6
        height: highlight.height * 3
        y: -highlight.height
        rotation: 20
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0.3) }
            GradientStop { position: 1.0; color: "transparent" }
        }
        NumberAnimation on x {
            running: highlight.enabled && highlight.visible
            from: -band.width
            to: highlight.width * 0.75
            duration: 3000
            loops: Animation.Infinite
        }
    }
}
