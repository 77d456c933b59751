import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// The frame of the application's dialogs that ask a short question: its title and content
// are at most 372 wide, and its body scrolls when taller than the window.
AppDialogFrame {
    id: dialog
    property string titleText: ""
    property alias contentItems: body.data

    width: Math.min(parent ? parent.width - 2 * insetPadding : 420, 372 + leftPadding + rightPadding)
    height: Math.min(implicitHeight, parent ? parent.height - 2 * insetPadding : implicitHeight)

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
}
