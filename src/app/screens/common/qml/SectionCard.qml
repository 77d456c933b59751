import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// An outlined card with a title over its rows.
Item {
    id: card
    property string title: ""
    default property alias rows: rowColumn.data
    implicitHeight: frame.implicitHeight + 10
    implicitWidth: frame.implicitWidth

    Rectangle {
        id: frame
        width: parent.width
        implicitHeight: column.implicitHeight + 32
        radius: 16
        color: "transparent"
        border.width: 1
        border.color: Qt.alpha(App.theme.primary, App.theme.dark ? 0.3 : 0.4)
        ColumnLayout {
            id: column
            y: 16
            width: parent.width
            spacing: 10
            Label {
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: card.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            ColumnLayout {
                id: rowColumn
                Layout.fillWidth: true
            }
        }
    }
}
