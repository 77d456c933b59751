import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The first-run pages over the home shell.
Page {
    id: welcome
    signal finished()

    readonly property var steps: [
        { title: "welcome.shareTitle", text: "welcome.shareText" },
        { title: "welcome.pairTitle", text: "welcome.pairText" },
        { title: "welcome.manageTitle", text: "welcome.manageText" }
    ]
    property int step: 0

    background: Rectangle { color: App.theme.surface }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 500)
        spacing: 20
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: App.translator.scope.text(welcome.steps[welcome.step].title)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 24
            font.bold: true
            color: App.theme.onSurface
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: App.translator.scope.text(welcome.steps[welcome.step].text)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 16
            color: App.theme.onSurfaceVariant
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            highlighted: true
            leftPadding: App.theme.buttonPaddingHorizontal
            rightPadding: App.theme.buttonPaddingHorizontal
            text: welcome.step + 1 < welcome.steps.length
                ? App.translator.scope.text("welcome.next")
                : App.translator.scope.text("welcome.getStarted")
            onClicked: {
                if (welcome.step + 1 < welcome.steps.length)
                    welcome.step += 1
                else
                    welcome.finished()
            }
        }
    }
}
