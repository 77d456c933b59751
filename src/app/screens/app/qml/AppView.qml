import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// The application view: theme, shortcuts and the root, filling the shell's window.
Item {
    id: appView

    Material.theme: App.theme.dark ? Material.Dark : Material.Light
    Material.primary: App.theme.primary
    Material.accent: App.theme.primary
    Material.background: App.theme.surface
    Material.foreground: App.theme.onSurface
    LayoutMirroring.enabled: App.translator.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: App.session.quitApplication()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: root.back()
    }

    AppRoot {
        id: root
        anchors.fill: parent
    }
}
