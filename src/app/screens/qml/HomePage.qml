import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The home shell's frame; its tabs come with their own pages.
Page {
    id: home
    background: Rectangle { color: theme.surface }

    header: ToolBar {
        Material.background: theme.surfaceContainerHigh
        Material.foreground: theme.onSurface
        Label {
            anchors.centerIn: parent
            text: translator.scope.text("appName")
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 96
            height: 96
            radius: 22
            color: theme.primary
            Label {
                anchors.centerIn: parent
                text: "W"
                color: theme.onPrimary
                font.pixelSize: 60
                font.bold: true
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: translator.scope.text("home.devices")
            textFormat: Text.PlainText
            color: theme.onSurfaceVariant
            font.pixelSize: 16
        }
    }
}
