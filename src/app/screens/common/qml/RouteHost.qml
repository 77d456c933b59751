import QtQuick
import Wendaro.Screens

// Shows the navigator's routes over the home shell: pages fill the window, dialogs and
// sheets open over it. A page comes in as its route says: at once, rising from the bottom
// or sliding in from the end edge.
Item {
    id: host
    anchors.fill: parent
    Component.onCompleted: {
        follow()
        App.navigator.mounted = true
    }
    Component.onDestruction: App.navigator.mounted = false

    // The routes shown, following the navigator's stack one route at a time, so that the
    // views under a route that opens or closes stay as they are: a page keeps where it was
    // scrolled to under a dialog. Routes open on top and close anywhere.
    ListModel {
        id: shown
    }
    function follow() {
        const routes = App.navigator.routes
        for (let i = shown.count - 1; i >= 0; --i) {
            if (routes.indexOf(shown.get(i).route) < 0)
                shown.remove(i)
        }
        for (let i = shown.count; i < routes.length; ++i)
            shown.append({ route: routes[i] })
    }
    Connections {
        target: App.navigator
        function onRoutesChanged() { host.follow() }
    }

    // A dialog that closes leaves the keys with the window itself, where no view sees them:
    // they go back to the top route's view.
    Connections {
        target: host.Window.window
        function onActiveFocusItemChanged() { Qt.callLater(host.giveKeysToTheTop) }
    }
    function giveKeysToTheTop() {
        const window = host.Window.window
        const top = views.itemAt(views.count - 1)
        if (window && top && (!window.activeFocusItem || window.activeFocusItem === window.contentItem))
            top.forceActiveFocus()
    }

    Repeater {
        id: views
        model: shown
        delegate: Loader {
            id: routeView
            required property var route
            required property int index
            readonly property int style: route.transitionStyle
            width: host.width
            height: host.height
            z: index
            // The top route holds the keyboard, so that its page sees the keys first.
            // Asked of the navigator, which has the new route before its view is made: a view
            // given the keyboard only after it was made would take it from its dialog.
            focus: route === App.navigator.routes[App.navigator.routes.length - 1]
            // Only a route's first view comes in moving (the application's view may be made
            // again), and it then rests at 0 even if the window changes size.
            Component.onCompleted: {
                setSource(Qt.resolvedUrl(route.view + ".qml"), { route: route })
                if (!route.takeEntrance())
                    return
                // From the end edge: the right, or the left in a right-to-left language. Put
                // there before the first frame, so that it is never drawn in place first.
                x = style === AppRoute.SlideFromEnd ? (LayoutMirroring.enabled ? -host.width : host.width) : 0
                y = style === AppRoute.SlideUp ? host.height : 0
                slideX.from = x
                slideY.from = y
                entering.start()
            }
            ParallelAnimation {
                id: entering
                objectName: "routeEntrance"
                NumberAnimation {
                    id: slideX
                    target: routeView
                    property: "x"
                    to: 0
                    duration: routeView.route.transitionDuration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: routeView.route.transitionCurve
                }
                NumberAnimation {
                    id: slideY
                    target: routeView
                    property: "y"
                    to: 0
                    duration: routeView.route.transitionDuration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: routeView.route.transitionCurve
                }
            }
        }
    }
}
