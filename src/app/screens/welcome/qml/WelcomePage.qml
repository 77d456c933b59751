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

    Connections {
        target: page.welcomeState
        function onScrollToTopRequested(duration) {
            if (scroller.contentY >= 1) {
                scrollBack.duration = duration
                scrollBack.from = scroller.contentY
                scrollBack.restart()
            }
        }
    }
    NumberAnimation {
        id: scrollBack
        target: scroller
        property: "contentY"
        to: 0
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
        ScrollBar.vertical: ScrollBar {}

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
                        x: (pager.width - pager.step) / 2 - slot * pager.step + (swipe.active ? swipe.translation.x : 0)
                        Behavior on x {
                            enabled: !swipe.active
                            NumberAnimation {
                                duration: page.welcomeState.animationDuration
                                easing.type: Easing.BezierSpline
                                easing.bezierCurve: [0.4, 0.0, 0.2, 1.0, 1.0, 1.0]
                            }
                        }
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
                        onActiveChanged: {
                            if (active || Math.abs(translation.x) < pager.step / 5)
                                return
                            const forward = (translation.x < 0) !== pager.rtl
                            page.welcomeState.animateToWelcomePage(page.welcomeState.pageCount,
                                page.welcomeState.pageIndex + (forward ? 1 : -1))
                        }
                    }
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
