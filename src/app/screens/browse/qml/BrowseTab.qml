import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The Browse tab: the computers to browse, a placeholder while none is listed or a scan runs,
// and what the filters hide in a section at the end.
Item {
    id: tab
    objectName: "browseTab"
    // A BrowseTabState: set by the home shell, or the state of the route that shows the tab on
    // its own.
    property var route: null
    property var tabState: route ? route.state : null
    readonly property bool wide: width >= 700
    readonly property real contentWidth: Math.max(0, Math.min(width - 32, 500))
    readonly property bool cardStyle: wide || contentWidth >= 500
    readonly property real sideInset: cardStyle ? Math.max(0, (width - contentWidth) / 2 - 16) : 0

    component ComputerCard: DeviceCardFrame {
        id: card
        required property int index
        required property string cardKey
        required property string cardTitle
        required property string modelText
        required property string address
        required property bool paired
        required property bool busy
        required property int deviceIcon
        objectName: "card_" + cardKey
        x: 16
        width: parent ? parent.width - 32 : 0
        // Cards out of sight are not drawn: with a couple of hundred computers listed, drawing
        // every card made each frame of a scroll slow. The column still places them all.
        opacity: {
            // Read so that the binding follows the scroll and every change of the layout.
            void [list.contentY, list.height, list.contentHeight, card.y, parent ? parent.y : 0]
            const top = card.mapToItem(list.contentItem, 0, 0).y
            return top + card.height >= list.contentY - 100 && top <= list.contentY + list.height + 100 ? 1 : 0
        }
        iconCode: card.deviceIcon
        backgroundColor: paired ? App.theme.elevatedSecondaryContainer : App.theme.elevatedSurfaceContainer
        watermarkCode: 0xe2c7 // folder_open
        tappable: !busy
        onTapped: tab.tabState.open(cardKey)
        title: Label {
            width: parent.width
            text: card.cardTitle
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            font.pixelSize: 28
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        trailing: BusyIndicator {
            visible: card.busy
            running: card.busy
            width: 34
            height: 34
            padding: 6
        }
        body: Flow {
            width: parent.width
            y: Math.max(0, (60 - height) / 2)
            spacing: 10
            Label {
                text: card.modelText
                textFormat: Text.PlainText
                color: App.theme.onSurfaceVariant
            }
            Label {
                text: card.address
                textFormat: Text.PlainText
                color: App.theme.onSurfaceVariant
            }
        }
    }

    Flickable {
        id: list
        objectName: "browseList"
        anchors.fill: parent
        anchors.leftMargin: tab.sideInset
        anchors.rightMargin: tab.sideInset
        contentHeight: column.implicitHeight + (tab.wide ? 16 : 0)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}
        // Pulled down from its top: letting go once the indicator shows its arrow scans again,
        // and the indicator stays until that scan is done.
        property bool pullFromTop: false
        property bool pullArmed: false
        readonly property real pulled: pullFromTop && dragging ? Math.max(0, -verticalOvershoot) : 0
        onDraggingChanged: if (dragging) pullFromTop = contentY - originY <= 24
        onPulledChanged: if (dragging) pullArmed = pulled >= pullIndicator.threshold
        onDragEnded: {
            if (pullArmed && tab.tabState)
                tab.tabState.refresh()
            pullArmed = false
            pullFromTop = false
        }

        ColumnLayout {
            id: column
            width: list.width
            y: tab.wide ? 8 : 0
            spacing: 0

            // While the pull's scan runs the list makes room at its top for the indicator, so
            // that it does not lie over the hint card.
            Item {
                objectName: "pullRoom"
                Layout.fillWidth: true
                implicitHeight: pullIndicator.refreshing
                    ? Math.max(0, pullIndicator.displacement + pullIndicator.height / 2 - column.y)
                    : 0
                Behavior on implicitHeight {
                    NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                }
            }

            // The hint card.
            Rectangle {
                objectName: "browseHintCard"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                Layout.bottomMargin: 12
                implicitHeight: hintRow.implicitHeight + 32
                radius: 16
                color: App.theme.surface
                border.width: 2
                border.color: Qt.alpha(App.theme.outlineVariant, App.theme.dark ? 0.45 : 0.55)
                RowLayout {
                    id: hintRow
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    AppIcon { codePoint: 0xe88e; color: App.theme.primary }
                    Label {
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        text: App.translator.scope.text("devices.selectDeviceHint")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: App.theme.onSurfaceVariant
                    }
                }
            }

            // The header: title, rescan and the type filter.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Label {
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    text: App.translator.scope.text("devices.nearbyDevices")
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                }
                ToolButton {
                    objectName: "rescanButton"
                    ToolTip.visible: hovered
                    ToolTip.text: App.translator.scope.text("common.refresh")
                    onClicked: tab.tabState.rescan()
                    contentItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        AppIcon {
                            anchors.centerIn: parent
                            visible: !(tab.tabState && tab.tabState.scanning)
                            codePoint: 0xe5d5
                        }
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            padding: 0
                            running: tab.tabState !== null && tab.tabState.scanning
                            visible: running
                        }
                    }
                }
                ToolButton {
                    id: filterButton
                    objectName: "filterButton"
                    ToolTip.visible: hovered
                    ToolTip.text: App.translator.scope.text("devices.filterDevices")
                    contentItem: AppIcon { codePoint: 0xef4f } // filter_list
                    // Made when first opened, from its own file: the tab's first frame waits
                    // neither for the menu and its entries nor for compiling them. The tab's
                    // state is given once: a tab keeps the state it was made with.
                    property var filterMenu: null
                    onClicked: {
                        if (!filterMenu) {
                            filterMenu = Qt.createComponent("BrowseFilterMenu.qml").createObject(filterButton,
                                { tabState: tab.tabState })
                        }
                        filterMenu.open()
                    }
                }
            }

            // The placeholder while nothing is listed or a scan runs. While cards are listed
            // before and after the change it grows from the top as it fades in (and the
            // reverse); otherwise it comes and goes at once.
            Item {
                id: placeholderSlot
                objectName: "placeholderSlot"
                readonly property bool wanted: tab.tabState !== null && tab.tabState.showPlaceholder
                property real reveal: 0
                Layout.fillWidth: true
                implicitHeight: (placeholder.implicitHeight + 10) * reveal
                visible: reveal > 0
                clip: true
                onWantedChanged: {
                    const target = wanted ? 1 : 0
                    revealAnimation.stop()
                    if (tab.tabState && tab.tabState.placeholderAnimates) {
                        revealAnimation.to = target
                        revealAnimation.start()
                    } else {
                        reveal = target
                    }
                }
                // What the tab shows when it is made shows at once.
                Component.onCompleted: reveal = wanted ? 1 : 0
                NumberAnimation {
                    id: revealAnimation
                    objectName: "placeholderAnimation"
                    target: placeholderSlot
                    property: "reveal"
                    duration: Motion.placeholderSwitch.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: Motion.placeholderSwitch.curve
                }

                // Made when first shown, from its own file, and kept (a loaded loader's status
                // is no longer Null): the tab's first frame, with cards listed, neither makes nor
                // compiles it.
                Loader {
                    id: placeholder
                    x: 16
                    width: parent.width - 32
                    opacity: placeholderSlot.reveal
                    active: placeholderSlot.visible || status !== Loader.Null
                    Component.onCompleted: setSource(Qt.resolvedUrl("ComputerPlaceholderCard.qml"),
                        { tabState: tab.tabState })
                }
            }

            // Positioned rather than laid out: a Repeater's items are replaced whenever the list
            // changes, and a column simply places the new ones.
            Column {
                Layout.fillWidth: true
                spacing: 10
                Repeater {
                    model: tab.tabState ? tab.tabState.visibleCards : null
                    delegate: ComputerCard {}
                }
            }

            ToolButton {
                objectName: "showMoreToggle"
                Layout.alignment: Qt.AlignHCenter
                ToolTip.visible: hovered
                ToolTip.text: tab.tabState && tab.tabState.showMore ? App.translator.scope.text("common.showLess")
                                                                    : App.translator.scope.text("common.showMore")
                contentItem: AppIcon { codePoint: tab.tabState && tab.tabState.showMore ? 0xe5ce : 0xe5cf }
                onClicked: {
                    tab.tabState.toggleShowMore()
                    if (tab.tabState.showMore)
                        scrollToEnd.restart()
                }
            }
            Item { implicitHeight: 10 }

            ColumnLayout {
                id: hiddenSection
                objectName: "hiddenSection"
                Layout.fillWidth: true
                // Fades in and out; it keeps its room while it fades out.
                opacity: tab.tabState !== null && tab.tabState.showMore ? 1 : 0
                visible: opacity > 0
                Behavior on opacity {
                    NumberAnimation {
                        duration: Motion.hiddenSectionFade.duration
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: Motion.hiddenSectionFade.curve
                    }
                }
                spacing: 0
                Column {
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: tab.tabState ? tab.tabState.hiddenCards : null
                        delegate: ComputerCard {}
                    }
                }
                // Made when the section is first shown, from its own file, and kept.
                Loader {
                    Layout.fillWidth: true
                    active: hiddenSection.visible || status !== Loader.Null
                    Component.onCompleted: setSource(Qt.resolvedUrl("BrowseListHelp.qml"), { tabState: tab.tabState })
                }
            }
        }

        SequentialAnimation {
            id: scrollToEnd
            PauseAnimation { duration: Motion.showMoreScrollDelay }
            NumberAnimation {
                target: list
                property: "contentY"
                to: Math.max(0, list.contentHeight - list.height)
                duration: Motion.showMoreScroll.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.showMoreScroll.curve
            }
        }
    }

    PullRefreshIndicator {
        id: pullIndicator
        objectName: "pullIndicator"
        pulled: list.pulled
        refreshing: tab.tabState !== null && tab.tabState.refreshing
    }
}
