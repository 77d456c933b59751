import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The progress of a running batch on the peer's card; a press runs its cancel action.
ItemDelegate {
    id: card
    required property var cardState

    implicitHeight: body.implicitHeight + 32
    padding: 16
    hoverEnabled: true
    onClicked: cardState.cancel()

    background: Rectangle {
        radius: 16
        color: App.theme.elevatedSecondaryContainer
        border.width: 1
        border.color: Qt.alpha(App.theme.primary, 0.5)
        clip: true
        AppIcon {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: -12
            codePoint: card.cardState.upload ? 0xe2c6 : 0xe2c4
            size: 110
            color: Qt.alpha(App.theme.onSecondaryContainer, 0.07)
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: App.theme.onSurface
            opacity: card.pressed ? 0.10 : card.hovered ? 0.06 : 0
        }
    }

    contentItem: ColumnLayout {
        id: body
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            AppIcon {
                codePoint: card.cardState.deviceIcon
                size: 28
                color: App.theme.onSurface
            }
            Label {
                objectName: "progressCardTitle"
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                verticalAlignment: Text.AlignVCenter
                text: card.cardState.title
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: App.theme.onSurface
            }
            AppIcon {
                codePoint: 0xe5c9
                size: 18
                color: App.theme.mutedText
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Label {
                objectName: "progressCardFileLine"
                Layout.fillWidth: true
                text: card.cardState.fileLine
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: App.theme.mutedText
            }
            Label {
                objectName: "progressCardPercent"
                text: card.cardState.percent
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: App.theme.mutedText
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 3
            implicitHeight: 10
            radius: 10
            color: App.theme.onPrimary
            // Steps with each figure shown: the figures come a few times a second, and an
            // animation between them would keep the window drawing for the whole transfer.
            Rectangle {
                width: parent.width * card.cardState.progress
                height: parent.height
                radius: 10
                color: App.theme.primary
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 2
            Label {
                objectName: "progressCardRemaining"
                Layout.fillWidth: true
                text: card.cardState.remaining
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: App.theme.mutedText
                opacity: text.length > 0 ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 250 } }
            }
            Label {
                objectName: "progressCardBytes"
                text: card.cardState.byteLine
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: App.theme.mutedText
            }
        }
    }
}
