import QtQuick
import Wendaro.Screens

// Shows the navigator's routes over the home shell: pages fill the window, dialogs and
// sheets open over it. A page comes in as its route says: at once, rising from the bottom
// or sliding in from the end edge.
Item {
    id: host
    anchors.fill: parent
    Component.onCompleted: App.navigator.mounted = true
    Component.onDestruction: App.navigator.mounted = false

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

    // One view per route, made when the route opens and kept until it closes: a page under a
    // dialog keeps its scroll position and its fields.
    Repeater {
        id: views
        model: App.navigator.routeList
        delegate: Loader {
            id: routeView
            required property AppRoute route
            required property int index
            readonly property int style: route.transitionStyle
            width: host.width
            height: host.height
            z: index
            // The top route holds the keyboard, so that its page sees the keys first. Taken when
            // the route comes to the top only: a dialog's own popup keeps the focus it took.
            readonly property bool onTop: route === App.navigator.top
            focus: onTop
            // Beneath a page that has come in nothing is seen: it is not drawn either.
            visible: index >= App.navigator.coveringIndex
            // Only a route's first view comes in moving, and it then rests at 0 even if the
            // window changes size.
            Component.onCompleted: {
                setSource(Qt.resolvedUrl(route.view + ".qml"), { route: route })
                if (!route.takeEntrance()) {
                    route.markArrived()
                    return
                }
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
                onFinished: routeView.route.markArrived()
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
