import QtQuick
import QtQuick.Controls.Material
import Wendaro.Screens

// Gives a window the application's theme, accent and reading direction. Popups (dialogs,
// menus, the lists of combo boxes, tooltips, the toolkit's file dialog) take
// their style from the window, not from the view that opens them, and sit in the window's
// overlay beside that view: set on the view alone, they would keep the toolkit's light theme
// with its pink accent, and read left to right in every language. The view and the overlay
// both inherit from the window's content item.
Item {
    id: windowTheme
    required property var window
    readonly property var content: window ? window.contentItem : null

    Binding { target: windowTheme.window; property: "Material.theme"; value: App.theme.dark ? Material.Dark : Material.Light }
    Binding { target: windowTheme.window; property: "Material.primary"; value: App.theme.primary }
    Binding { target: windowTheme.window; property: "Material.accent"; value: App.theme.primary }
    Binding { target: windowTheme.window; property: "Material.background"; value: App.theme.surface }
    Binding { target: windowTheme.window; property: "Material.foreground"; value: App.theme.onSurface }
    Binding {
        target: windowTheme.content
        property: "LayoutMirroring.enabled"
        value: App.translator.layoutDirection === Qt.RightToLeft
    }
    Binding { target: windowTheme.content; property: "LayoutMirroring.childrenInherit"; value: true }
}
