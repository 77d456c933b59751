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

    // The dots of the window-sized lattice that fall within this item, and no more: a
    // window-sized canvas would hold an image and a texture of the whole window for a bar.
    Canvas {
        anchors.fill: parent
        readonly property color dotColor: Qt.alpha(backdrop.color, App.theme.dark ? 0.10 : 0.08)
        readonly property point origin: backdrop.offset
        readonly property size area: Qt.size(patternFill.width, patternFill.height)
        onDotColorChanged: requestPaint()
        onOriginChanged: requestPaint()
        onAreaChanged: requestPaint()
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.clearRect(0, 0, width, height)
            context.fillStyle = dotColor
            const step = 22
            const left = origin.x
            const top = origin.y
            const right = Math.min(left + width + 1, area.width)
            const bottom = Math.min(top + height + 1, area.height)
            const firstRow = Math.max(0, Math.floor((top - step / 2 - 1) / step))
            for (let y = step / 2 + firstRow * step; y < bottom; y += step) {
                // Every other row shifted by half a step: a diamond lattice.
                const shift = (Math.round(y / step) % 2) * step / 2
                const firstColumn = Math.max(0, Math.floor((left - step / 2 - shift - 1) / step))
                for (let x = step / 2 + shift + firstColumn * step; x < right; x += step)
                    context.fillRect(x - 1 - left, y - 1 - top, 2, 2)
            }
        }
    }
}
