import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// A tab's page pushed over the home shell, with a title bar that carries the back button.
Page {
    id: page
    objectName: "homeTabPage"
    required property var route
    readonly property var pageState: route.state

    background: BackgroundFill {}
    header: ToolBar {
        Material.elevation: 0
        background: Item {}
        ToolButton {
            objectName: "backButton"
            implicitWidth: 48
            implicitHeight: 48
            ToolTip.visible: hovered
            ToolTip.text: App.translator.scope.text("common.back")
            contentItem: AppIcon { codePoint: 0xe5c4; mirrored: true }
            onClicked: page.route.dismiss()
        }
    }
    Loader {
        anchors.fill: parent
        Component.onCompleted: if (page.pageState.viewUrl.length > 0)
            setSource(page.pageState.viewUrl, { showAsPage: true })
    }
}
