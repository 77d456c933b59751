import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// The levels of the way down, scrolling sideways: the device first (a home icon), then one
// crumb per folder; every crumb but the last goes back to its level.
ListView {
    id: bar
    objectName: "breadcrumbBar"
    required property var page
    orientation: ListView.Horizontal
    implicitHeight: 44
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: page.levelTitles

    NumberAnimation {
        id: toEnd
        target: bar
        property: "contentX"
        duration: 350
        easing.type: Easing.OutCubic
    }
    Connections {
        target: bar.page
        function onBreadcrumbEndRequested() {
            Qt.callLater(function () {
                toEnd.stop()
                toEnd.to = Math.max(bar.originX, bar.originX + bar.contentWidth - bar.width)
                toEnd.start()
            })
        }
    }

    delegate: Row {
        id: crumb
        required property int index
        required property string modelData
        readonly property bool last: index === bar.count - 1
        height: bar.height
        AppIcon {
            visible: crumb.index > 0
            anchors.verticalCenter: parent.verticalCenter
            codePoint: 0xe5cc
            mirrored: true
            size: 20
            color: App.theme.onSurfaceVariant
        }
        ToolButton {
            objectName: "crumb" + crumb.index
            visible: crumb.index === 0
            anchors.verticalCenter: parent.verticalCenter
            enabled: !crumb.last
            ToolTip.visible: hovered
            ToolTip.text: crumb.modelData
            contentItem: AppIcon {
                codePoint: 0xe88a
                color: crumb.last ? App.theme.onSurface : App.theme.primary
            }
            onClicked: bar.page.jumpToLevel(crumb.index)
        }
        Button {
            objectName: "crumb" + crumb.index
            visible: crumb.index > 0
            anchors.verticalCenter: parent.verticalCenter
            flat: true
            enabled: !crumb.last
            contentItem: Label {
                text: crumb.modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: crumb.last ? App.theme.onSurface : App.theme.primary
            }
            onClicked: bar.page.jumpToLevel(crumb.index)
        }
    }
}
