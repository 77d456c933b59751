import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// The home shell, covered by the welcome pages until the welcome flow is finished.
Item {
    id: appRoot

    // Closes the top route, or the top page above the home shell.
    function back() {
        if (App.navigator.back())
            return
        if (pages.depth > 1)
            pages.pop()
    }

    StackView {
        id: pages
        anchors.fill: parent
        // The opaque welcome pages hide the home shell whole: it is not drawn beneath them,
        // which spares the glyphs, textures and shaders of a screen nobody sees.
        visible: !welcome.covering
        initialItem: HomePage {}
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
    }

    Loader {
        id: welcome
        readonly property bool covering: status === Loader.Ready && opacity === 1
        anchors.fill: parent
        active: opacity > 0
        opacity: App.root.showWelcome ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: Motion.welcomeFadeOut.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.welcomeFadeOut.curve
            }
        }
        // Named by its file rather than written inline, so that the welcome pages, their
        // language menu and its controls are compiled only when they are shown: a returning
        // user's start never loads them. Kept with the source, the state is given again if
        // the loader is made active again.
        Component.onCompleted: setSource(Qt.resolvedUrl("WelcomePage.qml"), { welcomeState: App.root.welcome })
    }

    RouteHost {
        id: routes
    }

    SnackBarHost {}
}
