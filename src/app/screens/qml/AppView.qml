import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The application view: theme, shortcuts and the root, filling the shell's window.
Item {
    id: appView

    Material.theme: theme.dark ? Material.Dark : Material.Light
    Material.primary: theme.primary
    Material.accent: theme.primary
    Material.background: theme.surface
    Material.foreground: theme.onSurface
    LayoutMirroring.enabled: translator.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: appSession.quitApplication()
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
