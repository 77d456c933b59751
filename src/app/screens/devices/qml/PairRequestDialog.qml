import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The host's page for a device asking to pair; what it shows about the requester is what the
// server verified.
Page {
    id: page
    objectName: "pairRequestPage"
    required property var route
    readonly property var pageState: route.state
    readonly property bool narrow: height - 56 < 550
    background: Rectangle { color: App.theme.surface }
    focus: true
    Keys.onEscapePressed: page.route.dismiss()

    header: ToolBar {
        Material.background: App.theme.surface
        Material.foreground: App.theme.onSurface
        ToolButton {
            objectName: "backButton"
            // Anchored, not placed by x, so that it stands on the start side in either direction.
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            ToolTip.visible: hovered
            ToolTip.text: App.translator.scope.text("common.back")
            contentItem: AppIcon { codePoint: 0xe5c4; mirrored: true }
            onClicked: page.route.dismiss()
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            width: Math.min(parent.width - 32, 500)
            x: (parent.width - width) / 2
            y: 16
            spacing: page.narrow ? 8 : 16

            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: App.translator.scope.text("pairing.confirmPairRequest")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 24
            }
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                codePoint: page.pageState.icon
                size: page.narrow ? 80 : 140
            }
            Label {
                objectName: "requesterName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: page.pageState.shownName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "requesterAddress"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: page.pageState.address
                textFormat: Text.PlainText
                color: App.theme.onSurfaceVariant
            }
            Label {
                objectName: "requesterFingerprint"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: page.pageState.shortFingerprint
                textFormat: Text.PlainText
                font.family: "monospace"
                color: App.theme.mutedText
            }
            Button {
                objectName: "advancedButton"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: App.translator.scope.capitals(App.translator.scope.text("common.advanced"))
                onClicked: page.pageState.advanced()
            }
            // The answer buttons, Approve first: 280 x 100 each (200 x 70 when the page is
            // low), side by side across the page's middle even where that is wider than the
            // column above; on a window too narrow for both they share its width.
            Item {
                id: answers
                readonly property real gap: 16
                readonly property real buttonWidth: Math.min(page.narrow ? 200 : 280,
                    (page.width - 32 - gap) / 2)
                Layout.fillWidth: true
                Layout.topMargin: page.narrow ? 0 : 8
                implicitHeight: page.narrow ? 70 : 100
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: answers.gap
                    Button {
                        objectName: "approveButton"
                        width: answers.buttonWidth
                        height: answers.implicitHeight
                        text: App.translator.scope.capitals(App.translator.scope.text("pairing.approve"))
                        font.pixelSize: page.narrow ? 18 : 22
                        enabled: !page.pageState.busy
                        Material.background: "#2e7d32"
                        Material.foreground: "white"
                        topInset: 0
                        bottomInset: 0
                        onClicked: page.pageState.approve()
                    }
                    Button {
                        objectName: "declineButton"
                        width: answers.buttonWidth
                        height: answers.implicitHeight
                        text: App.translator.scope.capitals(App.translator.scope.text("pairing.decline"))
                        font.pixelSize: page.narrow ? 18 : 22
                        Material.background: "#c62828"
                        Material.foreground: "white"
                        topInset: 0
                        bottomInset: 0
                        onClicked: page.pageState.decline()
                    }
                }
            }
        }
    }
}
