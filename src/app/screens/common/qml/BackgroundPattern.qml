import QtQuick
import Wendaro.Screens

// The backdrop of a title bar or of the side bar: the window's background again, with a faint
// dotted pattern, nearly opaque, so that content scrolled beneath does not show through. It is
// drawn window-sized and shifted by `offset` (where this item stands in the window), so that
// it lines up with the background around it.
Item {
    id: backdrop
    objectName: "backgroundPattern"
    // The area the pattern is drawn for: the window's.
    property size patternSize: Qt.size(width, height)
    property point offset: Qt.point(0, 0)
    property color color: App.theme.primary

    clip: true
    opacity: App.theme.dark ? 0.93 : 0.95

    BackgroundFill {
        id: patternFill
        objectName: "backgroundPatternFill"
        x: -backdrop.offset.x
        y: -backdrop.offset.y
        width: Math.max(backdrop.patternSize.width, backdrop.width)
        height: Math.max(backdrop.patternSize.height, backdrop.height)
    }

    BackgroundDots {
        anchors.fill: parent
        color: Qt.alpha(backdrop.color, App.theme.dark ? 0.10 : 0.08)
        offset: backdrop.offset
        windowSize: Qt.size(patternFill.width, patternFill.height)
    }
}
