import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// The application view: theme, shortcuts and the root, filling the shell's window.
FocusScope {
    id: appView
    focus: true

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
    // Escape reaches the focused page first; what no page took is the window's back action,
    // which a route that refuses to be dismissed does not let through to the pages below.
    Keys.onEscapePressed: {
        const top = App.navigator.top
        if (!top || top.dismissible)
            root.back()
    }

    AppRoot {
        id: root
        anchors.fill: parent
    }
}
