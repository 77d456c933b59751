import QtQuick
import Wendaro.Screens

// The grey stand-in for a computer's card while none is listed or a scan runs, swept by a
// highlight while the scan runs.
DeviceCardFrame {
    id: placeholder
    objectName: "devicePlaceholder"
    // A BrowseTabState.
    property var tabState: null
    backgroundColor: Qt.alpha(App.theme.surfaceContainerHighest, 0.3)
    title: Rectangle {
        width: Math.min(parent.width, 230)
        height: 34
        radius: 5
        color: Qt.alpha(App.theme.onSurface, 0.07)
    }
    body: Row {
        y: 18
        spacing: 10
        Rectangle { width: 70; height: 18; radius: 5; color: Qt.alpha(App.theme.onSurface, 0.07) }
        Rectangle { width: 100; height: 18; radius: 5; color: Qt.alpha(App.theme.onSurface, 0.07) }
    }
    Rectangle {
        x: 16
        y: 20
        width: 40
        height: 40
        radius: 20
        color: Qt.alpha(App.theme.onSurface, 0.07)
    }
    LoadingHighlight {
        anchors.fill: parent
        enabled: placeholder.tabState !== null && placeholder.tabState.scanning
    }
}
