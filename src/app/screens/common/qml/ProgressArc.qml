import QtQuick

// A ring filled clockwise from the top to `value` (0..1) over its track. Drawn from two
// half rings, each turned into place behind a half of the ring, rather than painted: a new
// value then costs one frame and no repaint of a picture.
Item {
    id: arc
    property real value: 0
    property real stroke: 3
    property color color: "black"
    property color trackColor: "transparent"
    readonly property real shown: Math.max(0, Math.min(1, value))
    readonly property real diameter: Math.min(width, height)

    component HalfRing: Item {
        id: half
        // The half of the ring on this side of the vertical axis, turned by `turn` degrees
        // about the ring's centre.
        property bool leftHalf: true
        property real turn: 0
        width: arc.diameter
        height: arc.diameter
        rotation: turn
        Item {
            x: half.leftHalf ? 0 : arc.diameter / 2
            width: arc.diameter / 2
            height: arc.diameter
            clip: true
            Rectangle {
                x: half.leftHalf ? 0 : -arc.diameter / 2
                width: arc.diameter
                height: arc.diameter
                radius: arc.diameter / 2
                color: "transparent"
                border.width: arc.stroke
                border.color: arc.color
                antialiasing: true
            }
        }
    }

    Item {
        anchors.centerIn: parent
        width: arc.diameter
        height: arc.diameter

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: arc.stroke
            border.color: arc.trackColor
            antialiasing: true
        }
        // The right window shows the first half of the value: the left half ring turned in.
        Item {
            x: arc.diameter / 2
            width: arc.diameter / 2
            height: arc.diameter
            clip: true
            visible: arc.shown > 0
            HalfRing {
                x: -arc.diameter / 2
                leftHalf: true
                turn: Math.min(arc.shown, 0.5) * 360
            }
        }
        // The left window shows the rest: the right half ring turned on past the bottom.
        Item {
            width: arc.diameter / 2
            height: arc.diameter
            clip: true
            visible: arc.shown > 0.5
            HalfRing {
                leftHalf: false
                turn: Math.max(arc.shown, 0.5) * 360 - 180
            }
        }
    }
}
