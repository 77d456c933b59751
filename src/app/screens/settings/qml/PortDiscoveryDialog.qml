import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The server's port and the three ways of finding devices, with their parameters.
AppDialog {
    id: dialog
    objectName: "portDiscoveryDialog"
    readonly property var dialogState: route.state
    insetPadding: 16
    titleText: App.translator.scope.text("portDiscovery.port")

    function t(key) { return App.translator.scope.text(key) }

    contentItems: [
        HintTextField {
            id: portField
            objectName: "portField"
            selectionColor: App.theme.primary
            selectedTextColor: App.theme.onPrimary
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            text: dialog.dialogState.portText
            placeholderText: dialog.t("portDiscovery.portHint")
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            selectByMouse: true
            leftPadding: LayoutMirroring.enabled ? 40 : 0
            rightPadding: LayoutMirroring.enabled ? 0 : 40
            onTextEdited: dialog.dialogState.portText = text
            onAccepted: dialog.dialogState.submit()
            Component.onCompleted: forceActiveFocus()
            HelpTooltipIcon {
                objectName: "portHelp"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                helpText: dialog.t("portDiscovery.portHelp")
            }
        },
        SwitchDelegate {
            objectName: "multicastSwitch"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: dialog.t("portDiscovery.multicastDiscovery")
            checked: dialog.dialogState.multicastScan
            onToggled: dialog.dialogState.multicastScan = checked
        },
        HintTextField {
            objectName: "multicastGroupField"
            selectionColor: App.theme.primary
            selectedTextColor: App.theme.onPrimary
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            enabled: dialog.dialogState.multicastScan
            text: dialog.dialogState.multicastGroupText
            placeholderText: dialog.t("portDiscovery.multicastGroupHint")
            selectByMouse: true
            leftPadding: LayoutMirroring.enabled ? 40 : 0
            rightPadding: LayoutMirroring.enabled ? 0 : 40
            onTextEdited: dialog.dialogState.multicastGroupText = text
            onAccepted: dialog.dialogState.submit()
            HelpTooltipIcon {
                objectName: "multicastGroupHelp"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                helpText: dialog.t("portDiscovery.multicastGroupHelp")
            }
        },
        SwitchDelegate {
            id: mdnsSwitch
            objectName: "mdnsSwitch"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: dialog.t("portDiscovery.mdnsDiscovery")
            checked: dialog.dialogState.mdnsScan
            onToggled: dialog.dialogState.mdnsScan = checked
        },
        Label {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.leftMargin: mdnsSwitch.leftPadding
            Layout.topMargin: -12
            text: dialog.t("portDiscovery.networkScanHelp")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: App.theme.onSurfaceVariant
        },
        SwitchDelegate {
            objectName: "networkScanSwitch"
            Layout.fillWidth: true
            text: dialog.t("portDiscovery.networkScan")
            checked: dialog.dialogState.fullNetScan
            onToggled: dialog.dialogState.fullNetScan = checked
        },
        HintTextField {
            objectName: "scanRangeField"
            selectionColor: App.theme.primary
            selectedTextColor: App.theme.onPrimary
            horizontalAlignment: TextInput.AlignLeft
            Layout.fillWidth: true
            enabled: dialog.dialogState.fullNetScan
            text: dialog.dialogState.scanRangeText
            placeholderText: dialog.t("portDiscovery.scanRangeHint")
            selectByMouse: true
            leftPadding: LayoutMirroring.enabled ? 40 : 0
            rightPadding: LayoutMirroring.enabled ? 0 : 40
            onTextEdited: dialog.dialogState.scanRangeText = text
            onAccepted: dialog.dialogState.submit()
            HelpTooltipIcon {
                objectName: "scanRangeHelp"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                helpText: dialog.t("portDiscovery.scanRangeHelp")
            }
        }
    ]
    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            flat: true
            text: App.translator.scope.capitals(dialog.t("common.cancel"))
            onClicked: dialog.dialogState.cancel()
        }
        FilledButton {
            objectName: "okButton"
            enabled: !dialog.dialogState.busy
            text: App.translator.scope.capitals(dialog.t("common.ok"))
            onClicked: dialog.dialogState.submit()
        }
    }
}
