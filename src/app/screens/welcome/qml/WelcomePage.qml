import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The welcome flow: a headline, three feature slides with their indicator, the language
// menu, and one button that steps through the slides and finally starts. Shown over the
// home shell on a first start, or as a page of its own (`route`) from the settings.
Page {
    id: page
    objectName: "welcomePage"
    property var route: null
    property var welcomeState: route ? route.state : null
    readonly property var layout: ScreenUtils.contentLayout(width)
    readonly property real slideWidth: layout.contentWidth * 0.88
    readonly property string buttonLabel: App.translator.scope.text(welcomeState.buttonKey)

    focus: true
    background: BackgroundFill {}
    Keys.onEscapePressed: if (route) welcomeState.close()

    // A slide move: the strip glides to the new slide and, when asked, the page scrolls back
    // to its top at the same time; the move is over for the flow once both have ended.
    Connections {
        target: page.welcomeState
        function onSlideMoveStarted(previousIndex, scrollToTop) {
            const count = page.welcomeState.pageCount
            const previousSlot = pager.rtl ? count - 1 - previousIndex : previousIndex
            stripSettle.stop()
            stripMove.from = (strip.slot - previousSlot) * pager.step + strip.shift + strip.released
            strip.released = 0
            scrollMove.from = scroller.contentY
            scrollMove.duration = scrollToTop && scroller.contentY >= 1 ? page.welcomeState.animationDuration : 0
            slideMove.restart()
        }
    }
    ParallelAnimation {
        id: slideMove
        objectName: "welcomeSlideMove"
        NumberAnimation {
            id: stripMove
            target: strip
            property: "shift"
            to: 0
            duration: page.welcomeState.animationDuration
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
        }
        NumberAnimation {
            id: scrollMove
            target: scroller
            property: "contentY"
            to: 0
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
        }
        onRunningChanged: if (!running && page.welcomeState) page.welcomeState.slideMoveEnded()
    }
    // A swipe too short to change the slide glides back in the same way, on its own.
    NumberAnimation {
        id: stripSettle
        target: strip
        property: "shift"
        to: 0
        duration: page.welcomeState.animationDuration
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
    }

    header: ToolBar {
        Material.elevation: 0
        background: Item {}
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 4
            WelcomeLanguageMenu {
                Layout.fillWidth: true
                Layout.maximumWidth: 320
                welcomeState: page.welcomeState
            }
            Item { Layout.fillWidth: true }
            CloseIconButton {
                objectName: "welcomeCloseButton"
                enabled: !page.welcomeState.busy
                onClicked: page.welcomeState.close()
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "welcomeScroller"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: area.height + bottomBar.height + 8
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: PageScrollBar {
            objectName: "pageScrollBar"
            coveredHeight: bottomBar.height
        }

        Item {
            id: area
            width: scroller.width
            readonly property real fixedHeight: headline.height + intro.height + pager.height + indicator.height
            height: Math.max(scroller.height - bottomBar.height - 8, fixedHeight + 5 * 12)

            Column {
                id: content
                width: parent.width
                // The headline, the text, the slides and the indicator share the free height.
                readonly property real gap: Math.max(12, (area.height - area.fixedHeight) / 5)
                topPadding: gap
                spacing: gap

                Label {
                    id: headline
                    objectName: "welcomeHeadline"
                    x: page.layout.leftPadding + 16
                    width: page.layout.contentWidth - 32
                    horizontalAlignment: Text.AlignHCenter
                    text: App.translator.scope.text("welcome.browseTitle")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 24
                    font.weight: Font.Bold
                    color: App.theme.onSurface
                }
                Label {
                    id: intro
                    objectName: "welcomeIntro"
                    x: page.layout.leftPadding + 16
                    width: page.layout.contentWidth - 32
                    horizontalAlignment: Text.AlignHCenter
                    text: App.translator.scope.text("welcome.browseText")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.45
                    font.pixelSize: 16
                    color: App.theme.onSurfaceVariant
                }

                // One slide in the middle, its neighbours peeking in at the sides; a drag
                // sideways moves to the next or the previous one.
                Item {
                    id: pager
                    objectName: "welcomePager"
                    readonly property real step: page.slideWidth
                    readonly property bool rtl: page.LayoutMirroring.enabled
                    width: parent.width
                    height: {
                        let tallest = 0
                        for (let i = 0; i < slides.count; ++i) {
                            const item = slides.itemAt(i)
                            if (item)
                                tallest = Math.max(tallest, item.implicitHeight)
                        }
                        return Math.ceil(tallest)
                    }
                    clip: true

                    Row {
                        id: strip
                        readonly property int slot: pager.rtl
                            ? page.welcomeState.pageCount - 1 - page.welcomeState.pageIndex
                            : page.welcomeState.pageIndex
                        // How far the strip still stands from its slide while it glides there.
                        property real shift: 0
                        // Where the last swipe let go, for the glide that follows it.
                        property real released: 0
                        x: (pager.width - pager.step) / 2 - slot * pager.step + (swipe.active ? swipe.translation.x : shift)
                        Repeater {
                            id: slides
                            model: page.welcomeState.features
                            delegate: WelcomeSlide {
                                required property var modelData
                                required property int index
                                objectName: "welcomeSlide_" + index
                                width: pager.step
                                height: pager.height
                                featureIcon: modelData.featureIcon
                                titleText: App.translator.scope.text(modelData.titleKey)
                                bodyText: App.translator.scope.text(modelData.bodyKey)
                            }
                        }
                    }
                    DragHandler {
                        id: swipe
                        target: null
                        yAxis.enabled: false
                        enabled: !page.welcomeState.animating
                        onTranslationChanged: if (active) strip.released = translation.x
                        onActiveChanged: {
                            if (active) {
                                stripSettle.stop()
                                return
                            }
                            const forward = (strip.released < 0) !== pager.rtl
                            if (Math.abs(strip.released) >= pager.step / 5
                                && page.welcomeState.animateToWelcomePage(page.welcomeState.pageCount,
                                    page.welcomeState.pageIndex + (forward ? 1 : -1)))
                                return
                            stripSettle.from = strip.released
                            strip.released = 0
                            stripSettle.restart()
                        }
                    }
                    Component.onCompleted: page.welcomeState.setPagerAttached(true)
                    Component.onDestruction: if (page.welcomeState) page.welcomeState.setPagerAttached(false)
                    HoverHandler {
                        onHoveredChanged: page.welcomeState.pointerOverSlides = hovered
                    }
                }

                Row {
                    id: indicator
                    objectName: "welcomeIndicator"
                    anchors.horizontalCenter: parent.horizontalCenter
                    Repeater {
                        model: page.welcomeState.pageCount
                        delegate: Item {
                            required property int index
                            readonly property bool current: index === page.welcomeState.pageIndex
                            width: pill.width + 8
                            height: 8
                            Rectangle {
                                id: pill
                                x: 4
                                width: parent.current ? 24 : 8
                                height: 8
                                radius: 4
                                color: parent.current ? App.theme.primary : Qt.alpha(App.theme.onSurfaceVariant, 0.28)
                                Behavior on width { NumberAnimation { duration: 250 } }
                                Behavior on color { ColorAnimation { duration: 250 } }
                            }
                        }
                    }
                }
            }
        }
    }

    // The wheel turns the slides while the pointer is over them, or when the page cannot scroll.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            wheel.accepted = page.welcomeState.wheel(-wheel.angleDelta.x, -wheel.angleDelta.y,
                scroller.contentHeight > scroller.height)
        }
    }

    BottomActionBar {
        id: bottomBar
        leftPadding: page.layout.leftPadding
        rightPadding: page.layout.rightPadding
        label: page.welcomeState.busy ? "" : page.buttonLabel
        actionEnabled: !(page.welcomeState.busy && page.welcomeState.lastPage)
        onTriggered: page.welcomeState.pressButton()
        BusyIndicator {
            objectName: "welcomeBusy"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: (8 - bottomBar.bottomGap) / 2
            width: 24
            height: 24
            padding: 0
            visible: page.welcomeState.busy
            running: visible
        }
    }
}
