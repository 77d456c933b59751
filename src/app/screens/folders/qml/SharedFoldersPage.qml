import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The page that asks for a first shared folder: a short introduction, the list of shared
// folders and "Done" once one is shared.
Page {
    id: page
    objectName: "sharedFoldersPage"
    required property var route
    readonly property var pageState: route.state
    readonly property var layout: ScreenUtils.contentLayout(width)

    focus: true
    background: BackgroundFill {}
    Keys.onEscapePressed: pageState.close()
    Keys.onBackPressed: pageState.close()

    header: ToolBar {
        Material.elevation: 0
        background: BackgroundPattern {
            objectName: "titleBarPattern"
            patternSize: Qt.size(page.width, page.height)
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 4
            spacing: 12
            AppIcon {
                codePoint: 0xe2c9
                color: App.theme.primary
            }
            Label {
                objectName: "sharedFoldersTitle"
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                text: page.pageState.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 20
                color: App.theme.onSurface
            }
            CloseIconButton {
                onClicked: page.pageState.close()
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: area.height + bottomBar.height + 16
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: PageScrollBar {
            objectName: "pageScrollBar"
            coveredHeight: bottomBar.height
        }

        Item {
            id: area
            x: page.layout.leftPadding
            width: page.layout.contentWidth
            height: Math.max(scroller.height - bottomBar.height - 16,
                intro.implicitHeight + card.implicitHeight + 3 * 16)

            ColumnLayout {
                id: content
                width: parent.width
                // The introduction and the card share the free height evenly.
                readonly property real gap: Math.max(16, (area.height - intro.implicitHeight - card.implicitHeight) / 3)
                spacing: gap
                y: gap
                Label {
                    id: intro
                    objectName: "sharedFoldersIntro"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: App.translator.scope.text("sharedFolders.startHint")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.45
                    font.pixelSize: 16
                    color: App.theme.onSurfaceVariant
                }
                SectionCard {
                    id: card
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    title: App.translator.scope.text("sharedFolders.title")
                    SharedFolderList {
                        Layout.fillWidth: true
                        listState: page.pageState.list
                    }
                }
            }
        }
    }

    BottomActionBar {
        id: bottomBar
        leftPadding: page.layout.leftPadding
        rightPadding: page.layout.rightPadding
        label: App.translator.scope.text("common.done")
        actionEnabled: page.pageState.canFinish
        onTriggered: page.pageState.done()
    }
}
