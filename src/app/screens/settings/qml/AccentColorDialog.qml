import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The accent colour: swatches with their shades, or a colour wheel, and the colour's code.
// Every pick recolours the application at once.
AppDialog {
    id: dialog
    objectName: "accentColorDialog"
    readonly property var dialogState: route.state
    // The swatch whose shades show: the one of the colour shown (the stored one, when the
    // dialog opens) until another swatch is tapped.
    property int selectedSwatch: dialogState.shownSwatch

    function t(key) { return App.translator.scope.text(key) }

    header: Item { implicitHeight: 24 }

    contentItems: [
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 258
            spacing: 8
            TabBar {
                id: pages
                Layout.fillWidth: true
                currentIndex: dialog.dialogState.opensOnPalette ? 0 : 1
                TabButton { objectName: "paletteTab"; text: App.translator.scope.capitals(dialog.t("appearance.palette")) }
                TabButton { objectName: "customTab"; text: App.translator.scope.capitals(dialog.t("appearance.custom")) }
            }
            StackLayout {
                Layout.fillWidth: true
                currentIndex: pages.currentIndex
                implicitHeight: currentIndex === 0 ? palettePage.implicitHeight : 216

                Column {
                    id: palettePage
                    spacing: 8
                    Flow {
                        // At the start side, in a right-to-left language too.
                        anchors.left: parent.left
                        width: 258
                        spacing: 4
                        Repeater {
                            model: dialog.dialogState.swatches
                            delegate: Rectangle {
                                required property var modelData
                                required property int index
                                objectName: "swatch" + index
                                width: 40
                                height: 40
                                radius: 4
                                color: modelData.color
                                border.width: dialog.selectedSwatch === index ? 3 : 1
                                border.color: dialog.selectedSwatch === index ? App.theme.onSurface
                                                                              : Qt.alpha(App.theme.onSurface, 0.3)
                                TapHandler {
                                    onTapped: {
                                        dialog.selectedSwatch = index
                                        dialog.dialogState.pick(modelData.color)
                                    }
                                }
                            }
                        }
                    }
                    Flow {
                        anchors.left: parent.left
                        width: 258
                        spacing: 4
                        visible: dialog.selectedSwatch >= 0
                        Repeater {
                            model: dialog.selectedSwatch >= 0 ? dialog.dialogState.swatches[dialog.selectedSwatch].shades : []
                            delegate: Rectangle {
                                required property var modelData
                                required property int index
                                objectName: "shade" + index
                                width: 22
                                height: 22
                                radius: 4
                                color: modelData
                                border.width: Qt.colorEqual(modelData, dialog.dialogState.color) ? 2 : 1
                                border.color: Qt.alpha(App.theme.onSurface, 0.5)
                                TapHandler { onTapped: dialog.dialogState.pick(modelData) }
                            }
                        }
                    }
                }

                Item {
                    id: wheel
                    objectName: "colorWheel"
                    readonly property real diameter: 216
                    readonly property real ring: 16
                    readonly property real boxSize: (diameter - 2 * ring) * 0.68
                    readonly property real hue: Math.max(0, dialog.dialogState.color.hsvHue)
                    implicitWidth: diameter
                    implicitHeight: diameter

                    Canvas {
                        id: ringCanvas
                        x: (parent.width - wheel.diameter) / 2
                        width: wheel.diameter
                        height: wheel.diameter
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            const c = width / 2
                            const steps = 72
                            for (let i = 0; i < steps; ++i) {
                                ctx.beginPath()
                                ctx.strokeStyle = Qt.hsva(i / steps, 1, 1, 1)
                                ctx.lineWidth = wheel.ring
                                ctx.arc(c, c, c - wheel.ring / 2, 2 * Math.PI * i / steps - 0.01,
                                        2 * Math.PI * (i + 1) / steps + 0.01)
                                ctx.stroke()
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            function pickAt(mouse) {
                                const dx = mouse.x - width / 2
                                const dy = mouse.y - height / 2
                                let angle = Math.atan2(dy, dx) / (2 * Math.PI)
                                if (angle < 0)
                                    angle += 1
                                const current = dialog.dialogState.color
                                dialog.dialogState.pick(Qt.hsva(angle, Math.max(0.05, current.hsvSaturation),
                                                                Math.max(0.05, current.hsvValue), 1))
                            }
                            onPressed: (mouse) => pickAt(mouse)
                            onPositionChanged: (mouse) => pickAt(mouse)
                        }
                    }
                    Rectangle {
                        id: box
                        anchors.centerIn: ringCanvas
                        width: wheel.boxSize
                        height: wheel.boxSize
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "white" }
                            GradientStop { position: 1; color: Qt.hsva(wheel.hue, 1, 1, 1) }
                        }
                        Rectangle {
                            anchors.fill: parent
                            gradient: Gradient {
                                GradientStop { position: 0; color: "transparent" }
                                GradientStop { position: 1; color: "black" }
                            }
                        }
                        Rectangle {
                            width: 12
                            height: 12
                            radius: 6
                            border.width: 2
                            border.color: "white"
                            color: "transparent"
                            x: dialog.dialogState.color.hsvSaturation * box.width - 6
                            y: (1 - dialog.dialogState.color.hsvValue) * box.height - 6
                        }
                        MouseArea {
                            anchors.fill: parent
                            function pickAt(mouse) {
                                const s = Math.min(1, Math.max(0, mouse.x / width))
                                const v = Math.min(1, Math.max(0, 1 - mouse.y / height))
                                dialog.dialogState.pick(Qt.hsva(wheel.hue, s, v, 1))
                            }
                            onPressed: (mouse) => pickAt(mouse)
                            onPositionChanged: (mouse) => pickAt(mouse)
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                Label { text: "#"; color: App.theme.onSurfaceVariant; textFormat: Text.PlainText }
                TextField {
                    id: hexField
                    objectName: "hexCodeField"
                    selectionColor: App.theme.primary
                    selectedTextColor: App.theme.onPrimary
                    horizontalAlignment: TextInput.AlignLeft
                    Layout.fillWidth: true
                    text: dialog.dialogState.hexCode
                    maximumLength: 7
                    selectByMouse: true
                    validator: RegularExpressionValidator { regularExpression: /#?[0-9A-Fa-f]{0,6}/ }
                    onTextEdited: if (text.replace("#", "").length === 6) dialog.dialogState.pickHexCode(text)
                    onAccepted: dialog.dialogState.pickHexCode(text)
                }
                ToolButton {
                    objectName: "copyHexButton"
                    ToolTip.visible: hovered
                    ToolTip.text: dialog.t("common.copy")
                    contentItem: AppIcon { codePoint: 0xe14d; size: 20 }
                    onClicked: dialog.dialogState.copyHexCode()
                }
            }
        },
        Button {
            objectName: "dynamicColorButton"
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: dialog.t("appearance.dynamicColor")
            icon.width: 0
            contentItem: RowLayout {
                spacing: 8
                AppIcon {
                    codePoint: dialog.dialogState.dynamicColor ? 0xe834 : 0xe835
                    color: App.theme.primary
                    size: 20
                }
                Label {
                    text: dialog.t("appearance.dynamicColor")
                    textFormat: Text.PlainText
                    color: App.theme.primary
                }
            }
            onClicked: dialog.dialogState.toggleDynamicColor()
        }
    ]

    Shortcut {
        sequences: [StandardKey.Copy]
        enabled: !hexField.activeFocus
        onActivated: dialog.dialogState.copyHexCode()
    }
    Shortcut {
        sequences: [StandardKey.Paste]
        enabled: !hexField.activeFocus
        onActivated: dialog.dialogState.pasteHexCode()
    }

    onOpened: ringCanvas.requestPaint()

    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            flat: true
            text: App.translator.scope.capitals(dialog.t("common.cancel"))
            onClicked: dialog.dialogState.cancel()
        }
        FilledButton {
            objectName: "okButton"
            text: App.translator.scope.capitals(dialog.t("common.ok"))
            onClicked: dialog.dialogState.accept()
        }
    }
}
