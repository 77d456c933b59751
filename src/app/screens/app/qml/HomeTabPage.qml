import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// A tab's page pushed over the home shell, with a title bar that carries the back button
// (and the tab's title, where it has one) over the patterned backdrop.
Page {
    id: page
    objectName: "homeTabPage"
    required property var route
    readonly property var pageState: route.state

    background: BackgroundFill {}
    header: ToolBar {
        id: titleBar
        objectName: "homeTabTitleBar"
        Material.elevation: 0
        background: BackgroundPattern {
            objectName: "titleBarPattern"
            patternSize: Qt.size(page.width, page.height)
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 8
            ToolButton {
                objectName: "backButton"
                implicitWidth: 48
                implicitHeight: 48
                ToolTip.visible: hovered
                ToolTip.text: App.translator.scope.text("common.back")
                contentItem: AppIcon { codePoint: 0xe5c4; mirrored: true }
                onClicked: page.route.dismiss()
            }
            Label {
                objectName: "homeTabPageTitle"
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                visible: page.pageState.titleKey.length > 0
                text: visible ? App.translator.scope.text(page.pageState.titleKey) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 22
                color: App.theme.onSurface
            }
        }
    }
    Loader {
        anchors.fill: parent
        Component.onCompleted: {
            if (page.pageState.viewUrl.length === 0)
                return
            if (page.pageState.tabState)
                setSource(page.pageState.viewUrl, { showAsPage: true, tabState: page.pageState.tabState })
            else
                setSource(page.pageState.viewUrl, { showAsPage: true })
        }
    }
}
