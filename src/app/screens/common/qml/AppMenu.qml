import QtQuick
import QtQuick.Controls

// A menu as wide as its longest item needs, up to the window's width, and kept inside the
// window. The style's menu keeps the width of its frame whatever its items need, so a long
// label was cut short, and one opened at a button by the window's edge stood against it.
Menu {
    id: menu
    margins: 8
    readonly property real widestItem: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item)
                widest = Math.max(widest, item.implicitWidth)
        }
        return widest
    }
    readonly property real room: parent && parent.Window.window
        ? parent.Window.window.width - 2 * margins : Number.MAX_VALUE
    contentWidth: widestItem
    width: Math.min(implicitWidth, room)

    // The keyboard goes back to what held it when the menu opened: the style leaves it with
    // the window itself, where no page sees the keys. Not when an item gave it elsewhere (a
    // dialog it opened).
    property Item keysBefore: null
    onAboutToShow: keysBefore = parent && parent.Window.window ? parent.Window.window.activeFocusItem : null
    onClosed: {
        const window = parent ? parent.Window.window : null
        if (keysBefore && window && (!window.activeFocusItem || window.activeFocusItem === window.contentItem))
            keysBefore.forceActiveFocus()
        keysBefore = null
    }
}
