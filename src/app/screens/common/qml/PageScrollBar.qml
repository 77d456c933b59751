import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material

// The scroll bar of a page whose content may run on under its bottom button: shown for as
// long as the page holds more than it shows, so that a last line hidden behind the button is
// seen to be there, and ending above the button. Drawn here rather than by the style, whose
// bar lingers for seconds after it is no longer needed and then fades: an animation that
// keeps the window drawing frames, also under a page that covers this one.
T.ScrollBar {
    id: bar
    // How much of the page's foot the bottom bar covers.
    property real coveredHeight: 0
    // Shown while the page runs on (not while it has no size yet), or while it is moved.
    readonly property bool shown: size > 0 && size < 1

    // Across the page: the page gives it its height, and the bottom bar's height is only
    // where it ends.
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + 2 * padding
    padding: interactive ? 1 : 2
    bottomPadding: coveredHeight + padding
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height
    policy: shown ? T.ScrollBar.AlwaysOn : T.ScrollBar.AsNeeded

    contentItem: Rectangle {
        implicitWidth: bar.interactive ? 13 : 4
        implicitHeight: bar.interactive ? 13 : 4
        radius: width / 2
        color: bar.pressed ? bar.Material.scrollBarPressedColor
            : bar.interactive && bar.hovered ? bar.Material.scrollBarHoveredColor : bar.Material.scrollBarColor
        opacity: bar.shown ? 1 : 0
    }
}
