import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The home shell's frame; its tabs come with their own pages.
Page {
    id: home
    background: Rectangle { color: App.theme.surface }

    header: ToolBar {
        Material.background: App.theme.surfaceContainerHigh
        Material.foreground: App.theme.onSurface
        Label {
            anchors.centerIn: parent
            text: App.translator.scope.text("appName")
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        AppLogo {
            Layout.alignment: Qt.AlignHCenter
            size: 96
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: App.translator.scope.text("home.devices")
            textFormat: Text.PlainText
            color: App.theme.onSurfaceVariant
            font.pixelSize: 16
        }
    }
}
