import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wendaro.Screens

// The frame of the bottom sheets: a panel at most 440 wide, centred at the bottom, rounded at
// its top corners, bold centred title and an optional message over the sheet's own content.
// A tap beside or above the panel closes it without a result.
Popup {
    id: sheet
    required property var route
    property string titleText: ""
    property string message: ""
    property bool error: false
    property real sidePadding: 16
    property real bottomSpace: 16
    default property alias child: body.data

    parent: Overlay.overlay
    modal: true
    focus: true
    width: Math.min(parent ? parent.width : 440, 440)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height : implicitHeight)
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The toolkit's own dims a dark page with a light grey.
    Overlay.modal: Rectangle {
        color: App.theme.scrim
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    background: Item {
        clip: true
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -24
            radius: 24
            color: sheet.error ? App.theme.errorContainer : App.theme.surfaceContainerLow
        }
    }
    contentItem: Flickable {
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 12
            Item { Layout.preferredHeight: 8 }
            Label {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                visible: sheet.titleText.length > 0
                Layout.leftMargin: sheet.sidePadding
                Layout.rightMargin: sheet.sidePadding
                horizontalAlignment: Text.AlignHCenter
                text: sheet.titleText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 22
                font.weight: Font.Bold
                color: sheet.error ? App.theme.onErrorContainer : App.theme.onSurface
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: sheet.sidePadding
                Layout.rightMargin: sheet.sidePadding
                visible: sheet.message.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: sheet.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: sheet.error ? App.theme.onErrorContainer : App.theme.onSurfaceVariant
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                Layout.leftMargin: sheet.sidePadding
                Layout.rightMargin: sheet.sidePadding
            }
            Item { Layout.preferredHeight: sheet.bottomSpace }
        }
    }

    Component.onCompleted: open()
    onClosed: if (route && route.shown) route.dismiss(true)
}
