import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Wendaro.Screens

// The home shell: the five tabs behind a side bar on a wide window, behind an app bar, a
// drawer and a bottom bar on a narrow one, with the tab's floating button.
Item {
    id: home
    objectName: "homePage"
    // Set when the shell is shown as a route (tests); the application's own otherwise.
    property var route: null
    readonly property var shell: route ? route.state : App.root.shell
    readonly property bool compact: shell.compact
    readonly property bool rtl: LayoutMirroring.enabled
    readonly property real topInset: compact ? 56 : 0
    readonly property real bottomBarHeight: 80
    readonly property real bottomInset: compact ? bottomBarHeight : 0

    Binding {
        target: home.shell
        property: "windowWidth"
        value: home.width
    }

    BackgroundFill {
        anchors.fill: parent
    }

    // The side bar of the wide layout, at the start edge.
    Item {
        id: sideBar
        objectName: "sideBar"
        visible: !home.compact
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: visible ? home.shell.sideBarWidth : 0

        // Drawn as if it covered the window, shifted to where the bar stands, so that it
        // lines up with the background beside the bar.
        BackgroundPattern {
            objectName: "sideBarPattern"
            anchors.fill: parent
            patternSize: Qt.size(home.width, home.height)
            offset: Qt.point(home.shell.sideBarPatternOffset(home.rtl, home.width), 0)
        }

        Flickable {
            anchors.fill: parent
            contentHeight: sideList.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            HomeDestinationList {
                id: sideList
                width: sideBar.width
                shell: home.shell
                onChosen: index => home.shell.chooseDestination(index, false)
            }
        }
        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: App.theme.outlineVariant
            opacity: 0.5
        }
    }

    StackLayout {
        id: pages
        objectName: "tabPages"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: sideBar.right
        anchors.right: parent.right
        anchors.topMargin: home.topInset
        anchors.bottomMargin: home.bottomInset
        currentIndex: home.shell.currentTab

        Repeater {
            model: home.shell.tabs
            delegate: Loader {
                id: tabLoader
                required property var modelData
                required property int index
                readonly property bool current: home.shell.currentTab === index
                objectName: "tab_" + modelData.view
                // A tab's page is made when it is first shown and kept afterwards, with the
                // state object the shell keeps for it.
                function load() {
                    if (status !== Loader.Null || modelData.viewUrl.length === 0)
                        return
                    const tabState = home.shell.tabState(index)
                    if (tabState)
                        setSource(modelData.viewUrl, { tabState: tabState })
                    else
                        setSource(modelData.viewUrl)
                }
                onCurrentChanged: if (current) load()
                Component.onCompleted: if (current) load()
                Connections {
                    target: tabLoader.item
                    ignoreUnknownSignals: true
                    function onSelectionModeChanged(active) { home.shell.setRecentSelectionMode(active) }
                    function onOpenBrowse() { home.shell.openBrowse() }
                }
            }
        }
    }

    // The compact layout's bars and drawer lie over the pages. They are made only for it, from
    // their own file, so that a wide window's first frame neither makes nor compiles controls
    // it never shows.
    Loader {
        anchors.fill: parent
        active: home.compact
        Component.onCompleted: setSource(Qt.resolvedUrl("CompactHomeBars.qml"),
            { shell: home.shell, bottomBarHeight: home.bottomBarHeight })
    }

    // The template rather than the style's round button: the style's file brings its raised
    // look's layer effect, which the first frame would load for a background drawn here. Its
    // insets and padding are the style's.
    T.RoundButton {
        id: fab
        objectName: "fab"
        visible: home.shell.fabVisible
        width: 56
        height: 56
        topInset: 6
        leftInset: 6
        rightInset: 6
        bottomInset: 6
        padding: 12
        spacing: 6
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: home.bottomInset + 16
        Material.background: App.theme.primaryContainer
        // The style's raised look renders the button into an offscreen layer through three
        // blur shaders, which the first frame must compile (with software OpenGL a large part
        // of it when they are not cached yet). Faint rings under the lower edge give the soft
        // shadow with the plain rectangles the rest of the page draws anyway.
        background: Item {
            implicitWidth: fab.Material.buttonHeight
            implicitHeight: fab.Material.buttonHeight
            Repeater {
                model: 4
                delegate: Rectangle {
                    required property int index
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 2
                    width: parent.width + 2 * index
                    height: width
                    radius: width / 2
                    color: Qt.rgba(0, 0, 0, 0.07)
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: fab.enabled ? fab.Material.buttonColor : fab.Material.buttonDisabledColor
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    visible: fab.enabled && (fab.hovered || fab.visualFocus)
                    color: fab.Material.rippleColor
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    visible: fab.down
                    color: fab.Material.rippleColor
                }
            }
        }
        ToolTip.visible: hovered
        ToolTip.text: home.shell.fabTooltipKey.length > 0 ? App.translator.scope.text(home.shell.fabTooltipKey) : ""
        contentItem: AppIcon {
            codePoint: home.shell.fabIcon
            color: App.theme.onPrimaryContainer
        }
        onClicked: home.shell.activateFab()
    }

    // Warms the image cache with the logo at this screen's density.
    Image {
        visible: false
        asynchronous: true
        source: home.shell.startupFinished ? home.shell.appIconSource(Screen.devicePixelRatio) : ""
    }
}
