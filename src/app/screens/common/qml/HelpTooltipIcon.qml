import QtQuick
import QtQuick.Controls
import Wendaro.Screens

// An information icon that explains a field when pointed at, long-pressed or tapped.
AppIcon {
    id: help
    property string helpText: ""
    codePoint: 0xe88f
    size: 20
    color: App.theme.onSurfaceVariant

    HoverHandler { id: hover }
    TapHandler {
        onLongPressed: tip.open()
        onTapped: tip.close()
    }
    ToolTip {
        id: tip
        visible: hover.hovered
        y: help.height / 2 + 30
        padding: 10
        contentItem: Text {
            horizontalAlignment: Text.AlignLeft
            text: help.helpText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            width: Math.min(implicitWidth, 300)
            color: App.theme.onInverseSurface
        }
        background: Rectangle { radius: 4; color: App.theme.inverseSurface }
    }
}
