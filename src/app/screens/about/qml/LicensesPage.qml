import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// The licences of the components the program is built from.
Page {
    id: page
    objectName: "licensesPage"
    required property var route
    readonly property var licenses: route.state

    background: BackgroundFill {}
    header: ToolBar {
        Material.elevation: 0
        background: Item {}
        Row {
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
                anchors.verticalCenter: parent.verticalCenter
                text: App.translator.scope.text("about.licenses")
                textFormat: Text.PlainText
                font.pixelSize: 22
                color: App.theme.onSurface
            }
        }
    }
    ListView {
        anchors.fill: parent
        model: page.licenses.components
        delegate: ItemDelegate {
            required property var modelData
            width: ListView.view.width
            contentItem: Column {
                Label {
                    text: modelData.version.length > 0 ? modelData.name + " " + modelData.version : modelData.name
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    color: App.theme.onSurface
                }
                Label {
                    text: modelData.license
                    textFormat: Text.PlainText
                    color: App.theme.onSurfaceVariant
                }
            }
        }
    }
}
