import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The home shell, covered by the welcome pages until the welcome flow is finished.
Item {
    id: appRoot

    // Closes the top page when there is one above the home shell.
    function back() {
        if (pages.depth > 1)
            pages.pop()
    }

    StackView {
        id: pages
        anchors.fill: parent
        initialItem: HomePage {}
        pushEnter: null
        pushExit: null
        popEnter: null
        popExit: null
    }

    Loader {
        anchors.fill: parent
        active: opacity > 0
        opacity: rootModel.showWelcome ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 500 } }
        sourceComponent: WelcomePage {
            onFinished: rootModel.finishWelcome()
        }
    }

    Rectangle {
        visible: rootModel.errorMessage.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 32, 500)
        height: snackText.implicitHeight + 28
        radius: 4
        color: theme.error
        Label {
            id: snackText
            anchors.fill: parent
            anchors.margins: 14
            text: rootModel.errorMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
        }
    }
}
