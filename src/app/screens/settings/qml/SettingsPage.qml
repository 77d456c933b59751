import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The settings: the home shell's fourth tab, or a page of its own over the compact frame
// (showAsPage). Every row shows the setting as stored and stores a change at once.
Item {
    id: page
    objectName: "settingsPage"
    property bool showAsPage: false
    // Set when a route shows the page on its own, with the state as the route's.
    property var route: null
    // A SettingsPageState: given by the home shell to its tab, asked of it for the page.
    property var tabState: route ? route.state : (App.root && App.root.shell ? App.root.shell.tabState(3) : null)
    readonly property var settings: tabState
    // The settings themselves, one typed property each.
    readonly property SettingsValues values: tabState ? tabState.values : null
    readonly property var layout: ScreenUtils.contentLayout(width)
    readonly property real sidePadding: Math.max(16, layout.leftPadding)

    function t(key) { return App.translator.scope.text(key) }

    Rectangle {
        anchors.fill: parent
        visible: page.showAsPage || page.route !== null
        color: App.theme.surface
        BackgroundFill { anchors.fill: parent }
    }

    Flickable {
        id: flick
        objectName: "settingsScroll"
        anchors.fill: parent
        contentHeight: column.implicitHeight + column.y + 8
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            y: page.showAsPage ? 0 : 16
            x: page.sidePadding
            width: Math.min(page.width - 2 * page.sidePadding, page.layout.contentWidth)
            // Each card keeps its own gap below it.
            spacing: 0

            SectionCard {
                objectName: "sharedFoldersSection"
                width: parent.width
                visible: page.settings !== null && page.settings.sharedFolders !== null
                title: page.t("sharedFolders.title")
                // The same list as the page that asks for a first folder, its rows opening
                // their folder here.
                Loader {
                    Layout.fillWidth: true
                    active: page.settings !== null && page.settings.sharedFolders !== null
                    sourceComponent: SharedFolderList {
                        listState: page.settings.sharedFolders
                    }
                }
            }

            SectionCard {
                objectName: "browseSection"
                width: parent.width
                title: page.t("settings.browse")
                SettingsSwitchRow {
                    objectName: "openFilesWithSingleClickRow"
                    iconCodePoint: 0xe913
                    title: page.t("settings.openFilesWithOneClick")
                    checked: page.values ? page.values.openFilesWithSingleClick : false
                    onToggleRequested: page.values.openFilesWithSingleClick = !checked
                }
                SettingsSwitchRow {
                    objectName: "confirmFileBrowserCloseRow"
                    iconCodePoint: 0xe879
                    title: page.t("settings.confirmBrowserClose")
                    checked: page.values ? page.values.confirmFileBrowserClose : false
                    onToggleRequested: page.values.confirmFileBrowserClose = !checked
                }
                SettingsSwitchRow {
                    objectName: "defaultAllowWriteRow"
                    visible: page.settings && page.settings.hostingSupported
                    iconCodePoint: 0xe3c9
                    title: page.t("settings.allowWriteByDefault")
                    checked: page.values ? page.values.defaultAllowWrite : false
                    onToggleRequested: page.values.defaultAllowWrite = !checked
                }
                SettingsSwitchRow {
                    objectName: "useTrashForDeletesRow"
                    visible: page.settings && page.settings.hostingSupported
                    iconCodePoint: 0xe872
                    title: page.t("settings.useTrash")
                    checked: page.values ? page.values.useTrashForDeletes : false
                    onToggleRequested: page.values.useTrashForDeletes = !checked
                }
                SettingsSwitchRow {
                    objectName: "showHiddenFilesRow"
                    visible: page.settings && page.settings.hostingSupported
                    iconCodePoint: 0xe8f4
                    title: page.t("settings.showHiddenFiles")
                    checked: page.values ? page.values.showHiddenFiles : false
                    onToggleRequested: page.values.showHiddenFiles = !checked
                }
            }

            SectionCard {
                objectName: "historySection"
                width: parent.width
                title: page.t("settings.history")
                SettingsSwitchRow {
                    objectName: "saveHistoryRow"
                    iconCodePoint: 0xe889
                    title: page.t("settings.saveHistory")
                    checked: page.values ? page.values.saveHistory : false
                    onToggleRequested: page.values.saveHistory = !checked
                }
                SettingsRow {
                    objectName: "historyDepthRow"
                    iconCodePoint: 0xe242
                    title: page.t("settings.historyDepth")
                    subtitle: page.values ? String(page.values.historyDepth) : ""
                    onClicked: page.settings.requestHistoryDepth()
                }
                SettingsRow {
                    objectName: "clearHistoryRow"
                    iconCodePoint: 0xe16c
                    enabled: page.settings ? page.settings.canClearHistory : false
                    titleColor: enabled ? App.theme.error : App.theme.mutedText
                    title: page.t("settings.clearHistoryNow")
                    onClicked: page.settings.requestClearHistory()
                }
            }

            SectionCard {
                objectName: "networkSection"
                width: parent.width
                title: page.t("settings.network")
                SettingsRow {
                    objectName: "deviceNameRow"
                    iconCodePoint: 0xe30a
                    title: page.t("settings.deviceName")
                    subtitle: page.values ? page.values.deviceName : ""
                    onClicked: page.settings.requestDeviceName()
                }
                SettingsRow {
                    objectName: "portDiscoveryRow"
                    iconCodePoint: 0xe8be
                    title: page.t("portDiscovery.title")
                    subtitle: page.values ? String(page.values.port) : ""
                    onClicked: page.settings.requestPortDiscovery()
                }
                SettingsSwitchRow {
                    objectName: "hideUnpairedRow"
                    iconCodePoint: 0xe8f5
                    title: page.t("settings.hideUnpaired")
                    checked: page.values ? page.values.hideUnpaired : false
                    onToggleRequested: page.values.hideUnpaired = !checked
                }
                SettingsSwitchRow {
                    objectName: "blockUnpairedRow"
                    iconCodePoint: 0xe14b
                    title: page.t("settings.blockPairing")
                    checked: page.values ? page.values.blockUnpaired : false
                    onToggleRequested: page.values.blockUnpaired = !checked
                }
                SettingsRow {
                    objectName: "networkLogRow"
                    iconCodePoint: 0xe873
                    title: page.t("settings.networkLogAndInfo")
                    onClicked: page.settings.openNetworkLog()
                    AppIcon { codePoint: 0xe5cc; mirrored: true; color: App.theme.onSurfaceVariant }
                }
            }

            SectionCard {
                objectName: "colorsSection"
                width: parent.width
                title: page.t("settings.colorsAndUi")
                SettingsRow {
                    objectName: "languageRow"
                    iconCodePoint: 0xe894
                    title: page.t("settings.language")
                    subtitle: page.settings ? page.settings.languageLabel : ""
                    onClicked: page.settings.requestLanguage()
                }
                SettingsRow {
                    objectName: "themeRow"
                    iconCodePoint: 0xe3ab
                    title: page.t("appearance.theme")
                    subtitle: page.settings ? page.settings.themeLabel : ""
                    onClicked: page.settings.chooseThemeMode(-1)
                    Repeater {
                        model: [
                            { icon: 0xe518, key: "appearance.themeLight" },
                            { icon: 0xe1ab, key: "appearance.themeSystem" },
                            { icon: 0xe51c, key: "appearance.themeDark" }
                        ]
                        delegate: ToolButton {
                            required property var modelData
                            required property int index
                            objectName: "themeButton" + index
                            readonly property bool current: page.settings && page.settings.themeModeIndex === index
                            implicitWidth: 40
                            implicitHeight: 40
                            ToolTip.visible: hovered
                            ToolTip.text: page.t(modelData.key)
                            background: Rectangle {
                                radius: 20
                                color: parent.current ? App.theme.secondaryContainer : "transparent"
                                border.width: 1
                                border.color: App.theme.outlineVariant
                            }
                            contentItem: AppIcon {
                                codePoint: parent.modelData.icon
                                size: 20
                                color: parent.current ? App.theme.onSecondaryContainer : App.theme.onSurfaceVariant
                            }
                            onClicked: page.settings.chooseThemeMode(index)
                        }
                    }
                }
                SettingsRow {
                    objectName: "accentColorRow"
                    iconCodePoint: 0xe40a
                    title: page.t("appearance.accentColor")
                    subtitle: page.settings ? page.settings.accentLabel : ""
                    onClicked: page.settings.requestAccentColor()
                    Rectangle {
                        objectName: "accentSwatch"
                        width: 48
                        height: 48
                        radius: 4
                        color: page.settings ? page.settings.accentColor : "transparent"
                        border.width: 1
                        border.color: Qt.alpha(App.theme.onSurface, 0.2)
                    }
                }
            }

            SectionCard {
                objectName: "applicationSection"
                width: parent.width
                title: page.t("settings.application")
                SettingsSwitchRow {
                    objectName: "autostartRow"
                    visible: page.settings && page.settings.desktop
                    iconCodePoint: 0xe8ac
                    title: page.t("settings.autostart")
                    checked: page.values ? page.values.autostart : false
                    onToggleRequested: page.values.autostart = !checked
                }
                SettingsSwitchRow {
                    objectName: "closeToTrayRow"
                    visible: page.settings && page.settings.desktop
                    iconCodePoint: 0xe53b
                    title: page.t("settings.keepRunning")
                    checked: page.values ? page.values.closeToTray : false
                    onToggleRequested: page.values.closeToTray = !checked
                }
                SettingsRow {
                    objectName: "showWelcomeRow"
                    iconCodePoint: 0xe042
                    title: page.t("settings.showWelcomeAgain")
                    onClicked: page.settings.openWelcomeAgain()
                }
                SettingsRow {
                    objectName: "feedbackRow"
                    visible: page.settings && page.settings.hasFeedbackLink
                    iconCodePoint: 0xe87f
                    title: page.t("about.sendFeedback")
                    onClicked: page.settings.openFeedback()
                    AppIcon { codePoint: 0xe89e; color: App.theme.onSurfaceVariant }
                }
                SettingsRow {
                    objectName: "homepageRow"
                    visible: page.settings && page.settings.hasHomepageLink
                    iconCodePoint: 0xe88a
                    title: page.t("about.homepage")
                    onClicked: page.settings.openHomepage()
                    AppIcon { codePoint: 0xe89e; color: App.theme.onSurfaceVariant }
                }
            }
        }
    }
}
