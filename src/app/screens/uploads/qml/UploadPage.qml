import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// Uploads into one folder: the target, the progress of the running batch, every file with
// its outcome, and one button at the bottom that cancels, closes or says done.
Page {
    id: page
    objectName: "uploadPage"
    required property var route
    readonly property var pageState: route.state
    readonly property var layout: ScreenUtils.contentLayout(width)
    readonly property bool wide: width >= 700 || layout.contentWidth >= 500
    readonly property real sidePadding: ScreenUtils.desktop ? 10 : 0
    readonly property int gridColumns: Math.max(2, Math.floor((width - 2 * sidePadding + 111) / 220))

    focus: true
    background: Rectangle { color: App.theme.surface }
    Keys.onEscapePressed: pageState.close()
    Keys.onBackPressed: pageState.close()

    // The initial files start once the page has been drawn.
    Connections {
        target: page.Window.window
        enabled: !page.pageState.firstFrameDone
        function onFrameSwapped() { page.pageState.firstFrameShown() }
    }

    component IconButton: ToolButton {
        id: iconButton
        property int codePoint: 0
        property bool mirroredIcon: false
        property string tip: ""
        property color iconColor: App.theme.onSurface
        contentItem: AppIcon {
            codePoint: iconButton.codePoint
            mirrored: iconButton.mirroredIcon
            color: iconButton.enabled ? iconButton.iconColor : Qt.alpha(App.theme.onSurface, 0.38)
        }
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
        ToolTip.delay: 500
    }

    // A ring filled to `value`, with the percent in its centre.
    component ProgressRing: Item {
        id: ring
        property real value: 0
        property real stroke: 3
        property string label: ""
        property int labelSize: 11
        implicitWidth: 40
        implicitHeight: 40
        ProgressArc {
            anchors.fill: parent
            value: ring.value
            stroke: ring.stroke
            color: App.theme.primary
            trackColor: Qt.alpha(App.theme.primary, 0.2)
        }
        Label {
            anchors.centerIn: parent
            text: ring.label
            textFormat: Text.PlainText
            font.pixelSize: ring.labelSize
            color: App.theme.onSurface
        }
    }

    // The browser's extension badge, with the outcome marked over its lower corner.
    component ExtensionMark: Item {
        id: mark
        property string extension: ""
        property int status: 0
        property int markSize: 18
        implicitWidth: 40
        implicitHeight: 40
        ExtensionBadge {
            anchors.fill: parent
            label: mark.extension
        }
        StatusMark {
            objectName: "uploadRowMark"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: -4
            anchors.bottomMargin: -4
            status: mark.status
            size: mark.markSize
        }
    }

    // uploaded 4: a check; failed 5: an error mark in the error colour; canceled 6: a cancel mark.
    component StatusMark: Rectangle {
        id: statusMark
        property int status: 0
        property int size: 18
        width: size
        height: size
        radius: size / 2
        color: App.theme.surface
        visible: status >= 4
        AppIcon {
            anchors.centerIn: parent
            size: statusMark.size
            codePoint: statusMark.status === 4 ? 0xe86c : statusMark.status === 5 ? 0xe000 : 0xe5c9
            color: statusMark.status === 5 ? App.theme.error
                : statusMark.status === 4 ? App.theme.primary : App.theme.mutedText
        }
    }

    // The retry button for a failed file, else the menu of an uploaded one.
    component ItemActions: Item {
        id: actions
        property int row: -1
        property bool canRetry: false
        property bool hasMenu: false
        implicitWidth: 40
        implicitHeight: 40
        visible: canRetry || hasMenu
        IconButton {
            objectName: "retryButton_" + actions.row
            anchors.centerIn: parent
            visible: actions.canRetry
            codePoint: 0xe5d5
            tip: App.translator.scope.text("common.retry")
            onClicked: page.pageState.retryItem(actions.row)
        }
        IconButton {
            id: menuButton
            objectName: "itemMenuButton_" + actions.row
            anchors.centerIn: parent
            visible: !actions.canRetry && actions.hasMenu
            codePoint: 0xe5d4
            tip: App.translator.scope.text("home.menu")
            onClicked: itemMenu.open()
            AppMenu {
                id: itemMenu
                y: menuButton.height
                MenuItem {
                    objectName: "renameItem_" + actions.row
                    text: App.translator.scope.text("common.rename")
                    icon.source: ""
                    onTriggered: page.pageState.renameItem(actions.row)
                }
                MenuItem {
                    id: deleteEntry
                    objectName: "deleteItem_" + actions.row
                    text: App.translator.scope.text("common.delete")
                    Material.foreground: App.theme.error
                    onTriggered: page.pageState.deleteItem(actions.row)
                }
            }
        }
    }

    header: ToolBar {
        Material.background: App.theme.surfaceContainerHigh
        Material.foreground: App.theme.onSurface
        RowLayout {
            anchors.fill: parent
            spacing: 4
            IconButton {
                objectName: "backButton"
                codePoint: 0xe5c4
                mirroredIcon: true
                onClicked: page.pageState.close()
            }
            Label {
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                text: App.translator.scope.text("transfers.upload")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 20
            }
            IconButton {
                objectName: "viewToggleButton"
                codePoint: page.pageState.gridView ? 0xe8ef : 0xe9b0
                tip: page.pageState.gridView ? App.translator.scope.text("browser.listView")
                                             : App.translator.scope.text("browser.gridView")
                onClicked: page.pageState.toggleView()
            }
            IconButton {
                objectName: "addFilesButton"
                codePoint: 0xe89c
                tip: App.translator.scope.text("browser.addFilesToUpload")
                enabled: page.pageState.addFilesEnabled
                onClicked: page.pageState.addFiles()
            }
        }
    }

    Item {
        id: column
        x: page.layout.leftPadding
        width: page.layout.contentWidth
        height: parent.height

        ColumnLayout {
            id: top
            width: parent.width
            spacing: 8

            Flickable {
                objectName: "targetLine"
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                implicitHeight: targetRow.implicitHeight
                contentWidth: targetRow.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                interactive: contentWidth > width
                Row {
                    id: targetRow
                    spacing: 2
                    IconButton {
                        objectName: "targetHome"
                        codePoint: 0xe88a
                        enabled: false
                        tip: page.pageState.sourceName
                        // A disabled button shows no tooltip of its own.
                        HoverHandler { id: homeHover }
                        ToolTip.visible: homeHover.hovered
                    }
                    Repeater {
                        model: page.pageState.targetSegments
                        delegate: Row {
                            id: segment
                            required property string modelData
                            required property int index
                            spacing: 2
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                codePoint: 0xe5cc
                                mirrored: true
                                color: App.theme.mutedText
                            }
                            Button {
                                flat: true
                                enabled: false
                                contentItem: Label {
                                    objectName: "targetSegment_" + segment.index
                                    horizontalAlignment: Text.AlignLeft
                                    text: segment.modelData
                                    textFormat: Text.PlainText
                                    maximumLineCount: 2
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                    color: App.theme.onSurfaceVariant
                                    width: Math.min(implicitWidth, 240)
                                }
                            }
                        }
                    }
                }
            }

            Item {
                id: cardSlot
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                readonly property bool wanted: page.pageState.progressCardShown
                implicitHeight: wanted ? card.implicitHeight : 0
                clip: true
                Behavior on implicitHeight {
                    NumberAnimation { duration: 500; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
                }
                TransferProgressCard {
                    id: card
                    objectName: "progressCard"
                    width: parent.width
                    visible: cardSlot.implicitHeight > 0
                    cardState: page.pageState.progressCard
                }
            }

            Button {
                objectName: "retryFailedButton"
                Layout.leftMargin: 8
                visible: page.pageState.retryFailedShown
                flat: true
                text: App.translator.scope.text("transfers.retryFailed")
                icon.source: ""
                contentItem: Row {
                    spacing: 8
                    AppIcon { codePoint: 0xe5d5; size: 18; color: App.theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    Label {
                        objectName: "retryFailedLabel"
                        text: App.translator.scope.text("transfers.retryFailed")
                        textFormat: Text.PlainText
                        color: App.theme.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: page.pageState.retryFailed()
            }
        }

        ListView {
            id: list
            objectName: "uploadList"
            visible: !page.pageState.gridView
            anchors.top: top.bottom
            anchors.topMargin: 8
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            bottomMargin: bottomBar.height + 24
            spacing: 4
            model: visible ? page.pageState.items : null
            delegate: ItemDelegate {
                id: row
                objectName: "uploadRow_" + index
                required property int index
                required property string name
                required property string subtitle
                required property string errorText
                required property string extension
                required property string percentText
                required property real progress
                required property bool active
                required property int status
                required property bool canRetry
                required property bool hasMenu
                width: ListView.view.width
                leftPadding: 16
                rightPadding: 8
                background: Rectangle {
                    radius: page.wide ? 16 : 0
                    color: row.hovered ? Qt.alpha(App.theme.onSurface, 0.05) : "transparent"
                }
                contentItem: RowLayout {
                    spacing: 16
                    ProgressRing {
                        visible: row.active
                        value: row.progress
                        label: row.percentText
                    }
                    ExtensionMark {
                        visible: !row.active
                        extension: row.extension
                        status: row.status
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "uploadRowName_" + row.index
                            Layout.fillWidth: true
                            text: row.name
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 15
                            color: App.theme.onSurface
                        }
                        Label {
                            objectName: "uploadRowSubtitle_" + row.index
                            Layout.fillWidth: true
                            text: row.subtitle
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: row.errorText.length > 0 ? 4 : 2
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            color: App.theme.mutedText
                        }
                    }
                    ItemActions {
                        row: row.index
                        canRetry: row.canRetry
                        hasMenu: row.hasMenu
                    }
                }
            }
        }
    }

    GridView {
        id: grid
        objectName: "uploadGrid"
        visible: page.pageState.gridView
        x: page.sidePadding
        y: column.y + top.height + 8
        width: page.width - 2 * page.sidePadding
        height: page.height - y
        clip: true
        cellWidth: Math.floor(width / page.gridColumns)
        cellHeight: cellWidth
        bottomMargin: bottomBar.height + 24
        model: visible ? page.pageState.items : null
        delegate: Item {
            id: tile
            required property int index
            required property string name
            required property string statusLabel
            required property string extension
            required property string percentText
            required property string sentOfTotal
            required property real progress
            required property bool active
            required property int status
            required property bool canRetry
            required property bool hasMenu
            width: grid.cellWidth
            height: grid.cellHeight
            ItemDelegate {
                objectName: "uploadTile_" + tile.index
                anchors.fill: parent
                anchors.margins: 4
                padding: 0
                background: Rectangle {
                    radius: 12
                    color: parent.hovered ? Qt.alpha(App.theme.onSurface, 0.08) : App.theme.surfaceContainerLow
                }
                onClicked: if (tile.canRetry) page.pageState.retryItem(tile.index)
                contentItem: Item {
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        visible: tile.active
                        spacing: 4
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: tile.sentOfTotal
                            textFormat: Text.PlainText
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            font.pixelSize: 12
                            color: App.theme.mutedText
                        }
                        ProgressRing {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: 76
                            implicitHeight: 76
                            stroke: 5
                            labelSize: 15
                            value: tile.progress
                            label: tile.percentText
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: tile.name
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: App.theme.onSurface
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: tile.statusLabel
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: App.theme.mutedText
                        }
                    }
                    // A finished file looks as it does in the browser, its outcome in the
                    // place of the size.
                    EntryGridTile {
                        objectName: "uploadFinishedTile_" + tile.index
                        anchors.fill: parent
                        visible: !tile.active
                        topText: tile.statusLabel
                        badge: tile.extension
                        name: tile.name
                    }
                }
            }
            ItemActions {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                row: tile.index
                canRetry: tile.canRetry
                hasMenu: tile.hasMenu
            }
            StatusMark {
                objectName: "uploadTileMark_" + tile.index
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.margins: 12
                status: tile.active ? 0 : tile.status
                size: 20
            }
        }
    }

    BottomActionBar {
        id: bottomBar
        leftPadding: page.layout.leftPadding
        rightPadding: page.layout.rightPadding
        label: page.pageState.bottomAction === UploadPageState.BottomAction.cancel ? App.translator.scope.text("common.cancel")
             : page.pageState.bottomAction === UploadPageState.BottomAction.done ? App.translator.scope.text("common.done")
             : App.translator.scope.text("common.close")
        onTriggered: page.pageState.pressBottomAction()
    }

    // Files dragged over the page from other programs.
    FileDropTarget {
        anchors.fill: parent
        region: page.pageState.dropRegion
    }
    Rectangle {
        objectName: "dropOverlay"
        anchors.fill: parent
        visible: page.pageState.dropRegion.hovering
        color: Qt.alpha(App.theme.surface, 0.92)
        Column {
            anchors.centerIn: parent
            spacing: 30
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                codePoint: 0xe2c6
                size: 128
                color: App.theme.primary
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: App.translator.scope.text("browser.addFilesToUpload")
                textFormat: Text.PlainText
                font.pixelSize: 24
                color: App.theme.onSurface
            }
        }
    }
}
