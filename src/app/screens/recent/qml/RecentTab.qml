import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The Recent tab: the device bar, the uploads that paired devices are sending here, and the
// history rows; a floating bar acts on the rows picked in the selection mode.
Item {
    id: tab
    objectName: "recentTab"
    // A RecentTabState: set by the home shell, or the state of the route that shows the tab
    // on its own.
    property var route: null
    property var tabState: route ? route.state : null
    readonly property bool selecting: tabState !== null && tabState.selectionMode
    readonly property bool wide: width >= 700
    readonly property real contentWidth: Math.max(0, Math.min(width - 32, 500))
    readonly property bool cardStyle: wide || contentWidth >= 500
    // The rows' left edge and width: the content column in card style, else the full width.
    readonly property real rowInset: cardStyle ? Math.max(16, (width - contentWidth) / 2) : 0
    readonly property real rowWidth: width - 2 * rowInset

    signal selectionModeChanged(bool active)
    signal openBrowse()

    Connections {
        target: tab.tabState
        function onSelectionModeChanged(active) { tab.selectionModeChanged(active) }
        function onOpenBrowse() { tab.openBrowse() }
    }

    // The remaining times of the incoming uploads move on without new reports.
    Timer {
        interval: 1000
        repeat: true
        running: tab.visible && tab.tabState !== null && tab.tabState.uploads.length > 0
        onTriggered: tab.tabState.refreshUploads()
    }

    component DeviceChip: Rectangle {
        id: chip
        property string label: ""
        property int iconCode: 0
        property bool selected: false
        // A device's name is shortened to two lines of this; the chip of all devices may say
        // more.
        property real maximumLabelWidth: 180
        signal tapped()
        implicitWidth: chipRow.implicitWidth + 24
        implicitHeight: Math.max(40, chipRow.implicitHeight + 12)
        radius: 8
        color: selected ? App.theme.secondaryContainer
             : chipArea.containsMouse ? Qt.alpha(App.theme.onSurface, 0.06) : "transparent"
        border.width: selected ? 0 : 1
        border.color: App.theme.outline
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                visible: chip.iconCode !== 0
                anchors.verticalCenter: parent.verticalCenter
                codePoint: chip.iconCode
                size: 20
                color: chip.selected ? App.theme.onSecondaryContainer : App.theme.onSurfaceVariant
            }
            Label {
                horizontalAlignment: Text.AlignLeft
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, chip.maximumLabelWidth)
                text: chip.label
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.weight: Font.Medium
                color: chip.selected ? App.theme.onSecondaryContainer : App.theme.onSurface
            }
        }
        MouseArea {
            id: chipArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: chip.tapped()
        }
    }

    component EntryRow: Item {
        id: row
        required property int index
        required property string entryId
        required property string entryName
        required property bool entryFolder
        required property string entryExtension
        required property string entryLead
        required property int entryActionIcon
        required property bool entryActionMirrored
        required property string entryCount
        required property bool entrySelected
        readonly property bool showSelected: tab.selecting && entrySelected

        objectName: "recentRow_" + entryName
        x: tab.rowInset
        width: tab.rowWidth
        height: 68

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: tab.cardStyle ? 2 : 0
            anchors.bottomMargin: tab.cardStyle ? 2 : 0
            radius: tab.cardStyle ? 16 : 0
            color: row.showSelected ? Qt.alpha(App.theme.primary, App.theme.dark ? 0.24 : 0.16)
                 : rowArea.containsMouse ? Qt.alpha(App.theme.onSurface, 0.06)
                 : tab.cardStyle ? App.theme.elevatedSurfaceContainer : "transparent"
        }
        MouseArea {
            id: rowArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: {
                if (tab.selecting)
                    tab.tabState.toggleEntrySelection(row.entryId)
                else
                    tab.tabState.showDetails(row.entryId)
            }
            onPressAndHold: {
                if (!tab.selecting)
                    tab.tabState.enterSelectionMode(row.entryId)
                else if (!row.entrySelected)
                    tab.tabState.addToSelection(row.entryId)
            }
        }
        Item {
            id: leading
            anchors.left: parent.left
            anchors.leftMargin: 16
            width: 40
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            AppIcon {
                anchors.centerIn: parent
                visible: row.entryFolder
                codePoint: 0xe2c7 // folder
                size: 40
                color: App.theme.primary
            }
            ExtensionBadge {
                anchors.fill: parent
                visible: !row.entryFolder
                label: row.entryExtension.length > 0 ? row.entryExtension.toUpperCase()
                                                     : App.translator.scope.text("browser.fileBadge")
            }
        }
        Column {
            anchors.left: leading.right
            anchors.leftMargin: 16
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Label {
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                text: row.entryName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
            }
            Row {
                width: parent.width
                clip: true
                Label {
                    id: lead
                    horizontalAlignment: Text.AlignLeft
                    width: Math.min(implicitWidth, parent.width - actionIcon.width - countLabel.implicitWidth)
                    text: row.entryLead
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    color: App.theme.onSurfaceVariant
                }
                AppIcon {
                    id: actionIcon
                    anchors.verticalCenter: lead.verticalCenter
                    codePoint: row.entryActionIcon
                    mirrored: row.entryActionMirrored
                    size: 14
                    color: App.theme.onSurfaceVariant
                }
                Label {
                    id: countLabel
                    text: row.entryCount
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: App.theme.onSurfaceVariant
                }
            }
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            ToolButton {
                id: menuButton
                objectName: "rowMenu_" + row.entryName
                anchors.fill: parent
                opacity: tab.selecting ? 0 : 1
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 350 } }
                contentItem: AppIcon { codePoint: 0xe5d4 } // more_vert
                onClicked: rowMenu.open()
                AppMenu {
                    id: rowMenu
                    y: menuButton.height
                    MenuItem {
                        objectName: "rowOpenFolder"
                        text: App.translator.scope.text("history.openFolder")
                        onTriggered: tab.tabState.openLocation(row.entryId)
                    }
                    MenuItem {
                        objectName: "rowDetails"
                        text: App.translator.scope.text("common.details")
                        onTriggered: tab.tabState.showDetails(row.entryId)
                    }
                    MenuSeparator {}
                    MenuItem {
                        id: deleteItem
                        objectName: "rowDelete"
                        text: App.translator.scope.text("common.delete")
                        onTriggered: tab.tabState.deleteEntry(row.entryId)
                        contentItem: Row {
                            spacing: 12
                            AppIcon { codePoint: 0xe872; size: 20; color: App.theme.error }
                            Label {
                                text: deleteItem.text
                                textFormat: Text.PlainText
                                color: App.theme.error
                            }
                        }
                    }
                }
            }
            AppIcon {
                objectName: "rowCheck_" + row.entryName
                anchors.centerIn: parent
                opacity: tab.selecting ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 350 } }
                codePoint: row.entrySelected ? 0xe834 : 0xe835 // check_box, check_box_outline_blank
                color: row.entrySelected ? App.theme.primary : App.theme.onSurfaceVariant
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -12
                    enabled: tab.selecting
                    onClicked: tab.tabState.toggleEntrySelection(row.entryId)
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "recentList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: tab.tabState ? tab.tabState.entries : null
        ScrollBar.vertical: ScrollBar {}
        delegate: EntryRow {}

        header: Column {
            width: list.width
            spacing: 0

            // The device bar; the wheel moves it sideways when it is wider than the page.
            Item {
                width: parent.width
                height: 64
                ListView {
                    id: deviceBar
                    objectName: "deviceBar"
                    anchors.fill: parent
                    orientation: ListView.Horizontal
                    spacing: 8
                    leftMargin: 16
                    rightMargin: 16
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    model: tab.tabState ? tab.tabState.chips : []
                    header: Item {
                        width: allChip.visible ? allChip.width + 8 : 0
                        height: deviceBar.height
                        DeviceChip {
                            id: allChip
                            objectName: "allDevicesChip"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: tab.tabState !== null && tab.tabState.showAllChip
                            label: tab.tabState ? tab.tabState.allChipLabel : ""
                            // The invitation shown before any history takes the bar's width.
                            maximumLabelWidth: Math.max(180, deviceBar.width - deviceBar.leftMargin
                                                        - deviceBar.rightMargin - 24)
                            selected: tab.tabState !== null && tab.tabState.selectedGroupIndex === -1
                            onTapped: tab.tabState.selectHistoryDevice(-1)
                        }
                    }
                    delegate: Item {
                        required property var modelData
                        width: chip.width
                        height: deviceBar.height
                        DeviceChip {
                            id: chip
                            objectName: "deviceChip_" + modelData.index
                            anchors.verticalCenter: parent.verticalCenter
                            label: modelData.chipName
                            iconCode: modelData.chipIcon
                            selected: modelData.chipSelected
                            onTapped: tab.tabState.selectHistoryDevice(modelData.index)
                        }
                    }
                    footer: Item {
                        width: selectButton.width + 8
                        height: deviceBar.height
                        Button {
                            id: selectButton
                            objectName: "selectButton"
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            flat: true
                            enabled: tab.tabState !== null && tab.tabState.canStartSelection
                            opacity: enabled ? 1 : 0
                            visible: opacity > 0
                            Behavior on opacity { NumberAnimation { duration: 350 } }
                            text: App.translator.scope.capitals(App.translator.scope.text("mediaPicker.select"))
                            onClicked: tab.tabState.enterSelectionMode("")
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    onWheel: (wheel) => {
                        const start = deviceBar.originX - deviceBar.leftMargin
                        const extent = deviceBar.contentWidth + deviceBar.leftMargin + deviceBar.rightMargin
                                       - deviceBar.width
                        if (extent <= 0) {
                            wheel.accepted = false
                            return
                        }
                        const delta = wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.angleDelta.x
                        deviceBar.contentX = Math.max(start, Math.min(start + extent, deviceBar.contentX - delta))
                    }
                }
            }

            // The uploads paired devices are sending here.
            Column {
                x: tab.rowInset
                width: tab.rowWidth
                spacing: 8
                bottomPadding: tab.tabState && tab.tabState.uploads.length > 0 ? 8 : 0
                Repeater {
                    model: tab.tabState ? tab.tabState.uploads : []
                    delegate: TransferProgressCard {
                        required property var modelData
                        required property int index
                        objectName: "uploadCard_" + index
                        width: parent.width
                        cardState: modelData
                    }
                }
            }

            // Nothing to show yet.
            Column {
                objectName: "recentEmpty"
                width: parent.width
                visible: tab.tabState !== null && tab.tabState.showEmpty
                topPadding: 48
                spacing: 16
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    codePoint: 0xe889 // history
                    size: 128
                    color: Qt.alpha(App.theme.onSurfaceVariant, 0.5)
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: App.translator.scope.text("history.empty")
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    color: App.theme.onSurfaceVariant
                }
            }
        }
        // Room for the selection bar over the last rows.
        footer: Item {
            width: list.width
            height: tab.selecting ? 88 : 16
        }
    }

    // The bar of the selection mode, floating over the bottom of the page.
    Rectangle {
        id: selectionBar
        objectName: "selectionBar"
        readonly property real shownY: tab.height - height - 16
        width: Math.min(tab.width - 32, 500)
        height: 56
        x: (tab.width - width) / 2
        y: tab.selecting ? shownY : shownY + 40
        opacity: tab.selecting ? 1 : 0
        visible: opacity > 0
        enabled: tab.selecting
        radius: 16
        color: App.theme.elevatedSurfaceContainer
        border.width: 1
        border.color: Qt.alpha(App.theme.outlineVariant, 0.6)
        Behavior on y { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4
            ToolButton {
                objectName: "selectionClose"
                ToolTip.visible: hovered
                ToolTip.text: App.translator.scope.text("common.cancel")
                contentItem: AppIcon { codePoint: 0xe5cd } // close
                onClicked: tab.tabState.exitSelectionMode()
            }
            Label {
                objectName: "selectionCount"
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                text: tab.tabState ? String(tab.tabState.shownSelectedCount) : ""
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Medium
            }
            ToolButton {
                objectName: "selectionDelete"
                enabled: tab.tabState !== null && tab.tabState.shownSelectedCount > 0
                ToolTip.visible: hovered
                ToolTip.text: App.translator.scope.text("common.delete")
                contentItem: AppIcon {
                    codePoint: 0xe872 // delete
                    color: parent.enabled ? App.theme.onSurface : Qt.alpha(App.theme.onSurface, 0.38)
                }
                onClicked: tab.tabState.deleteSelected()
            }
            ToolButton {
                id: selectionMenuButton
                objectName: "selectionMenu"
                contentItem: AppIcon { codePoint: 0xe5d4 } // more_vert
                onClicked: selectionMenu.open()
                AppMenu {
                    id: selectionMenu
                    y: -height
                    MenuItem {
                        objectName: "selectAllItem"
                        enabled: tab.tabState !== null
                                 && tab.tabState.shownSelectedCount < tab.tabState.shownTotalCount
                        text: App.translator.scope.text("browser.selectAll")
                        onTriggered: tab.tabState.selectAllEntries()
                    }
                    MenuItem {
                        objectName: "invertSelectionItem"
                        text: App.translator.scope.text("browser.invertSelection")
                        onTriggered: tab.tabState.invertEntrySelection()
                    }
                }
            }
        }
    }
}
