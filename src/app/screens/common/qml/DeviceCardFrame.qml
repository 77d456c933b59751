import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The card of a computer: its icon, a title row and a body; raised with a thin border while it
// can be tapped, flat otherwise. A faint watermark may sit behind the content at the end edge.
Item {
    id: frame
    property int iconCode: 0
    property color iconColor: App.theme.onSurface
    property color backgroundColor: App.theme.elevatedSurfaceContainer
    property int watermarkCode: 0
    property bool tappable: false
    property alias title: titleSlot.data
    property alias body: bodySlot.data
    property alias trailing: trailingSlot.data
    signal tapped()

    implicitHeight: content.implicitHeight + 10

    // The raised look of a card that can be tapped: a soft shadow under its lower edge.
    Rectangle {
        visible: frame.tappable
        anchors.fill: card
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: 16
        color: App.theme.dark ? Qt.rgba(0, 0, 0, 0.867 * 0.5) : Qt.rgba(0, 0, 0, 0.259 * 0.5)
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 16
        color: frame.backgroundColor
        border.width: frame.tappable ? 1 : 0
        border.color: Qt.alpha(App.theme.primary, App.theme.dark ? 0.22 : 0.14)
        clip: true
        AppIcon {
            visible: frame.watermarkCode !== 0
            codePoint: frame.watermarkCode
            size: 200
            color: Qt.alpha(App.theme.primary, App.theme.dark ? 0.08 : 0.045)
            y: -5
            x: frame.LayoutMirroring.enabled ? -5 : parent.width - width + 5
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Qt.alpha(App.theme.primary, 0.07)
            visible: frame.tappable && tapArea.containsMouse
        }
        MouseArea {
            id: tapArea
            anchors.fill: parent
            enabled: frame.tappable
            hoverEnabled: true
            cursorShape: frame.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: frame.tapped()
        }
    }
    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 10
        anchors.topMargin: 10
        spacing: 10
        Item {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 10
            implicitWidth: 40
            implicitHeight: 40
            AppIcon {
                anchors.centerIn: parent
                visible: frame.iconCode !== 0
                codePoint: frame.iconCode
                size: 40
                color: frame.iconColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 10
                Item {
                    id: titleSlot
                    Layout.fillWidth: true
                    implicitHeight: childrenRect.height
                }
                Item {
                    id: trailingSlot
                    implicitWidth: childrenRect.width
                    implicitHeight: childrenRect.height
                }
            }
            Item {
                id: bodySlot
                Layout.fillWidth: true
                Layout.minimumHeight: 60
                implicitHeight: Math.max(60, childrenRect.height)
            }
        }
    }
}
