import QtQuick
import Wendaro.Screens

// The page background: primary, surface and secondary faintly, turned 15° against the
// reading direction.
Rectangle {
    id: fill
    readonly property bool rtl: LayoutMirroring.enabled
    color: App.theme.surface
    Rectangle {
        anchors.centerIn: parent
        width: Math.hypot(parent.width, parent.height)
        height: width
        rotation: fill.rtl ? 15 : -15
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.alpha(App.theme.primary, 0.1) }
            GradientStop { position: 0.32; color: Qt.alpha(App.theme.surface, App.theme.dark ? 0.06 : 0.04) }
            GradientStop { position: 1.0; color: Qt.alpha(App.theme.secondary, App.theme.dark ? 0.03 : 0.02) }
        }
    }
    clip: true
}
