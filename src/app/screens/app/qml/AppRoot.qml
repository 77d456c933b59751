import QtQuick
import Wendaro.Screens

// The home shell, covered by the welcome pages until the welcome flow is finished.
Item {
    id: appRoot

    // Closes the top route.
    function back() {
        App.navigator.back()
    }

    // Pages above the home shell are routes (RouteHost): the shell stands alone here.
    FocusScope {
        anchors.fill: parent
        // The opaque welcome pages, or a page that has come in, hide the home shell whole: it
        // is not drawn beneath them, which spares the glyphs, textures and shaders of a screen
        // nobody sees, and its animations (a card's spinner while its browser is open) stop.
        visible: !welcome.covering && App.navigator.coveringIndex < 0
        HomePage {
            anchors.fill: parent
            focus: true
        }
    }

    Loader {
        id: welcome
        readonly property bool covering: status === Loader.Ready && opacity === 1
        anchors.fill: parent
        active: opacity > 0
        // Beneath the first shared folder's page its button's spinner waits for that page.
        visible: App.navigator.coveringIndex < 0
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

    // The snack bar, made when the first one shows, from its own file, and kept.
    Loader {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        z: 1000
        active: App.snackBar.visible || status !== Loader.Null
        source: Qt.resolvedUrl("SnackBarHost.qml")
    }
}
