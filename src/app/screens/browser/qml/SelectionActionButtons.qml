import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// The selection bar's actions on the selected entries; `selectionRevision` changes with
// the selection so that their state is read again.
Row {
    id: row
    objectName: "selectionActionButtons"
    required property var actions
    property int selectionRevision: 0
    readonly property var offered: {
        row.selectionRevision
        row.actions.writePossible
        return row.actions.selectionActions()
    }

    component ActionButton: ToolButton {
        property int codePoint
        property string tip
        property bool destructive: false
        implicitWidth: 48
        implicitHeight: 48
        ToolTip.visible: hovered
        ToolTip.text: tip
        contentItem: AppIcon {
            codePoint: parent.codePoint
            opacity: parent.enabled ? 1 : 0.38
            color: parent.destructive ? App.theme.error : App.theme.onSurface
        }
    }

    ActionButton {
        objectName: "downloadSelectedButton"
        visible: row.offered.download
        enabled: row.offered.downloadEnabled
        codePoint: 0xe2c4
        tip: App.translator.scope.text("transfers.download")
        onClicked: row.actions.downloadSelected()
    }
    ActionButton {
        objectName: "saveSelectedButton"
        visible: row.offered.save
        enabled: row.offered.saveEnabled
        codePoint: 0xe171
        tip: App.translator.scope.text("common.save")
        onClicked: row.actions.saveSelected()
    }
    ActionButton {
        objectName: "shareSelectedButton"
        visible: row.offered.share
        enabled: row.offered.shareEnabled
        codePoint: 0xe80d
        tip: App.translator.scope.text("common.share")
        onClicked: row.actions.shareSelected()
    }
    ActionButton {
        objectName: "deleteSelectedButton"
        visible: row.offered["delete"]
        enabled: row.offered.deleteEnabled
        destructive: true
        codePoint: 0xe872
        tip: App.translator.scope.text("common.delete")
        onClicked: row.actions.deleteSelected()
    }
}
