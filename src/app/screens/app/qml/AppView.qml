import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// The application view: theme, shortcuts and the root, filling the shell's window.
FocusScope {
    id: appView
    focus: true

    WindowTheme { window: appView.Window.window }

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
