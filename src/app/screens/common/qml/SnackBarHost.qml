import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// The snack bar at the bottom edge: the icon, 10 px, the wrapping message, a close button.
Item {
    id: host
    readonly property var bar: App.snackBar
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    height: bar.visible ? frame.height : 0
    visible: bar.visible
    z: 1000

    Rectangle {
        id: frame
        objectName: "snackBar"
        width: parent.width
        height: row.implicitHeight + 28
        color: host.bar.background.valid ? host.bar.background
             : host.bar.error ? App.theme.error : App.theme.inverseSurface
        readonly property color foreground: host.bar.foreground.valid ? host.bar.foreground
             : host.bar.error ? App.theme.onError : App.theme.onInverseSurface

        DragHandler {
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onActiveChanged: if (!active && centroid.scenePosition.y - centroid.scenePressPosition.y > 24) host.bar.close()
        }
        Row {
            id: row
            x: 16
            y: 14
            width: parent.width - 32
            spacing: 10
            AppIcon {
                codePoint: host.bar.icon
                color: frame.foreground
                size: 22
            }
            Label {
                objectName: "snackBarMessage"
                horizontalAlignment: Text.AlignLeft
                width: row.width - 10 - 22 - closeButton.width - 10
                text: host.bar.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: frame.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
            ToolButton {
                id: closeButton
                width: 36
                height: 36
                anchors.verticalCenter: parent.verticalCenter
                contentItem: AppIcon { codePoint: 0xe5cd; color: frame.foreground; size: 20 }
                onClicked: host.bar.close()
            }
        }
    }
}
