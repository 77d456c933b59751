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
            readonly property bool moves: style !== AppRoute.Immediate
                                          && modelData.transitionDuration > 0
            // From the end edge: the right, or the left in a right-to-left language.
            readonly property real startX: style === AppRoute.SlideFromEnd
                                           ? (LayoutMirroring.enabled ? -host.width : host.width) : 0
            readonly property real startY: style === AppRoute.SlideUp ? host.height : 0
            width: host.width
            height: host.height
            x: moves ? startX : 0
            y: moves ? startY : 0
            z: index
            // The top route holds the keyboard, so that its page sees the keys first.
            focus: index === App.navigator.routes.length - 1
            Component.onCompleted: {
                setSource(Qt.resolvedUrl(modelData.view + ".qml"), { route: modelData })
                if (moves)
                    entering.start()
            }
            ParallelAnimation {
                id: entering
                NumberAnimation {
                    target: routeView
                    property: "x"
                    to: 0
                    duration: routeView.modelData.transitionDuration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: routeView.modelData.transitionCurve
                }
                NumberAnimation {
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
