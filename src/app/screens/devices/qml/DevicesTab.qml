import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The Devices tab: this device's name and the paired devices in the order the user drags
// them into.
Item {
    id: tab
    objectName: "devicesTab"
    // A DevicesTabState: set by the home shell, or the state of the route that shows the tab
    // on its own.
    property var route: null
    property var tabState: route ? route.state : null
    readonly property bool wide: width >= 700
    readonly property real contentWidth: Math.max(0, Math.min(width - 32, 500))
    readonly property bool cardStyle: wide || contentWidth >= 500
    readonly property var rows: tabState ? tabState.pairedDevices : null

    Component {
        id: headerCard
        Item {
            width: list.width
            implicitHeight: card.height + (tab.cardStyle ? 8 : 16)
            Rectangle {
                id: card
                objectName: "thisDeviceHeader"
                x: tab.cardStyle ? (parent.width - tab.contentWidth) / 2 : 16
                y: tab.cardStyle ? 0 : 8
                width: tab.cardStyle ? tab.contentWidth : parent.width - 32
                height: headerColumn.implicitHeight + 32
                radius: 16
                color: App.theme.elevatedSurfaceContainer
                border.width: 2
                border.color: Qt.alpha(App.theme.primary, App.theme.dark ? 0.45 : 0.55)
                ColumnLayout {
                    id: headerColumn
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 4
                    Label {
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        text: App.translator.scope.text("devices.seenAs")
                        textFormat: Text.PlainText
                        color: App.theme.onSurfaceVariant
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "thisDeviceName"
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            text: tab.tabState ? tab.tabState.thisDeviceName : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 20
                            font.weight: Font.DemiBold
                        }
                        ToolButton {
                            objectName: "renameThisDevice"
                            ToolTip.visible: hovered
                            ToolTip.text: App.translator.scope.text("devices.editDeviceName")
                            contentItem: AppIcon { codePoint: 0xe3c9; size: 18 }
                            onClicked: tab.tabState.requestRename()
                        }
                    }
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "pairedDevicesList"
        anchors.fill: parent
        topMargin: tab.cardStyle ? (tab.wide ? 16 : 8) : 0
        bottomMargin: topMargin
        spacing: tab.cardStyle ? 8 : 0
        model: tab.rows
        header: headerCard
        interactive: !dragArea.dragging
        footer: Label {
            objectName: "noPairedDevices"
            width: list.width
            visible: tab.rows !== null && tab.rows.count === 0
            height: visible ? implicitHeight + 8 : 0
            topPadding: 8
            horizontalAlignment: Text.AlignHCenter
            text: App.translator.scope.text("devices.noPairedDevices")
            textFormat: Text.PlainText
            color: Qt.alpha(App.theme.onSurface, 0.5)
        }
        delegate: Item {
            id: row
            required property int index
            required property string shownName
            required property int iconCode
            objectName: "pairedDevice" + index
            width: list.width
            height: 64
            readonly property bool lifted: dragArea.dragging && dragArea.from === index
            // Rises while the row is dragged and settles when it is set down.
            property real elevation: lifted ? Motion.dragLiftElevation : 0
            Behavior on elevation {
                NumberAnimation {
                    duration: Motion.dragLift.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.dragLift.curve
                }
            }
            z: lifted ? 10 : (elevation > 0 ? 5 : 0)
            // While another row is dragged over this one's place, this one steps aside into
            // the place the dragged row left; set down, the list takes its new order at once.
            property real roomShift: dragArea.shiftOf(index)
            Behavior on roomShift {
                enabled: dragArea.dragging
                NumberAnimation {
                    duration: Motion.dragLift.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.dragLift.curve
                }
            }

            // The lifted row's shadow, in the row's own shape, deeper as it rises.
            Rectangle {
                visible: row.elevation > 0
                x: rowCard.x
                y: rowCard.y + row.elevation / 2
                width: rowCard.width
                height: rowCard.height
                radius: rowCard.radius
                color: Qt.rgba(0, 0, 0, (App.theme.dark ? 0.6 : 0.22) * row.elevation / Motion.dragLiftElevation)
            }
            Rectangle {
                id: rowCard
                objectName: "rowCard"
                x: tab.cardStyle ? (parent.width - tab.contentWidth) / 2 : 0
                y: row.lifted ? dragArea.offset : row.roomShift
                width: tab.cardStyle ? tab.contentWidth : parent.width
                height: parent.height
                radius: tab.cardStyle ? 16 : 0
                color: row.elevation > 0 || tab.cardStyle ? App.theme.surfaceContainer : "transparent"
                ItemDelegate {
                    id: rowDelegate
                    anchors.fill: parent
                    onClicked: tab.tabState.requestEdit(row.index)
                    // The hover and press highlight takes the card's shape.
                    background: Rectangle {
                        objectName: "rowHighlight"
                        radius: rowCard.radius
                        color: rowDelegate.pressed ? Qt.alpha(App.theme.primary, 0.12)
                             : rowDelegate.hovered ? Qt.alpha(App.theme.primary, 0.07) : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 16
                        AppIcon { codePoint: row.iconCode; size: 40 }
                        Label {
                            Layout.fillWidth: true
                            text: row.shownName
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        ToolButton {
                            objectName: "removeDevice" + row.index
                            ToolTip.visible: hovered
                            ToolTip.text: App.translator.scope.text("common.delete")
                            contentItem: AppIcon { codePoint: 0xe872; color: App.theme.error }
                            onClicked: tab.tabState.requestRemove(row.index)
                        }
                        Item {
                            objectName: "dragHandle" + row.index
                            implicitWidth: 48
                            implicitHeight: 48
                            AppIcon { anchors.centerIn: parent; codePoint: 0xe945; size: 28 }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.OpenHandCursor
                                preventStealing: true
                                onPressed: (mouse) => dragArea.begin(row.index, mapToItem(list.contentItem, mouse.x, mouse.y).y)
                                onPositionChanged: (mouse) => dragArea.follow(mapToItem(list.contentItem, mouse.x, mouse.y).y)
                                onReleased: dragArea.finish()
                                onCanceled: dragArea.cancel()
                            }
                        }
                    }
                }
            }
        }
    }

    // The drag of one row by its handle: the row follows the pointer, and on release the slot
    // under the pointer (counted with the row still in its old place) is reported.
    QtObject {
        id: dragArea
        property bool dragging: false
        property int from: -1
        property real startY: 0
        property real offset: 0
        property real pointerY: 0
        readonly property real rowStep: 64 + list.spacing
        // Where the row would be dropped now, counted with the row still in its old place.
        readonly property int slot: dragging
            ? Math.max(0, Math.min(tab.rows.count, Math.floor((from * rowStep + 32 + offset) / rowStep + 0.5)))
            : -1
        // The index the dragged row would end up at.
        readonly property int landing: slot > from ? slot - 1 : slot
        // How far the row at `index` steps aside while the dragged one hovers at its landing.
        function shiftOf(index) {
            if (!dragging || index === from)
                return 0
            if (index > from && index <= landing)
                return -rowStep
            if (index < from && index >= landing)
                return rowStep
            return 0
        }
        function begin(index, y) {
            from = index
            startY = y
            pointerY = y
            offset = 0
            dragging = true
        }
        function follow(y) {
            if (!dragging)
                return
            pointerY = y
            offset = y - startY
        }
        function finish() {
            if (!dragging)
                return
            const to = slot
            dragging = false
            offset = 0
            if (to !== from && to !== from + 1)
                tab.tabState.finishDrag(from, to)
        }
        function cancel() {
            dragging = false
            offset = 0
        }
    }
}
