import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// The Browse tab's filter: one checkable entry per type of computer, below the button that
// opens it. The menu stays open while types are switched on and off.
AppMenu {
    id: filterMenu
    property var tabState: null
    y: parent ? parent.height : 0

    Repeater {
        model: filterMenu.tabState ? filterMenu.tabState.filterTypes : []
        delegate: MenuItem {
            required property int modelData
            objectName: "filterType" + modelData
            checkable: true
            checked: filterMenu.tabState && !filterMenu.tabState.isTypeHidden(modelData)
            text: ScreenUtils.deviceTypeLabel(modelData)
            // The menu stays open; the item shows its new mark at once.
            onTriggered: {
                filterMenu.tabState.toggleHiddenType(modelData)
                checked = !filterMenu.tabState.isTypeHidden(modelData)
                filterMenu.open()
            }
        }
    }
}
