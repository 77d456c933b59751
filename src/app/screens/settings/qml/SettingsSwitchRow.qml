import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// A settings row with a switch at its end; a tap on the row or the switch asks for the
// opposite value, which the page stores and shows once stored.
SettingsRow {
    id: row
    // The row's own `checked` (never toggled by a click) is the setting's value.
    signal toggleRequested()

    onClicked: row.toggleRequested()
    Switch {
        objectName: row.objectName.length > 0 ? row.objectName + "Switch" : ""
        checkable: false
        checked: row.checked
        enabled: row.enabled
        onClicked: row.toggleRequested()
    }
}
