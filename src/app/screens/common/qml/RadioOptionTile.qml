import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// One row of a group of choices over booleans: the radio first, then the label, the icon at
// the end. The group's selected value and change handler belong to the dialog.
ItemDelegate {
    id: tile
    property string label: ""
    property int iconCodePoint: 0
    property bool value: false
    property var groupValue: null
    signal chosen(bool value)

    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    onClicked: if (enabled) tile.chosen(tile.value)
    contentItem: RowLayout {
        spacing: 8
        RadioButton {
            checked: tile.groupValue === tile.value
            enabled: tile.enabled
            onClicked: tile.chosen(tile.value)
        }
        Label {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            text: tile.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
        AppIcon {
            codePoint: tile.iconCodePoint
            visible: tile.iconCodePoint !== 0
            opacity: tile.enabled ? 1 : 0.5
        }
    }
}
