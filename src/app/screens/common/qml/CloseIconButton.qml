import QtQuick
import QtQuick.Controls
import Wendaro.Screens

ToolButton {
    id: button
    objectName: "closeIconButton"
    implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    ToolTip.visible: hovered
    ToolTip.text: App.translator.scope.text("common.close")
    contentItem: AppIcon { codePoint: 0xe5cd }
}
