import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// A button in given colours: the foreground at 10 % over it when pressed or focused, 8 % when
// hovered; while disabled the disabled background and the theme's foreground.
Button {
    id: button
    property color backgroundColor: App.theme.primary
    property color foregroundColor: App.theme.onPrimary
    property color disabledBackgroundColor: "transparent"

    flat: false
    Material.foreground: enabled ? foregroundColor : App.theme.onSurface
    background: Rectangle {
        implicitHeight: 40
        implicitWidth: 64
        radius: height / 2
        color: button.enabled ? button.backgroundColor : button.disabledBackgroundColor
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.foregroundColor
            opacity: !button.enabled ? 0
                : (button.pressed || button.visualFocus) ? 0.10
                : button.hovered ? 0.08 : 0
        }
    }
}
