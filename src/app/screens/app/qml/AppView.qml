import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// The application view: theme, shortcuts and the root, filling the shell's window.
Item {
    id: appView

    WindowTheme { window: appView.Window.window }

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
