import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// One feature of the welcome flow: its icon, title and text on a card.
Item {
    id: slide
    property int featureIcon: 0
    property string titleText: ""
    property string bodyText: ""
    implicitHeight: card.implicitHeight + 12 + 36

    Rectangle {
        id: card
        x: 6
        y: 12
        width: slide.width - 12
        implicitHeight: column.implicitHeight + 24 + 20
        radius: 28
        color: App.theme.elevatedSurfaceContainer
        border.width: 1
        border.color: Qt.alpha(App.theme.primary, App.theme.dark ? 0.22 : 0.14)
        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 0
            Rectangle {
                width: 56
                height: 56
                radius: 20
                color: Qt.alpha(App.theme.primary, 0.14)
                AppIcon {
                    anchors.centerIn: parent
                    codePoint: slide.featureIcon
                    size: 28
                    color: App.theme.primary
                }
            }
            Label {
                objectName: "welcomeSlideTitle"
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: slide.titleText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 24
                font.weight: Font.Bold
                color: App.theme.onSurface
            }
            Label {
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: slide.bodyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeight: 1.45
                font.pixelSize: 16
                color: App.theme.onSurfaceVariant
            }
        }
    }
}
