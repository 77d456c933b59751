import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// What every dialog of the application shares: a modal dialog over the window, drawn in the
// theme's dialog colour over a scrim that darkens the page in both themes, opened with its
// route. Closing it any other way than through its route gives the route no result.
Dialog {
    id: dialog
    required property var route
    property real insetPadding: 40
    property bool dismissible: route ? route.dismissible : true

    parent: Overlay.overlay
    modal: true
    focus: true
    anchors.centerIn: parent
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    Material.background: App.theme.surfaceContainerHigh
    // The toolkit's own dims a dark page with a light grey.
    Overlay.modal: Rectangle {
        color: App.theme.scrim
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    Component.onCompleted: open()
    onClosed: if (route && route.shown) route.dismiss(true)
}
