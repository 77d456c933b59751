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

    Repeater {
        model: App.navigator.routes
        delegate: Loader {
            id: routeView
            required property var modelData
            required property int index
            readonly property int style: modelData.transitionStyle
            width: host.width
            height: host.height
            z: index
            // The top route holds the keyboard, so that its page sees the keys first.
            focus: index === App.navigator.routes.length - 1
            // Beneath a page that has come in nothing is seen: it is not drawn either.
            visible: index >= App.navigator.coveringIndex
            // The views are made again whenever the stack changes: only a route's first view
            // comes in moving, and it then rests at 0 even if the window changes size.
            Component.onCompleted: {
                setSource(Qt.resolvedUrl(modelData.view + ".qml"), { route: modelData })
                if (!modelData.takeEntrance()) {
                    modelData.markArrived()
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
                onFinished: routeView.modelData.markArrived()
                NumberAnimation {
                    id: slideX
                    target: routeView
                    property: "x"
                    to: 0
                    duration: routeView.modelData.transitionDuration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: routeView.modelData.transitionCurve
                }
                NumberAnimation {
                    id: slideY
                    target: routeView
                    property: "y"
                    to: 0
                    duration: routeView.modelData.transitionDuration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: routeView.modelData.transitionCurve
                }
            }
        }
    }
}
