import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The file browser: the top bar in its three modes, the breadcrumb bar, the entries as a
// list or a grid, the bottom action bar, the view toggle and the back-to-top button.
FocusScope {
    id: pageView
    objectName: "fileBrowserPage"
    required property var route
    readonly property var page: route.state

    // A flat button of the bottom bar with its icon before its label. When the bar is narrow
    // the label wraps between its words, and the bar grows to hold it: the button gives way
    // down to its longest word, never cutting the label short.
    component BarIconButton: Button {
        id: barButton
        property int codePoint
        readonly property real longestWord: {
            labelMetrics.font // measured again once the label's font has settled
            let widest = 0
            for (const word of text.split(/\s+/))
                widest = Math.max(widest, labelMetrics.advanceWidth(word))
            return Math.ceil(widest)
        }
        flat: true
        Layout.minimumWidth: leftPadding + rightPadding + barIcon.implicitWidth + 8 + longestWord
        Layout.maximumWidth: implicitWidth
        Layout.fillWidth: true
        FontMetrics {
            id: labelMetrics
            font: barLabel.font
        }
        contentItem: RowLayout {
            spacing: 8
            AppIcon {
                id: barIcon
                objectName: barButton.objectName + "Icon"
                codePoint: barButton.codePoint
                size: 20
                color: barButton.enabled ? App.theme.primary : App.theme.onSurface
                opacity: barButton.enabled ? 1 : 0.38
            }
            Label {
                id: barLabel
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                text: barButton.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: barButton.enabled ? App.theme.primary : App.theme.onSurface
                opacity: barButton.enabled ? 1 : 0.38
            }
        }
    }

    EntryActionsMenu {
        id: entryActionsMenu
        actions: pageView.page.actions
    }
    Connections {
        target: pageView.page
        function onEntryMenuRequested(key, anchor) {
            entryActionsMenu.openFor(key, anchor)
        }
    }
    readonly property bool wide: width >= 700 || layout.contentWidth >= 500
    readonly property var layout: ScreenUtils.contentLayout(width)
    readonly property var entryView: page.gridView ? gridLoader.item : listLoader.item
    anchors.fill: parent
    focus: true
    // The route host's loader holds no focus of its own: the page takes the keyboard itself.
    Component.onCompleted: keyHandle.forceActiveFocus()
    // An Escape that neither the filter nor the focused entry took is the page's back
    // request: it leaves selection mode, goes up a level or asks to close. It goes no further,
    // since the page's route refuses the window's own back action.
    Keys.onPressed: function (event) {
        if (event.key !== Qt.Key_Escape)
            return
        event.accepted = true
        if (!event.isAutoRepeat)
            page.handleBackRequest()
    }
    // How far the list is pulled down beyond its top before letting go reloads the folder.
    // Whether letting go reloads is what the indicator showed last while the list was held,
    // so that the arrow means what it shows; the indicator then stays until the reload is done.
    readonly property real pullToReload: 64
    readonly property real pulled: entryView && entryView.dragging ? Math.max(0, -entryView.verticalOvershoot) : 0
    property bool pullArmed: false
    property bool pullReloading: false
    onPulledChanged: if (entryView && entryView.dragging) pullArmed = pulled >= pullToReload
    function endPull(view) {
        const reload = pullArmed
        pullArmed = false
        if (!reload)
            return
        page.reload()
        pullReloading = page.loading
    }
    Connections {
        target: pageView.page
        function onListingChanged() {
            if (!pageView.page.loading)
                pageView.pullReloading = false
        }
    }

    Binding { target: pageView.page; property: "rightToLeft"; value: pageView.LayoutMirroring.enabled }
    Binding { target: pageView.page; property: "viewportWidth"; value: pageView.width }
    Binding { target: pageView.page; property: "viewportHeight"; value: body.height }

    Connections {
        target: pageView.page
        function onFilterFocusRequested() { filterField.forceActiveFocus() }
        function onPageFocusRequested() { keyHandle.forceActiveFocus() }
        function onListOffsetRequested(offset) {
            const view = pageView.entryView
            if (!view)
                return
            const top = view.originY
            const bottom = Math.max(top, top + view.contentHeight - view.height)
            view.contentY = Math.max(top, Math.min(bottom, top + offset))
        }
    }
    onEntryViewChanged: page.setEntryView(entryView)
    Component.onDestruction: if (page) page.setEntryView(null)

    Rectangle {
        anchors.fill: parent
        color: App.theme.surface
    }

    // The page's own focus handle: keys reach the state from here.
    Item {
        id: keyHandle
        objectName: "browserKeyHandle"
        focus: true
        Keys.onPressed: function (event) {
            event.accepted = pageView.page.handleKey(event.key, event.modifiers, event.text,
                                                     event.isAutoRepeat, keyHandle.activeFocus)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Top bar
        ToolBar {
            id: topBar
            objectName: "browserTopBar"
            Layout.fillWidth: true
            Material.background: App.theme.surface
            Material.elevation: 0

            RowLayout {
                anchors.fill: parent
                spacing: 0
                visible: !pageView.page.filterVisible && !pageView.page.selectionMode
                ToolButton {
                    id: sortButton
                    objectName: "sortButton"
                    ToolTip.visible: hovered
                    ToolTip.text: App.translator.scope.text("browser.sort")
                    contentItem: AppIcon { codePoint: 0xe164 }
                    onClicked: sortMenu.open()
                    AppMenu {
                        id: sortMenu
                        objectName: "sortMenu"
                        // Four fixed items whose labels follow the sort: a new model would make new
                        // items under the one just chosen, and the menu would stay open.
                        Repeater {
                            model: 4
                            delegate: MenuItem {
                                required property int index
                                objectName: "sortItem" + index
                                text: pageView.page.sortLabels[index]
                                onTriggered: pageView.page.chooseSort(index)
                            }
                        }
                    }
                }
                Label {
                    objectName: "browserTitle"
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    text: pageView.page.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 20
                    color: App.theme.onSurface
                }
                ToolButton {
                    objectName: "searchButton"
                    ToolTip.visible: hovered
                    ToolTip.text: App.translator.scope.text("browser.search")
                    contentItem: AppIcon { codePoint: 0xe8b6 }
                    onClicked: pageView.page.openFilter("")
                }
                CloseIconButton {
                    objectName: "browserCloseButton"
                    onClicked: pageView.page.requestClose()
                }
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                spacing: 4
                visible: pageView.page.filterVisible
                AppIcon {
                    codePoint: 0xe8b6
                    color: App.theme.onSurfaceVariant
                }
                TextField {
                    id: filterField
                    objectName: "filterField"
                    selectionColor: App.theme.primary
                    selectedTextColor: App.theme.onPrimary
                    horizontalAlignment: TextInput.AlignLeft
                    Layout.fillWidth: true
                    placeholderText: pageView.page.filterHint
                    text: pageView.page.filterText
                    inputMethodHints: Qt.ImhNoPredictiveText
                    onTextEdited: pageView.page.filterText = text
                    Keys.onPressed: function (event) {
                        event.accepted = pageView.page.handleKey(event.key, event.modifiers, event.text,
                                                                 event.isAutoRepeat, false)
                    }
                }
                ToolButton {
                    objectName: "filterCloseButton"
                    ToolTip.visible: hovered
                    ToolTip.text: App.translator.scope.text("common.cancel")
                    contentItem: AppIcon { codePoint: 0xe5cd }
                    onClicked: pageView.page.closeFilter()
                }
            }

            RowLayout {
                anchors.fill: parent
                spacing: 0
                visible: pageView.page.selectionMode && !pageView.page.filterVisible
                ToolButton {
                    objectName: "selectionCancelButton"
                    ToolTip.visible: hovered
                    ToolTip.text: App.translator.scope.text("common.cancel")
                    contentItem: AppIcon { codePoint: 0xe5cd }
                    onClicked: pageView.page.clearSelection()
                }
                Label {
                    objectName: "selectedCount"
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    text: pageView.page.selectedCount
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    color: App.theme.onSurface
                }
                SelectionActionButtons {
                    actions: pageView.page.actions
                    selectionRevision: pageView.page.selectedCount
                }
                ToolButton {
                    objectName: "selectionMenuButton"
                    contentItem: AppIcon { codePoint: 0xe5d4 }
                    onClicked: selectionMenu.open()
                    AppMenu {
                        id: selectionMenu
                        MenuItem {
                            objectName: "selectAllItem"
                            text: App.translator.scope.text("browser.selectAll")
                            enabled: pageView.page.selectedCount < pageView.page.visibleCount
                            onTriggered: pageView.page.selectAllVisible()
                        }
                        MenuItem {
                            objectName: "invertSelectionItem"
                            text: App.translator.scope.text("browser.invertSelection")
                            onTriggered: pageView.page.invertSelection()
                        }
                    }
                }
            }
        }

        BrowserBreadcrumbBar {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            page: pageView.page
        }

        Label {
            objectName: "truncatedNotice"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: text.length > 0 && pageView.page.body === FileBrowserPageState.Entries
            text: pageView.page.truncatedNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: App.theme.onSurfaceVariant
        }

        // Body
        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            BusyIndicator {
                objectName: "browserLoading"
                anchors.centerIn: parent
                visible: pageView.page.body === FileBrowserPageState.Loading
                running: visible
            }

            ColumnLayout {
                objectName: "browserError"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 400)
                visible: pageView.page.body === FileBrowserPageState.Error
                spacing: 16
                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    codePoint: 0xe001
                    size: 48
                    color: App.theme.error
                }
                Label {
                    objectName: "browserErrorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: pageView.page.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: App.theme.onSurface
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 12
                    Button {
                        objectName: "errorBackButton"
                        flat: true
                        text: App.translator.scope.capitals(App.translator.scope.text("common.back"))
                        onClicked: pageView.page.navigateBack()
                    }
                    FilledButton {
                        objectName: "retryButton"
                        text: App.translator.scope.capitals(App.translator.scope.text("common.retry"))
                        onClicked: pageView.page.reload()
                    }
                }
            }

            Label {
                objectName: "browserEmpty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 400)
                horizontalAlignment: Text.AlignHCenter
                visible: pageView.page.body === FileBrowserPageState.Empty
                text: pageView.page.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: App.theme.onSurfaceVariant
            }

            PullRefreshIndicator {
                id: pullIndicator
                objectName: "pullIndicator"
                pulled: pageView.pulled
                threshold: pageView.pullToReload
                refreshing: pageView.pullReloading
            }
            Loader {
                id: listLoader
                anchors.fill: parent
                active: !pageView.page.gridView
                visible: pageView.page.body === FileBrowserPageState.Entries
                sourceComponent: listComponent
            }
            Loader {
                id: gridLoader
                anchors.fill: parent
                active: pageView.page.gridView
                visible: pageView.page.body === FileBrowserPageState.Entries
                sourceComponent: gridComponent
            }
        }

        // Bottom action bar
        Item {
            id: bottomBar
            objectName: "browserBottomBar"
            Layout.fillWidth: true
            readonly property bool shown: !pageView.page.selectionMode && pageView.page.barsVisible
            Layout.preferredHeight: shown ? Math.max(56, barRow.implicitHeight + 8) : 0
            clip: true
            Behavior on Layout.preferredHeight {
                enabled: !pageView.page.selectionMode
                NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
            }
            Rectangle {
                anchors.fill: parent
                color: App.theme.surfaceContainer
            }
            RowLayout {
                id: barRow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 4
                BarIconButton {
                    objectName: "newFolderButton"
                    enabled: pageView.page.writeActionsEnabled
                    codePoint: 0xe2cc
                    text: App.translator.scope.text("browser.folder")
                    onClicked: pageView.page.createFolderRequested()
                }
                BarIconButton {
                    objectName: "addFilesButton"
                    enabled: pageView.page.writeActionsEnabled
                    // The upload page's add-files icon.
                    codePoint: 0xe89c
                    text: App.translator.scope.text("browser.addFilesToUpload")
                    onClicked: pageView.page.addFilesRequested()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "selectButton"
                    flat: true
                    enabled: pageView.page.visibleCount > 0
                    text: App.translator.scope.capitals(App.translator.scope.text("mediaPicker.select"))
                    onClicked: pageView.page.enterSelectionMode("")
                }
            }
        }
    }

    // The view toggle
    RoundButton {
        objectName: "viewToggle"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 72
        visible: !pageView.page.selectionMode && pageView.page.barsVisible
        // Names the view it switches to.
        readonly property string tip: pageView.page.gridView ? App.translator.scope.text("browser.listView")
                                                             : App.translator.scope.text("browser.gridView")
        ToolTip.visible: hovered
        ToolTip.text: tip
        contentItem: AppIcon { codePoint: pageView.page.gridView ? 0xe8ef : 0xe9b0 }
        onClicked: pageView.page.setGridView(!pageView.page.gridView)
    }

    // Back to top
    RoundButton {
        id: backToTop
        objectName: "backToTop"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        readonly property bool shown: !pageView.page.barsVisible && !pageView.page.selectionMode
        opacity: shown ? (hovered ? 1 : 0.8) : 0
        enabled: shown
        // Gone once faded out: a disabled control still hears the pointer pass over the bar.
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
        ToolTip.visible: hovered && shown
        ToolTip.text: App.translator.scope.text("browser.backToTop")
        contentItem: AppIcon { codePoint: 0xe5d8 }
        onClicked: pageView.page.backToTop()
    }
    MouseArea {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 32
        visible: !pageView.page.barsVisible && !pageView.page.selectionMode
        z: -1
        onClicked: pageView.page.showBars()
    }

    // Files dragged over the page from other programs go to the folder shown.
    FileDropTarget {
        objectName: "browserDropTarget"
        anchors.fill: parent
        region: pageView.page.dropRegion
    }
    Rectangle {
        objectName: "browserDropOverlay"
        anchors.fill: parent
        visible: pageView.page.dropRegion.hovering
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
                text: pageView.page.dropRegion.overlayText
                textFormat: Text.PlainText
                font.pixelSize: 24
                color: App.theme.onSurface
            }
        }
    }

    Component {
        id: listComponent
        ListView {
            id: list
            objectName: "entryList"
            clip: true
            model: pageView.page.entries
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: pageView.endPull(list)
            reuseItems: true
            topMargin: BrowserMetrics.listTopMargin
            bottomMargin: BrowserMetrics.listBottomMargin
            leftMargin: pageView.layout.leftPadding + (pageView.wide ? 16 : 0)
            rightMargin: pageView.layout.rightPadding + (pageView.wide ? 16 : 0)
            ScrollBar.vertical: ScrollBar {}
            onContentYChanged: pageView.page.reportListScroll(contentY - originY + topMargin, 0,
                                                              Math.max(0, contentHeight + topMargin + bottomMargin - height))
            delegate: EntryListRow {
                width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                page: pageView.page
                wide: pageView.wide
            }
        }
    }

    Component {
        id: gridComponent
        GridView {
            id: grid
            objectName: "entryGrid"
            clip: true
            model: pageView.page.entries
            boundsBehavior: Flickable.DragOverBounds
            onDragEnded: pageView.endPull(grid)
            reuseItems: true
            leftMargin: BrowserMetrics.gridSideMargin
            rightMargin: BrowserMetrics.gridSideMargin
            bottomMargin: BrowserMetrics.gridBottomMargin
            cellWidth: pageView.page.tileSide
            cellHeight: cellWidth
            ScrollBar.vertical: ScrollBar {}
            onContentYChanged: pageView.page.reportListScroll(contentY - originY,
                                                              0, Math.max(0, contentHeight + bottomMargin - height))
            delegate: EntryGridItem {
                width: GridView.view.cellWidth
                height: GridView.view.cellHeight
                page: pageView.page
            }
        }
    }
}
