import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The frame of the application's dialogs: a modal dialog over the window whose title and
// content are at most 372 wide, and whose body scrolls when taller than the window. Closing it
// any other way than through its route gives the route no result.
Dialog {
    id: dialog
    required property var route
    property string titleText: ""
    property alias contentItems: body.data
    property real insetPadding: 40
    property bool dismissible: route ? route.dismissible : true

    parent: Overlay.overlay
    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * insetPadding : 420, 372 + leftPadding + rightPadding)
    height: Math.min(implicitHeight, parent ? parent.height - 2 * insetPadding : implicitHeight)
    closePolicy: dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    Material.background: App.theme.surfaceContainerHigh
    // The toolkit's own dims a dark page with a light grey.
    Overlay.modal: Rectangle {
        color: App.theme.scrim
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    header: Label {
        objectName: "dialogTitle"
        horizontalAlignment: Text.AlignLeft
        text: dialog.titleText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        padding: 24
        bottomPadding: 8
        font.pixelSize: 22
        color: App.theme.onSurface
        width: Math.min(implicitWidth, 372)
    }
    contentItem: Flickable {
        implicitHeight: body.implicitHeight
        contentHeight: body.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: body
            width: Math.min(parent.width, 372)
            spacing: 12
        }
    }

    Component.onCompleted: open()
    onClosed: if (route && route.shown) route.dismiss(true)
}
