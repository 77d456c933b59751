import QtQuick
import Wendaro.Screens

// Shows the navigator's routes over the home shell: pages fill the window, dialogs and
// sheets open over it.
Item {
    id: host
    anchors.fill: parent
    Component.onCompleted: App.navigator.mounted = true
    Component.onDestruction: App.navigator.mounted = false

    Repeater {
        model: App.navigator.routes
        delegate: Loader {
            required property var modelData
            anchors.fill: parent
            z: index
            required property int index
            // The top route holds the keyboard, so that its page sees the keys first.
            focus: index === App.navigator.routes.length - 1
            Component.onCompleted: setSource(Qt.resolvedUrl(modelData.view + ".qml"), { route: modelData })
        }
    }
}
