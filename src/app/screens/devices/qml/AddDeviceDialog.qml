import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

AppDialog {
    id: dialog
    objectName: "addDeviceDialog"
    readonly property var dialogState: route.state
    insetPadding: parent && parent.height > 500 ? 40 : 24
    topMargin: parent && parent.height > 500 ? 80 : 24
    bottomMargin: topMargin

    header: RowLayout {
        Label {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 16
            text: App.translator.scope.text("devices.addDevice")
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: App.theme.onSurface
        }
        ToolButton {
            objectName: "refreshButton"
            Layout.topMargin: 16
            Layout.rightMargin: 16
            ToolTip.visible: hovered
            ToolTip.text: App.translator.scope.text("common.refresh")
            onClicked: dialog.dialogState.refresh()
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                AppIcon {
                    anchors.centerIn: parent
                    visible: !dialog.dialogState.scanning
                    codePoint: 0xe5d5
                }
                BusyIndicator {
                    objectName: "scanProgress"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    padding: 0
                    running: dialog.dialogState.scanning
                    visible: running
                }
            }
        }
    }

    contentItems: [
        Label {
            objectName: "noCandidates"
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            visible: dialog.dialogState.candidates.count === 0
            horizontalAlignment: Text.AlignHCenter
            text: App.translator.scope.text("devices.noUnpairedDevices")
            textFormat: Text.PlainText
            color: App.theme.mutedText
        },
        Column {
            Layout.fillWidth: true
            Repeater {
                model: dialog.dialogState.candidates
                delegate: ItemDelegate {
                    required property int index
                    required property string alias
                    required property int iconCode
                    objectName: "candidate" + index
                    width: parent ? parent.width : 0
                    onClicked: dialog.dialogState.choose(index)
                    contentItem: RowLayout {
                        spacing: 16
                        AppIcon { codePoint: iconCode }
                        Label {
                            Layout.fillWidth: true
                            text: alias
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        },
        MenuSeparator { Layout.fillWidth: true },
        ItemDelegate {
            objectName: "lookUpAddressRow"
            Layout.fillWidth: true
            onClicked: dialog.dialogState.lookUpAddress()
            contentItem: RowLayout {
                spacing: 16
                AppIcon { codePoint: 0xe894 }
                Label {
                    Layout.fillWidth: true
                    text: App.translator.scope.text("devices.lookUpAddress")
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
            }
        }
    ]
    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            flat: true
            text: App.translator.scope.capitals(App.translator.scope.text("common.cancel"))
            onClicked: dialog.route.closeWith(null)
        }
    }

    onOpened: Qt.callLater(dialog.dialogState.shown)
}
