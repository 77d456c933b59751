import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wendaro.Screens

// A full-width button pinned to the bottom over a gradient that lets the pointer through.
// The button is as tall as one line of its label needs, with 32 to spare (48 at least), so a
// larger font does not crowd the label; it keeps clear of the keyboard.
Item {
    id: bar
    property color backgroundColor: App.theme.surface
    property string label: ""
    property bool actionEnabled: true
    property real leftPadding: 0
    property real rightPadding: 0
    // The system's bottom inset under the bar (none on a desktop).
    property real bottomViewPadding: 0
    readonly property var metrics: ScreenUtils.bottomBarMetrics(labelMetrics.height,
        Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0, bottomViewPadding)
    readonly property real barHeight: metrics.barHeight
    readonly property real bottomGap: metrics.bottomGap
    signal triggered()

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: barHeight + 8 + bottomGap

    // One line of the label's style, from the top of its capitals to the bottom of its
    // descenders ("Ag").
    FontMetrics {
        id: labelMetrics
        font.pixelSize: 22
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.alpha(bar.backgroundColor, 0) }
            GradientStop { position: 0.5; color: bar.backgroundColor }
        }
    }
    FlatStyleButton {
        objectName: "bottomActionButton"
        x: bar.leftPadding + 16
        y: 8
        width: bar.width - bar.leftPadding - bar.rightPadding - 32
        height: bar.barHeight
        enabled: bar.actionEnabled
        text: App.translator.scope.capitals(bar.label)
        font.pixelSize: 22
        backgroundColor: App.theme.dark ? App.theme.primaryContainer : App.theme.primary
        foregroundColor: App.theme.dark ? App.theme.onPrimaryContainer : App.theme.onPrimary
        disabledBackgroundColor: Qt.tint(App.theme.surface, Qt.alpha(App.theme.onSurface, 0.12))
        onClicked: bar.triggered()
    }
}
