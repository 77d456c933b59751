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
        // The style adds to the sides' padding: 10 on every side is set whole.
        padding: 10
        horizontalPadding: 10
        verticalPadding: 10
        // The popup sizes its content item itself, from this width: a width set on the text
        // would give way to the whole line's.
        contentWidth: Math.min(tipText.implicitWidth, 300)
        contentItem: Text {
            id: tipText
            objectName: "helpTooltipText"
            horizontalAlignment: Text.AlignLeft
            text: help.helpText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: App.theme.onInverseSurface
        }
        background: Rectangle { radius: 4; color: App.theme.inverseSurface }
    }
}
