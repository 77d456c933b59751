import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wendaro.Screens

AppSheet {
    id: sheet
    objectName: "confirmSheet"
    readonly property var sheetState: route.state
    titleText: sheetState.title
    message: sheetState.message
    error: sheetState.error
    // 26 less the bottom system inset, at least 10; a desktop window has no such inset.
    bottomSpace: 26

    FlatStyleButton {
        objectName: "actionButton"
        Layout.alignment: Qt.AlignHCenter
        text: App.translator.scope.capitals(sheet.sheetState.actionLabel)
        backgroundColor: sheet.error ? App.theme.error : App.theme.primary
        foregroundColor: sheet.error ? App.theme.onError : App.theme.onPrimary
        onClicked: sheet.sheetState.confirm()
    }
}
