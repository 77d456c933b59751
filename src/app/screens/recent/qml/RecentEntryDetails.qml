import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The details of one history entry; its folder row asks the tab to open that folder.
AppSheet {
    id: sheet
    objectName: "recentEntryDetails"
    readonly property var details: route.state
    height: Math.min(implicitHeight, parent ? parent.height * 0.9 : implicitHeight)

    component DetailRow: Item {
        id: detail
        property int iconCode: 0
        property bool iconMirrored: false
        property string label: ""
        property bool tappable: false
        signal tapped()
        Layout.fillWidth: true
        implicitHeight: Math.max(44, detailText.implicitHeight + 16)
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: detailArea.containsMouse ? Qt.alpha(App.theme.onSurface, 0.06) : "transparent"
        }
        AppIcon {
            id: detailIcon
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            codePoint: detail.iconCode
            mirrored: detail.iconMirrored
            size: 28
            color: App.theme.onSurfaceVariant
        }
        Label {
            id: detailText
            horizontalAlignment: Text.AlignLeft
            anchors.left: detailIcon.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: detail.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        MouseArea {
            id: detailArea
            anchors.fill: parent
            enabled: detail.tappable
            hoverEnabled: detail.tappable
            cursorShape: detail.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: detail.tapped()
        }
    }

    // The name on one line, moving sideways in a loop when it does not fit.
    Item {
        objectName: "detailsTitle"
        Layout.fillWidth: true
        implicitHeight: titleText.implicitHeight
        clip: true
        readonly property real overflow: titleText.implicitWidth - width
        Label {
            id: titleText
            x: parent.overflow > 0 ? 0 : (parent.width - implicitWidth) / 2
            text: sheet.details.fileName
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: Font.Bold
            SequentialAnimation on x {
                running: titleText.parent.overflow > 0 && sheet.visible
                loops: Animation.Infinite
                PauseAnimation { duration: 1500 }
                NumberAnimation {
                    from: 0
                    to: -titleText.parent.overflow
                    duration: Math.max(1000, titleText.parent.overflow * 25)
                }
                PauseAnimation { duration: 1500 }
                NumberAnimation { to: 0; duration: 400 }
            }
        }
    }
    DetailRow {
        objectName: "detailsFolder"
        iconCode: 0xe2c7 // folder
        label: sheet.details.folderPath
        tappable: true
        onTapped: sheet.details.openFolder()
    }
    DetailRow {
        objectName: "detailsPeer"
        iconCode: sheet.details.peerIcon
        label: sheet.details.peerName
    }
    DetailRow {
        objectName: "detailsTime"
        iconCode: 0xe8b5 // schedule
        label: sheet.details.timeText
    }
    DetailRow {
        objectName: "detailsAction"
        iconCode: sheet.details.actionIcon
        iconMirrored: sheet.details.actionMirrored
        label: sheet.details.actionLine
    }
}
