import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// The network log and the diagnostics of this installation, in two tabs.
Page {
    id: page
    objectName: "networkLogPage"
    required property var route
    readonly property NetworkLogPageState log: route.state
    readonly property real columnWidth: Math.min(540, width)

    focus: true
    Keys.onEscapePressed: page.log.close()
    background: BackgroundFill {}

    header: Column {
        ToolBar {
            width: parent.width
            Material.elevation: 0
            background: Item {}
            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 8
                ToolButton {
                    objectName: "backButton"
                    implicitWidth: 48
                    implicitHeight: 48
                    enabled: !page.log.resetting
                    ToolTip.visible: hovered
                    ToolTip.text: App.translator.scope.text("common.back")
                    contentItem: AppIcon { codePoint: 0xe5c4; mirrored: true }
                    onClicked: page.log.close()
                }
                Label {
                    horizontalAlignment: Text.AlignLeft
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 56
                    // A long title takes a second line in a narrow window.
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    topPadding: 4
                    bottomPadding: 4
                    elide: Text.ElideRight
                    text: App.translator.scope.text("networkLog.title")
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    color: App.theme.onSurface
                }
            }
        }
        TabBar {
            id: tabs
            objectName: "networkLogTabs"
            width: parent.width
            currentIndex: page.log.currentTab
            onCurrentIndexChanged: page.log.currentTab = currentIndex
            background: Item {}
            TabButton {
                objectName: "logTabButton"
                contentItem: AppIcon {
                    codePoint: 0xe896
                    color: tabs.currentIndex === 0 ? App.theme.primary : App.theme.onSurfaceVariant
                }
            }
            TabButton {
                objectName: "infoTabButton"
                contentItem: AppIcon {
                    codePoint: 0xe88e
                    color: tabs.currentIndex === 1 ? App.theme.primary : App.theme.onSurfaceVariant
                }
            }
        }
    }

    SwipeView {
        id: pages
        anchors.fill: parent
        clip: true
        currentIndex: page.log.currentTab
        onCurrentIndexChanged: page.log.currentTab = currentIndex

        Flickable {
            objectName: "logTab"
            // Rows scrolled past the tab's edges are cut by the tab itself.
            clip: true
            contentHeight: logColumn.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: logColumn
                y: 16
                x: (parent.width - width) / 2
                width: page.columnWidth - 32
                spacing: 0

                Item { width: 1; height: 20 }
                Repeater {
                    model: page.log.logLines
                    delegate: Row {
                        required property var modelData
                        width: logColumn.width
                        // The space after the stamp, on the text's side in either direction.
                        spacing: stampMetrics.advanceWidth(" ")
                        FontMetrics {
                            id: stampMetrics
                            font: prefix.font
                        }
                        Text {
                            id: prefix
                            objectName: "logStamp"
                            text: modelData.stamp
                            textFormat: Text.PlainText
                            font.bold: true
                            font.family: "monospace"
                            color: App.theme.onSurface
                        }
                        Text {
                            objectName: "logText"
                            width: parent.width - prefix.width - parent.spacing
                            text: modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignLeft
                            color: App.theme.onSurface
                        }
                    }
                }
                Label {
                    objectName: "logEmpty"
                    visible: page.log.logEmpty
                    topPadding: 20
                    bottomPadding: 20
                    text: App.translator.scope.text("networkLog.empty")
                    textFormat: Text.PlainText
                    color: App.theme.onSurfaceVariant
                }
                Item { width: 1; height: 20 }
                Flow {
                    width: logColumn.width
                    spacing: 10
                    Button {
                        objectName: "copyLogButton"
                        enabled: !page.log.logEmpty
                        text: App.translator.scope.capitals(App.translator.scope.text("common.copy"))
                        onClicked: page.log.copyLogText()
                    }
                    Button {
                        objectName: "clearLogButton"
                        enabled: !page.log.logEmpty
                        text: App.translator.scope.capitals(App.translator.scope.text("common.clear"))
                        onClicked: page.log.clearLog()
                    }
                }
                Item { width: 1; height: 10 }
            }
        }

        Flickable {
            objectName: "infoTab"
            // Rows scrolled past the tab's edges are cut by the tab itself.
            clip: true
            contentHeight: infoColumn.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: infoColumn
                y: 16
                x: (parent.width - width) / 2
                width: page.columnWidth - 32
                spacing: 0

                Repeater {
                    model: page.log.infoRows
                    delegate: Column {
                        required property var modelData
                        width: infoColumn.width
                        // Addresses, paths and settings read left to right in every language.
                        LayoutMirroring.enabled: false
                        LayoutMirroring.childrenInherit: true
                        Item { width: 1; height: 20 }
                        Text {
                            width: parent.width
                            text: modelData.label
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            font.bold: true
                            color: App.theme.onSurface
                        }
                        Text {
                            width: parent.width
                            text: modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            horizontalAlignment: Text.AlignLeft
                            color: App.theme.onSurface
                        }
                    }
                }
                Item { width: 1; height: 20 }
                Flow {
                    width: infoColumn.width
                    spacing: 10
                    Button {
                        objectName: "copyInfoButton"
                        text: App.translator.scope.capitals(App.translator.scope.text("common.copy"))
                        onClicked: page.log.copyNetworkInfo()
                    }
                    Button {
                        objectName: "resetButton"
                        enabled: !page.log.resetting
                        text: App.translator.scope.capitals(App.translator.scope.text("common.reset"))
                        onClicked: page.log.confirmResetSettings()
                    }
                }
                Item { width: 1; height: 10 }
            }
        }
    }
}
