import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

// A start that cannot have its profile: what holds it up, the lock file, and the way out.
FocusScope {
    id: view
    objectName: "profileUnavailableView"
    readonly property var failure: App.session

    WindowTheme { window: view.Window.window }
    Keys.onEscapePressed: view.failure.quit()

    Rectangle {
        anchors.fill: parent
        color: App.theme.surface
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 16

        AppLogo {
            size: 72
            Layout.preferredWidth: size
            Layout.preferredHeight: size
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "profileUnavailableTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: App.translator.scope.text("startup.cannotStart")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.bold: true
            color: App.theme.onSurface
        }
        Label {
            objectName: "profileUnavailableMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: App.translator.scope.text(view.failure.held ? "startup.profileHeld" : "startup.profileLockFailed")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: App.theme.onSurfaceVariant
        }
        // Selectable, so that the path can be copied.
        TextEdit {
            objectName: "profileUnavailableLockFile"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            // The path isolated left to right, so that a right-to-left sentence keeps its slashes in place.
            text: App.translator.scope.text("startup.lockFile", ["\u2066" + view.failure.lockFile + "\u2069"])
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            readOnly: true
            selectByMouse: true
            font.pixelSize: 13
            color: App.theme.onSurfaceVariant
            selectionColor: App.theme.primaryContainer
            selectedTextColor: App.theme.onPrimaryContainer
        }
        FilledButton {
            objectName: "profileUnavailableQuit"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: App.translator.scope.text("tray.quit")
            onClicked: view.failure.quit()
        }
    }
}
